// The write-only RS-485 link to the cameras: a terminal configured for 9600
// baud 8N1 raw, and a writer thread that owns the descriptor, so a slow,
// stopped or vanished line never holds up the screen.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "visca/packetsink.h"

namespace kdx {

// Opens `path` read-write without becoming its controlling terminal. Anything
// but a terminal is refused before a byte could be written to it (ENOTTY, or
// EISDIR for a folder). Returns the descriptor, or -1 with errno set.
int openport(const std::string& path);

// "PATH: reason" for a port that could not be opened; "Not a terminal" for
// ENOTTY, and an empty path shown as ''.
std::string porterror(const std::string& path, int error);

// Applies the panel's line settings to an open descriptor: 9600 8N1, raw,
// no flow control, input flushed. Failures are ignored, as on the Pi.
void configureport(int fd);

class SerialLink : public PacketSink {
public:
    // About four seconds of line time at 960 bytes a second: more than two
    // full pushes of seven cameras, little enough that a stalled line is not
    // replayed long after the operator has moved on.
    static constexpr std::size_t kQueueLimit = 4096;
    // Pause between attempts to reopen a vanished adapter.
    static constexpr int kReopenMs = 1000;
    // At a stop, how long a line may take no byte before a packet already
    // begun, or the kernel's own queue, is given up.
    static constexpr int kStallMs = 250;

    explicit SerialLink(int fd = -1);
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // The descriptor in use, or -1 while there is none (or the line is lost).
    int fd() const;
    // Hands the link an open descriptor, which it owns from then on: made
    // non-blocking, closed when the line is lost or the link ends. Packets
    // still queued for a previous descriptor go to the new one. After
    // finish() the descriptor is only closed.
    void setFd(int fd);
    // Where the port lives, to reopen it after the adapter was unplugged.
    // Without a path a lost line stays lost.
    void setPath(const std::string& path);
    // Called on the writer thread each time a lost line is open and
    // configured again; the cameras then need their full state.
    void setReconnected(std::function<void()> callback);

    // Queues one whole packet and returns at once, from any thread. A full
    // queue drops the packet whole; a lost line drops it too (the push on
    // return replaces it), and so does a link that has finished.
    using PacketSink::send;
    void send(const std::uint8_t* data, std::size_t length) override;

    // Waits until every queued packet has been handed to the kernel. False
    // when the time ran out or the line is lost first.
    bool drain(int timeoutMs);
    // The end of the link: at most `timeoutMs` for the queue and the kernel's
    // own output buffer to reach the wire. Then the writer stops: what is
    // still queued is dropped whole, a packet already begun is finished. The
    // kernel's buffer (kept below a quarter second of line time) still goes
    // out while the line moves; one that stalls for kStallMs is discarded,
    // so closing the port does not wait for it (a UART's close waits up to
    // half a minute). False when something was left. The link sends nothing
    // after it; other threads may go on calling send() meanwhile.
    bool finish(int timeoutMs);
    bool lost() const;
    // Packets dropped because the queue was full, since the link began.
    std::size_t dropped() const;

private:
    void run();
    void stopWriter();
    // Writes one packet whole (see the definition for how). Returns 0, the
    // errno of a failed write, or -1 when the link stopped first.
    int writeWhole(int fd, const std::vector<std::uint8_t>& packet);
    bool reopen();
    void loseLine(int error);  // mutex held
    std::string name() const;  // mutex held

    mutable std::mutex mutex_;
    std::condition_variable wake_;     // to the writer: work, a new descriptor, stop
    std::condition_variable drained_;  // to drain(): the queue emptied or the line went
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t queuedBytes_ = 0;
    std::size_t dropped_ = 0;
    std::size_t droppedInEpisode_ = 0;
    bool dropping_ = false;
    bool busy_ = false;  // the writer holds a packet not yet fully written
    bool lost_ = false;
    bool stop_ = false;
    int fd_ = -1;
    int stopfd_ = -1;  // eventfd: wakes a writer waiting for room on the line
    std::string path_;
    std::function<void()> reconnected_;
    std::thread writer_;
};

}  // namespace kdx
