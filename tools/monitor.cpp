// kdx-monitor: shows what travels on a VISCA line, one packet per line, in
// words: which camera it reaches, the operation and its value. Damaged
// packets are flagged with their bytes. It only ever reads.
//
//   kdx-monitor /dev/ttyUSB1     a second RS-485 adapter listening on the bus
//   kdx-monitor /dev/pts/5       the simulation's pseudo-terminal
//   kdx-monitor < capture.bin    a recorded stream (or "-")
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "visca/packetdecode.h"

namespace {

const char* const kUsage =
    "Usage: kdx-monitor [PATH]\n"
    "Prints every VISCA packet read from PATH (a serial port or pseudo-terminal,\n"
    "read-only at 9600 8N1; a file), or from standard input when PATH is\n"
    "missing or \"-\": time, camera, operation and value, e.g.\n"
    "  12:00:01.250  cam 3  red gain 131\n"
    "Damaged packets show their bytes after \"!\" and what is wrong with them.\n";

// The line as the cameras see it: 9600 baud, 8 data bits, no parity, one stop
// bit, raw. Read-only: the monitor must never put a byte on the bus.
bool configureLine(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    t.c_cflag = B9600 | CS8 | CLOCAL | CREAD;
    t.c_iflag = IGNPAR;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Opens PATH for reading. A serial port is opened without waiting for a
// carrier and without becoming the controlling terminal, then configured.
int openSource(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (isatty(fd) && !configureLine(fd)) {
        error = std::string("cannot set the line: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", now.tv_nsec / 1000000L);
    return buf;
}

struct Counts {
    unsigned long packets = 0;
    unsigned long flagged = 0;
};

void print(const std::vector<kdx::DecodedPacket>& packets, Counts& counts) {
    if (packets.empty()) return;
    const std::string when = timestamp();
    for (const kdx::DecodedPacket& p : packets) {
        ++counts.packets;
        if (!p.ok()) ++counts.flagged;
        std::printf("%s  %s\n", when.c_str(), p.describe().c_str());
    }
    // Someone is watching: every packet shows as soon as it is whole.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = "-";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "kdx-monitor: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (path != "-" || i != argc - 1) {
            std::fprintf(stderr, "kdx-monitor: one PATH at most\n%s", kUsage);
            return 2;
        }
        path = arg;
    }
    if (path.empty()) {
        std::fprintf(stderr, "kdx-monitor: '': the path is empty\n");
        return 2;
    }

    int fd = STDIN_FILENO;
    const std::string name = path == "-" ? std::string("standard input") : path;
    if (path != "-") {
        std::string error;
        fd = openSource(path, error);
        if (fd < 0) {
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
    }

    // Asked now: after a hang-up the descriptor no longer answers as a terminal.
    const bool terminal = isatty(fd) != 0;
    kdx::PacketDecoder decoder;
    Counts counts;
    unsigned char buf[4096];
    int status = 0;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", name.c_str(), std::strerror(errno));
            status = 1;
            break;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            print(decoder.feed(buf, static_cast<std::size_t>(n)), counts);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno != EIO) {
            // A serial adapter pulled out, for instance.
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", name.c_str(), std::strerror(errno));
            status = 1;
        } else if (terminal) {
            // The other end of a pseudo-terminal has gone (the panel stopped).
            std::fprintf(stderr, "kdx-monitor: %s: the line closed\n", name.c_str());
        }
        break;
    }
    print(decoder.finish(), counts);
    std::fprintf(stderr, "kdx-monitor: %lu packets, %lu flagged\n", counts.packets, counts.flagged);
    return status;
}
