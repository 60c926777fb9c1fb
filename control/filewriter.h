// The panel's disk work, done on a thread of its own so that a slow SD card
// or USB stick never holds up the screen, the knobs or the watchdog. The
// screen thread hands over a copy of what is to be written and goes on; what
// follows a write (a message, a page) comes back through `Post`, which the
// owner points at its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kdx {

// What one write or read came to.
struct FileResult {
    std::string path;
    bool ok = true;
    std::string error;  // the reason, when !ok
    std::string bytes;  // what a read got
};

class FileWriter {
public:
    // Runs a completion on the owner's thread (a queued call in the window).
    using Post = std::function<void(std::function<void()>)>;
    using Callback = std::function<void(const FileResult&)>;
    // Shared, so that a listener handed over again and again for the same
    // file is kept once: a disk that stalls for hours queues nothing more.
    using Done = std::shared_ptr<const Callback>;

    explicit FileWriter(Post post);
    // Finishes everything queued, without a bound (see flush), then ends the thread.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Replaces `path` with `bytes` atomically (writeFileAtomically). A write
    // of the same file that has not started yet, with nothing reading that
    // file queued after it, takes the new bytes instead: a file changed twice
    // before its write starts is written once, and both listeners hear it.
    void write(const std::string& path, std::string bytes, Done done = nullptr);
    // Reads at most `limit` bytes of a regular file (readFileCapped) after
    // everything queued before it, so it sees what was handed over earlier.
    void read(const std::string& path, std::size_t limit, Done done);
    // Posts `done` once everything queued before it is finished.
    void then(std::function<void()> done);

    // Waits until nothing is queued or running, at most `bound`. True when
    // everything was done; completions are posted, not run.
    bool flush(std::chrono::milliseconds bound);
    // The same without a bound.
    void wait();
    // Jobs queued or running (the benchmark and tests look at it).
    std::size_t pending() const;

private:
    enum class Kind { Write, Read, Then };
    struct Job {
        Kind kind;
        std::string path;
        std::string bytes;
        std::size_t limit = 0;
        std::vector<Done> done;
        std::function<void()> then;
    };

    void run();
    void execute(Job& job);

    Post post_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a job queued, or the end
    std::condition_variable idle_;  // the queue ran empty
    std::deque<Job> queue_;
    bool running_ = false;  // a job is out of the queue and being done
    bool ending_ = false;
    std::thread thread_;
};

// A listener for FileWriter::write and read.
FileWriter::Done onFile(FileWriter::Callback callback);

}  // namespace kdx
