// What a FileWriter posts back, kept until the test runs it on its own
// thread, as the window's queued calls would be run by its event loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "control/filewriter.h"

namespace kdx::test {

class PostedCompletions {
public:
    FileWriter::Post post() {
        return [this](std::function<void()> done) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [this] { return !held_; });
            queue_.push_back(std::move(done));
        };
    }
    // Stops `writer` at a job queued now until release(): whatever is
    // handed over meanwhile is known not to have started, as behind a write
    // that waits for a slow card.
    void hold(FileWriter& writer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = true;
        }
        writer.then([] {});
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        opened_.notify_all();
    }
    // Runs what has been posted so far; how many ran.
    int run() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            now.swap(queue_);
        }
        for (auto& done : now) done();
        return static_cast<int>(now.size());
    }
    // Waits for the writer and runs its completions until neither has anything left.
    void settle(FileWriter& writer) {
        do {
            writer.wait();
        } while (run() > 0 || writer.pending() > 0);
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool held_ = false;
    std::deque<std::function<void()>> queue_;
};

}  // namespace kdx::test
