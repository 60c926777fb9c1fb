#include "link/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kdx {

namespace {
// The line settings found at start; kept, never restored. A reopened adapter
// is configured on the writer thread, hence the lock.
std::mutex termiosLock;
struct termios oldtio;
struct termios newtio;

// Errors that mean the adapter (or the other end of a pseudo-terminal) is
// gone; anything else only costs the camera one packet.
bool lineGone(int error) { return error == EIO || error == ENXIO || error == ENODEV; }
}  // namespace

int openport(const std::string& path) {
    // Look before opening: opening a regular file read-write is harmless, but
    // a device that is not a terminal may react to being opened at all.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : ENOTTY;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    if (!isatty(fd)) {
        ::close(fd);
        errno = ENOTTY;
        return -1;
    }
    return fd;
}

std::string porterror(const std::string& path, int error) {
    const std::string shown = path.empty() ? std::string("''") : path;
    return shown + ": " + (error == ENOTTY ? "Not a terminal" : std::strerror(error));
}

void configureport(int fd) {
    std::lock_guard<std::mutex> guard(termiosLock);
    tcgetattr(fd, &oldtio);
    std::memset(&newtio, 0, sizeof newtio);
    newtio.c_cflag = B9600 | CS8 | CLOCAL | CREAD;
    newtio.c_iflag = IGNPAR;
    newtio.c_oflag = 0;
    newtio.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &newtio);
}

// ---- SerialLink

SerialLink::SerialLink(int fd) {
    stopfd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd >= 0) setFd(fd);
    writer_ = std::thread([this] { run(); });
}

SerialLink::~SerialLink() {
    stopWriter();
    if (fd_ >= 0) ::close(fd_);
    if (stopfd_ >= 0) ::close(stopfd_);
}

void SerialLink::stopWriter() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (stopfd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopfd_, &one, sizeof one);
    }
    if (writer_.joinable()) writer_.join();
}

int SerialLink::fd() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return fd_;
}

void SerialLink::setFd(int fd) {
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stop_) {  // the link has ended; it owns the descriptor all the same
            if (fd >= 0 && fd != fd_) ::close(fd);
            return;
        }
        // A descriptor being written right now is closed by the writer when
        // it is done with it, never under its feet.
        if (fd_ >= 0 && fd_ != fd && !busy_) ::close(fd_);
        fd_ = fd;
        lost_ = false;
    }
    wake_.notify_all();
}

void SerialLink::setPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    path_ = path;
}

void SerialLink::setReconnected(std::function<void()> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    reconnected_ = std::move(callback);
}

std::string SerialLink::name() const { return path_.empty() ? std::string("serial line") : path_; }

void SerialLink::send(const std::uint8_t* data, std::size_t length) {
    if (length == 0) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (fd_ < 0 || lost_ || stop_) return;
        if (queuedBytes_ + length > kQueueLimit) {
            ++dropped_;
            ++droppedInEpisode_;
            if (!dropping_) {
                dropping_ = true;
                std::fprintf(stderr, "kdx: %s is not taking packets; dropping whole packets until it drains\n",
                             name().c_str());
            }
            return;
        }
        queue_.emplace_back(data, data + length);
        queuedBytes_ += length;
    }
    wake_.notify_one();
}

bool SerialLink::drain(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool done = drained_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [this] { return (queue_.empty() && !busy_) || lost_ || fd_ < 0 || stop_; });
    return done && queue_.empty() && !busy_ && !lost_;
}

namespace {
// Bytes the kernel still holds for the line; 0 where it cannot say (a
// pseudo-terminal keeps no count: its bytes wait on the reader's side).
int kernelQueue(int fd) {
    int pending = 0;
    return fd >= 0 && ::ioctl(fd, TIOCOUTQ, &pending) == 0 ? pending : 0;
}
}  // namespace

bool SerialLink::finish(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool drained = drain(timeoutMs);
    stopWriter();
    // From here on only this thread touches the descriptor: send() and
    // setFd() see stop_, and the writer is gone.
    const int port = fd();
    // The kernel's buffer until the deadline, and after it for as long as it
    // keeps moving: the writer keeps it short, so a moving line empties it
    // soon. Cutting it while it moves would cut a packet on the wire.
    int pending = kernelQueue(port);
    int lastPending = pending;
    Clock::time_point lastMove = Clock::now();
    while (pending > 0) {
        const Clock::time_point now = Clock::now();
        if (pending < lastPending) {
            lastPending = pending;
            lastMove = now;
        }
        if (now >= deadline && now - lastMove >= std::chrono::milliseconds(kStallMs)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pending = kernelQueue(port);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    const bool sent = drained && queue_.empty() && pending == 0 && !lost_;
    queue_.clear();
    queuedBytes_ = 0;
    if (fd_ >= 0) {
        // Only a stalled buffer is flushed, so that closing does not wait for
        // it: a pseudo-terminal's flush would also discard, and cut, what the
        // other end has not read yet.
        if (pending > 0) ::tcflush(fd_, TCOFLUSH);
        ::close(fd_);
        fd_ = -1;
    }
    return sent;
}

bool SerialLink::lost() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lost_;
}

std::size_t SerialLink::dropped() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return dropped_;
}

