/*
 * Runs file writes, capped reads and completion markers in queue order on one worker thread.
 * Callers append jobs under the mutex and wake the worker. The worker pops one job, drops the lock
 * while it touches the disk, and hands each result to the listeners through post_. A write not yet
 * started can absorb a later write of the same file, and flush, wait and pending watch the queue
 * and the running_ flag.
 */
#include "control/filewriter.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

#include "camera/atomicfile.h"

namespace kdx {

// Wrapping once gives a listener a pointer identity, so repeated writes carrying the same Done
// register it only once.
FileWriter::Done onFile(FileWriter::Callback callback) {
    return std::make_shared<const FileWriter::Callback>(std::move(callback));
}

FileWriter::FileWriter(Post post) : post_(std::move(post)) {
    // thread_ is the last member, so the mutex, queue and post_ exist before run starts.
    thread_ = std::thread([this] { run(); });
    // Named, so that a stack dump or a test tells its waits from the screen's.
    ::pthread_setname_np(thread_.native_handle(), "kdx-files");
}

FileWriter::~FileWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void FileWriter::write(const std::string& path, std::string bytes, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the last job naming this file may take the bytes: a read
        // queued after an earlier write must still see that write.
        const auto last = std::find_if(queue_.rbegin(), queue_.rend(),
                                       [&](const Job& j) { return j.kind != Kind::Then && j.path == path; });
        // Then jobs are skipped by the search, so a merged write can sit ahead of a then queued
        // after it.
        if (last != queue_.rend() && last->kind == Kind::Write) {
            last->bytes = std::move(bytes);
            if (done && std::find(last->done.begin(), last->done.end(), done) == last->done.end())
                last->done.push_back(std::move(done));
            return;
        }
        Job job{Kind::Write, path, std::move(bytes), 0, {}, {}};
        if (done) job.done.push_back(std::move(done));
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileWriter::read(const std::string& path, std::size_t limit, Done done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Job job{Kind::Read, path, {}, limit, {}, {}};
        if (done) job.done.push_back(std::move(done));
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FileWriter::then(std::function<void()> done) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(Job{Kind::Then, {}, {}, 0, {}, std::move(done)});
    }
    wake_.notify_one();
}

bool FileWriter::flush(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return queue_.empty() && !running_; });
}

void FileWriter::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
}

std::size_t FileWriter::pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size() + (running_ ? 1 : 0);
}

void FileWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
        // When ending, the jobs still queued are done first; the loop returns only on an empty
        // queue.
        if (queue_.empty()) return;  // ending, and everything is done
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        // Unlocked while on disk, so callers can keep queueing.
        lock.unlock();
        execute(job);
        lock.lock();
        running_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

void FileWriter::execute(Job& job) {
    if (job.kind == Kind::Then) {
        if (job.then) post_(std::move(job.then));
        return;
    }
    // Shared, so each posted listener copies a pointer, not the bytes read.
    auto result = std::make_shared<FileResult>();
    result->path = job.path;
    if (job.kind == Kind::Write)
        result->ok = writeFileAtomically(job.path, job.bytes, &result->error);
    else
        result->ok = readFileCapped(job.path, job.limit, result->bytes, &result->error);
    for (Done& done : job.done) {
        post_([done, result] { (*done)(*result); });
    }
}

}  // namespace kdx
