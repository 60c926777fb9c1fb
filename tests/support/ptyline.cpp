/*
 * Implements the pseudo-terminal the tests write through. The constructor opens a non-blocking
 * master, makes it raw and records the slave's name. take() and discard() drain the master by
 * polling, with a longer wait for the first chunk and shorter waits after it. take() runs the
 * beforeTake hook first; discard() does not. The free helpers split, parse and print byte
 * sequences in the spaced hex form the tests compare.
 */
#include "support/ptyline.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kdx::test {

PtyLine::PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pseudo-terminal");
    slave_ = ptsname(master_);
    // Raw from the start, so nothing the panel writes before it configures
    // the line is translated.
    struct termios t;
    if (tcgetattr(master_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
}

PtyLine::~PtyLine() {
    if (master_ >= 0) ::close(master_);
}

Bytes PtyLine::take() {
    if (beforeTake) beforeTake();
    Bytes out;
    unsigned char buf[4096];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // The first wait lets queued bytes arrive; later ones end quickly.
        if (poll(&p, 1, out.empty() ? 50 : 10) <= 0) break;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        // The master is non-blocking, so a read that returns nothing or fails after a positive
        // poll also ends the drain.
        if (n <= 0) break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

std::size_t PtyLine::discard(int waitMs) {
    std::size_t total = 0;
    unsigned char buf[4096];
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        // On a quiet line this costs one waitMs; once bytes flow, a 5 ms gap ends the drain.
        if (poll(&p, 1, total == 0 ? waitMs : 5) <= 0) break;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

std::vector<Bytes> PtyLine::packets(const Bytes& bytes) {
    std::vector<Bytes> out;
    Bytes current;
    for (unsigned char b : bytes) {
        current.push_back(b);
        if (b == 0xFF) {
            out.push_back(current);
            current.clear();
        }
    }
    // Trailing bytes with no closing 0xFF still form a last packet: 81 01 FF 81 gives {81 01 FF}
    // and {81}.
    if (!current.empty()) out.push_back(current);
    return out;
}

Bytes hex(const char* text) {
    Bytes out;
    while (*text != '\0') {
        while (*text == ' ') ++text;
        if (*text == '\0') break;
        char* end = nullptr;
        out.push_back(static_cast<unsigned char>(std::strtoul(text, &end, 16)));
        text = end;
    }
    return out;
}

std::string toHex(const Bytes& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        // Only the first byte has no leading space, so {0x81, 0xFF} prints as "81 FF", the form
        // hex() reads back.
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

}  // namespace kdx::test