void SerialLink::loseLine(int error) {
    std::fprintf(stderr, "kdx: %s lost (%s); %s\n", name().c_str(), std::strerror(error),
                 path_.empty() ? "no path to reopen it" : "trying to reopen it every second");
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    lost_ = true;
    // What was queued is stale: the full push on return brings the cameras
    // up to date instead.
    queue_.clear();
    queuedBytes_ = 0;
    dropping_ = false;
    droppedInEpisode_ = 0;
    drained_.notify_all();
}

bool SerialLink::reopen() {
    std::string path;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        path = path_;
    }
    // Non-blocking open: a port without carrier must not hold the writer.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (!isatty(fd)) {
        ::close(fd);
        return false;
    }
    configureport(fd);
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stop_ || !lost_) {  // stopping, or someone handed a descriptor meanwhile
            ::close(fd);
            return true;
        }
        fd_ = fd;
        lost_ = false;
        callback = reconnected_;
        std::fprintf(stderr, "kdx: %s is back; pushing every camera's state\n", name().c_str());
    }
    if (callback) callback();
    return true;
}

// A packet's first byte goes out only once poll() reports room: a terminal
// reports it only while its driver can take a whole short write (a UART's
// buffer then holds under 256 bytes of its page, a pseudo-terminal's is under
// its limit), so a line that stalls holds whole packets, never the start of
// one. That also keeps the kernel's share of a slow line to about a quarter
// second. A write taken only
// in part all the same is finished, even when the link stops meanwhile: the
// camera would read the cut packet and the next one as one damaged packet.
// Only a line that takes no byte for kStallMs after the stop cuts it.
int SerialLink::writeWhole(int fd, const std::vector<std::uint8_t>& packet) {
    using Clock = std::chrono::steady_clock;
    std::size_t done = 0;
    bool stopping = false;
    Clock::time_point lastByte = Clock::now();
    while (done < packet.size()) {
        int timeoutMs = 1000;
        if (stopping) {
            const auto left = lastByte + std::chrono::milliseconds(kStallMs) - Clock::now();
            timeoutMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
            if (timeoutMs <= 0) {
                std::fprintf(stderr, "kdx: the line stalled at the stop; a packet was cut after %zu of its %zu bytes\n",
                             done, packet.size());
                return -1;
            }
        }
        // Once a packet has begun, the stop no longer ends the wait (the
        // eventfd stays readable, so it is left out of the poll).
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopfd_, POLLIN, 0}};
        const int rc = poll(p, stopping ? 1 : 2, timeoutMs);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (!stopping && p[1].revents != 0) {
            if (done == 0) return -1;  // dropped whole
            stopping = true;
            continue;
        }
        if ((p[0].revents & POLLNVAL) != 0) return EBADF;
        if ((p[0].revents & (POLLOUT | POLLHUP | POLLERR)) == 0) continue;
        // Room, or a hang-up: the write tells which.
        const ssize_t n = ::write(fd, packet.data() + done, packet.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            lastByte = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // A hang-up without room: pause so a line that keeps saying so
            // does not spin.
            if ((p[0].revents & POLLOUT) == 0) usleep(50000);
            continue;
        }
        return errno;
    }
    return 0;
}

void SerialLink::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (lost_ && fd_ < 0) {
            if (path_.empty()) {
                wake_.wait(lock);
                continue;
            }
            lock.unlock();
            const bool back = reopen();
            lock.lock();
            if (!back) wake_.wait_for(lock, std::chrono::milliseconds(kReopenMs), [this] { return stop_ || !lost_; });
            continue;
        }
        if (queue_.empty() || fd_ < 0) {
            if (dropping_ && queue_.empty()) {
                std::fprintf(stderr, "kdx: %s drained; %zu packets were dropped\n", name().c_str(), droppedInEpisode_);
                dropping_ = false;
                droppedInEpisode_ = 0;
            }
            drained_.notify_all();
            wake_.wait(lock);
            continue;
        }
        std::vector<std::uint8_t> packet = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const int fd = fd_;
        lock.unlock();
        const int error = writeWhole(fd, packet);
        lock.lock();
        busy_ = false;
        queuedBytes_ -= packet.size();
        if (fd_ != fd) ::close(fd);  // replaced while it was being written
        if (error > 0 && lineGone(error) && fd_ == fd) loseLine(error);
        // Other errors: the camera misses this packet, the line goes on.
    }
}

}  // namespace kdx
