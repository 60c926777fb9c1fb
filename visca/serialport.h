// The write-only RS-485 link to the cameras: a file descriptor configured for
// 9600 baud 8N1 raw, and the one-write-per-packet send idiom.
#pragma once

#include <string>

#include "visca/packetsink.h"

namespace kdx {

// Opens `path` read-write without becoming its controlling terminal.
// Returns the descriptor, or -1 with errno set.
int openport(const std::string& path);

// Applies the panel's line settings to an open descriptor: 9600 8N1, raw,
// no flow control, input flushed. Failures are ignored, as on the Pi.
void configureport(int fd);

class SerialLink : public PacketSink {
public:
    explicit SerialLink(int fd = -1) : fd_(fd) {}
    int fd() const { return fd_; }
    void setFd(int fd) { fd_ = fd; }
    // When true, bytes the line cannot take right now are dropped instead of
    // waited for: a simulation pseudo-terminal nobody reads must not freeze
    // the screen. The descriptor is expected to be non-blocking then.
    void setDropWhenFull(bool drop) { drop_ = drop; }

    // Writes the whole packet. Retries after a signal and finishes a partial
    // write so that no half packet is left on the line; other errors are
    // ignored (the camera simply misses the packet).
    using PacketSink::send;
    void send(const std::uint8_t* data, std::size_t length) override;

private:
    int fd_;
    bool drop_ = false;
};

}  // namespace kdx
