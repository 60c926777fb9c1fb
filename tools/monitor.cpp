// kdx-monitor: shows what travels on a VISCA line, one packet per line, in
// words: which camera it reaches, the operation and its value. Damaged
// packets are flagged with their bytes. On a line it only ever reads; on the
// network it stands in for a camera and answers what it is sent, nothing more.
//
//   kdx-monitor /dev/ttyUSB1     a second RS-485 adapter listening on the bus
//   kdx-monitor /dev/pts/5       the simulation's pseudo-terminal
//   kdx-monitor < capture.bin    a recorded stream (or "-")
//   kdx-monitor --listen visca-ip:52381    a network camera on this machine
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cameramodel/cameramodel.h"
#include "link/camerasfile.h"
#include "link/viscaip.h"
#include "visca/packetdecode.h"

#ifndef KDX_VERSION_LABEL
#define KDX_VERSION_LABEL "KDX"
#endif

namespace {

// Laid out as help2man reads it: the usage line, a paragraph, then the options
// indented, each with its description beside it.
const char* const kUsage =
    "Usage: kdx-monitor [OPTION]... [PATH]\n"
    "  or:  kdx-monitor [OPTION]... --listen KIND:[HOST:]PORT\n"
    "Prints every VISCA packet read from PATH (a serial port or pseudo-terminal,\n"
    "read-only at 9600 8N1; a file), or from standard input when PATH is\n"
    "missing or \"-\": time, camera, operation and value, one packet a line,\n"
    "as in \"12:00:01.250  cam 3  red gain 131\".\n"
    "Damaged packets show their bytes after \"!\" and what is wrong with them.\n"
    "\n"
    "With --listen it acts as a network camera on this machine: it prints what\n"
    "arrives, with the sender, and answers as a camera with a few sockets does:\n"
    "a command it takes with an ACK (90 4y FF, y the socket) and, after its\n"
    "execution time, a completion (90 5y FF); with every socket busy \"command\n"
    "buffer full\" (90 60 03 FF); one it cannot read with a syntax error\n"
    "(90 60 02 FF); the power inquiry with \"on\". A datagram draws an answer to\n"
    "its first packet only. It sends nothing but these answers, to the sender.\n"
    "\n"
    "Options:\n"
    "  --listen KIND:[HOST:]PORT  receive on PORT of HOST (default 127.0.0.1;\n"
    "                             0.0.0.0 for every interface; PORT 0 takes a\n"
    "                             free port); KIND is udp (plain packets in\n"
    "                             datagrams), visca-ip (datagrams with the 8-byte\n"
    "                             header; RESET is answered) or tcp (packets on a\n"
    "                             stream). The address bound is written to\n"
    "                             standard error: \"listening on udp 127.0.0.1:1259\"\n"
    "  --sockets N                with --listen: commands the camera holds at once\n"
    "                             (default 2)\n"
    "  --exec-ms MS               with --listen: how long a command takes (default 20)\n"
    "  --loss PERCENT             with --listen: datagrams lost each way (default 0)\n"
    "  --hex                      show each packet's bytes beside its words\n"
    "  --count N                  stop after N packets\n"
    "  -h, --help                 show this help and exit\n"
    "  -v, --version              show the version and exit\n"
    "\n"
    "It runs until the stream ends, N packets were read, or SIGINT or SIGTERM,\n"
    "then writes the number of packets and of flagged ones to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  every packet was whole\n"
    "  1  a packet was flagged, or the source could not be read\n"
    "  2  the command line was wrong\n";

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

struct Settings {
    bool hex = false;
    unsigned long limit = 0;  // 0: no limit
};

struct Counts {
    unsigned long packets = 0;
    unsigned long flagged = 0;
};

class Printer {
public:
    Printer(const Settings& settings, Counts& counts) : settings_(settings), counts_(counts) {}

    // One line: time, the sender when there is one (and what it adds), the
    // packet in words and, with --hex, its bytes.
    void packet(const std::string& from, const kdx::DecodedPacket& p) {
        ++counts_.packets;
        if (!p.ok()) ++counts_.flagged;
        std::string line = p.describe();
        if (settings_.hex) line += "  [" + kdx::hexText(p.bytes) + "]";
        emit(from, line);
    }
    // A datagram that holds no packet to decode (a damaged header, say).
    void damaged(const std::string& from, const std::uint8_t* data, std::size_t length, const std::string& what) {
        ++counts_.packets;
        ++counts_.flagged;
        // A stray datagram may be large: the start says enough.
        const std::size_t shown = length < 32 ? length : 32;
        std::string bytes = kdx::hexText(std::vector<std::uint8_t>(data, data + shown));
        if (shown < length) bytes += " ...";
        std::string line = "?  " + bytes + "  ! " + what;
        if (settings_.hex) line += "  [" + bytes + "]";
        emit(from, line);
    }
    // A line that is no packet (a control command).
    void note(const std::string& from, const std::string& text) { emit(from, text); }

    bool done() const { return settings_.limit > 0 && counts_.packets >= settings_.limit; }

private:
    void emit(const std::string& from, const std::string& text) {
        if (from.empty())
            std::printf("%s  %s\n", timestamp().c_str(), text.c_str());
        else
            std::printf("%s  %s  %s\n", timestamp().c_str(), from.c_str(), text.c_str());
        // Someone is watching: every packet shows as soon as it is whole.
        std::fflush(stdout);
    }

    const Settings& settings_;
    Counts& counts_;
};

// ---- the network side ---------------------------------------------------

enum class Kind { Udp, ViscaIp, Tcp };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Udp: return "udp";
    case Kind::ViscaIp: return "visca-ip";
    case Kind::Tcp: return "tcp";
    }
    return "";
}

struct Endpoint {
    Kind kind = Kind::Udp;
    std::string host = "127.0.0.1";
    std::string port;
};

// "udp:1259", "visca-ip:0.0.0.0:52381", "tcp:[::1]:5678": the kind, then
// the address as the cameras file writes it, or the port alone.
bool parseEndpoint(const std::string& text, Endpoint& out, std::string& error) {
    const std::size_t colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    if (kind == "udp")
        out.kind = Kind::Udp;
    else if (kind == "visca-ip")
        out.kind = Kind::ViscaIp;
    else if (kind == "tcp")
        out.kind = Kind::Tcp;
    else {
        error = "'" + kind + "' is no kind of listening (udp, visca-ip, tcp)";
        return false;
    }
    if (colon == std::string::npos) {
        error = "the port is missing";
        return false;
    }
    const std::string rest = text.substr(colon + 1);
    const bool portOnly = !rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos;
    int port = -1;
    error = kdx::readHostPort(portOnly ? out.host + ":" + rest : rest, out.host, port, true);
    if (error.empty() && port < 0) error = "the port is missing";
    if (!error.empty()) return false;
    out.port = std::to_string(port);
    return true;
}

std::string addressText(const sockaddr* addr, socklen_t length) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(addr, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    if (addr->sa_family == AF_INET6) return std::string("[") + host + "]:" + port;
    return std::string(host) + ":" + port;
}

// Binds (and for TCP listens on) the endpoint; -1 with the reason otherwise.
int openListener(const Endpoint& where, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = where.kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(where.host.c_str(), where.port.c_str(), &hints, &found);
    if (rc != 0) {
        error = where.host + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            error = std::strerror(errno);
            continue;
        }
        const int one = 1;
        if (where.kind == Kind::Tcp) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || (where.kind == Kind::Tcp && ::listen(fd, 8) != 0)) {
            error = std::strerror(errno);
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

struct Peer {
    sockaddr_storage addr{};
    socklen_t length = 0;
    std::string text;
};

void sendTo(int fd, const Peer& to, const std::vector<std::uint8_t>& bytes) {
    // A reply that cannot leave at once is lost, as on a busy camera; the
    // monitor never waits for a sender.
    ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.addr),
             to.length);
}

// One datagram of plain packets, shown; returns false once enough were read.
bool plainDatagram(const Peer& from, const std::uint8_t* data, std::size_t length, Printer& printer) {
    kdx::PacketDecoder decoder;
    std::vector<kdx::DecodedPacket> packets = decoder.feed(data, length);
    // A datagram is whole: a packet left open has lost its terminator.
    for (kdx::DecodedPacket& p : decoder.finish()) packets.push_back(std::move(p));
    for (const kdx::DecodedPacket& p : packets) {
        printer.packet(from.text, p);
        if (printer.done()) return false;
    }
    return true;
}

std::string hex4(std::uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X %02X", v >> 8, v & 0xFF);
    return buf;
}

// One framed datagram, shown: a command decoded, RESET named.
bool framedDatagram(const Peer& from, const std::uint8_t* data, std::size_t length, Printer& printer) {
    namespace ip = kdx::viscaip;
    const std::optional<ip::Frame> frame = ip::parse(data, length);
    if (!frame) {
        printer.damaged(from.text, data, length, "damaged header");
        return !printer.done();
    }
    const std::string who = from.text + "  seq " + std::to_string(frame->sequence);
    if (frame->type == ip::kControl) {
        if (frame->payload.size() == 1 && frame->payload[0] == ip::kResetPayload) {
            printer.note(who, "RESET");
        } else {
            printer.damaged(who, data, length, "unknown control command");
        }
        return !printer.done();
    }
    if (frame->type != ip::kCommand && frame->type != ip::kInquiry) {
        printer.damaged(who, data, length, "unknown payload type " + hex4(frame->type));
        return !printer.done();
    }
    kdx::PacketDecoder decoder;
    std::vector<kdx::DecodedPacket> packets = decoder.feed(frame->payload);
    for (kdx::DecodedPacket& p : decoder.finish()) packets.push_back(std::move(p));
    for (const kdx::DecodedPacket& p : packets) {
        printer.packet(who, p);
        if (printer.done()) return false;
    }
    return true;
}

// Milliseconds until the camera's next completion is due; -1: none.
int untilDue(const kdx::CameraModel& camera) {
    const auto next = camera.nextDue();
    if (!next) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - kdx::CameraModel::Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Reads datagrams until told to stop; false when reading failed. The camera
// answers whoever sent last.
bool serveDatagrams(int fd, int signals, Kind kind, const kdx::ModelOptions& options, Printer& printer) {
    kdx::CameraModel camera(kind == Kind::ViscaIp ? kdx::viscaip::Framing::ViscaIp : kdx::viscaip::Framing::Datagram,
                            options);
    std::vector<std::uint8_t> buf(65536);
    Peer last;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(p, 2, untilDue(camera)) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kdx-monitor: %s\n", std::strerror(errno));
            return false;
        }
        if (p[1].revents) return true;
        for (const std::vector<std::uint8_t>& answer : camera.due(kdx::CameraModel::Clock::now()))
            if (last.length > 0) sendTo(fd, last, answer);
        if (!p[0].revents) continue;
        Peer from;
        from.length = sizeof from.addr;
        const ssize_t n =
            ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from.addr), &from.length);
        // ICMP errors from an answer that found nobody surface here: the
        // sender has gone, the monitor stays.
        if (n < 0) continue;
        if (n == 0) continue;  // an empty datagram carries nothing to show
        from.text = addressText(reinterpret_cast<const sockaddr*>(&from.addr), from.length);
        const std::size_t length = static_cast<std::size_t>(n);
        const bool more = kind == Kind::ViscaIp ? framedDatagram(from, buf.data(), length, printer)
                                                : plainDatagram(from, buf.data(), length, printer);
        last = from;
        for (const std::vector<std::uint8_t>& answer :
             camera.receive(buf.data(), length, kdx::CameraModel::Clock::now()))
            sendTo(fd, from, answer);
        if (!more) return true;
    }
}

// One connection: a camera of its own, answering on it.
struct Connection {
    int fd = -1;
    std::string peer;
    kdx::PacketDecoder decoder;
    std::unique_ptr<kdx::CameraModel> camera;

    void answer(const std::vector<std::vector<std::uint8_t>>& answers) const {
        for (const std::vector<std::uint8_t>& a : answers) ::send(fd, a.data(), a.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }
};

// Packets of one connection, shown. False once enough were read.
bool streamPackets(Connection& c, const std::vector<kdx::DecodedPacket>& packets, Printer& printer) {
    for (const kdx::DecodedPacket& p : packets) {
        printer.packet(c.peer, p);
        if (printer.done()) return false;
    }
    return true;
}

// Accepts connections (a few at once) and reads each one's stream.
bool serveStreams(int listener, int signals, const kdx::ModelOptions& options, Printer& printer) {
    // Enough for a panel reconnecting while an old connection lingers; more
    // are closed at once.
    constexpr std::size_t kMaxConnections = 8;
    std::vector<Connection> connections;
    std::vector<std::uint8_t> buf(4096);
    bool ok = true;
    bool more = true;
    while (more) {
        std::vector<pollfd> p{{signals, POLLIN, 0}, {listener, POLLIN, 0}};
        int wait = -1;
        for (const Connection& c : connections) {
            p.push_back({c.fd, POLLIN, 0});
            const int due = untilDue(*c.camera);
            if (due >= 0 && (wait < 0 || due < wait)) wait = due;
        }
        if (poll(p.data(), p.size(), wait) < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kdx-monitor: %s\n", std::strerror(errno));
            ok = false;
            break;
        }
        if (p[0].revents) break;
        for (const Connection& c : connections) c.answer(c.camera->due(kdx::CameraModel::Clock::now()));
        for (std::size_t i = 0; i < connections.size() && more; ++i) {
            if (!p[i + 2].revents) continue;
            Connection& c = connections[i];
            const ssize_t n = ::recv(c.fd, buf.data(), buf.size(), 0);
            if (n > 0) {
                const std::size_t length = static_cast<std::size_t>(n);
                more = streamPackets(c, c.decoder.feed(buf.data(), length), printer);
                c.answer(c.camera->receive(buf.data(), length, kdx::CameraModel::Clock::now()));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // Closed (or reset): what is left lost its terminator.
            more = streamPackets(c, c.decoder.finish(), printer);
            std::fprintf(stderr, "kdx-monitor: %s closed\n", c.peer.c_str());
            ::close(c.fd);
            c.fd = -1;
        }
        connections.erase(
            std::remove_if(connections.begin(), connections.end(), [](const Connection& c) { return c.fd < 0; }),
            connections.end());
        if (more && p[1].revents) {
            Peer from;
            from.length = sizeof from.addr;
            const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from.addr), &from.length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                const std::string peer = addressText(reinterpret_cast<const sockaddr*>(&from.addr), from.length);
                if (connections.size() >= kMaxConnections) {
                    std::fprintf(stderr, "kdx-monitor: %s refused: %zu connections are open\n", peer.c_str(),
                                 connections.size());
                    ::close(fd);
                } else {
                    std::fprintf(stderr, "kdx-monitor: %s connected\n", peer.c_str());
                    connections.push_back(Connection{
                        fd, peer, {}, std::make_unique<kdx::CameraModel>(kdx::viscaip::Framing::Stream, options)});
                }
            }
        }
    }
    for (Connection& c : connections) {
        // Stopped by a signal or the count: a half packet still shows.
        if (more) streamPackets(c, c.decoder.finish(), printer);
        ::close(c.fd);
    }
    return ok;
}

// ---- the line side --------------------------------------------------------

// Reads PATH (or standard input) until it ends; false when reading failed.
bool serveLine(const std::string& path, int signals, Printer& printer, int& status) {
    int fd = STDIN_FILENO;
    const std::string name = path == "-" ? std::string("standard input") : path;
    if (path != "-") {
        std::string error;
        fd = openSource(path, error);
        if (fd < 0) {
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", path.c_str(), error.c_str());
            status = 1;
            return false;
        }
    }

    // Asked now: after a hang-up the descriptor no longer answers as a terminal.
    const bool terminal = isatty(fd) != 0;
    kdx::PacketDecoder decoder;
    unsigned char buf[4096];
    bool ok = true;
    auto show = [&](const std::vector<kdx::DecodedPacket>& packets) {
        for (const kdx::DecodedPacket& p : packets) {
            printer.packet(std::string(), p);
            if (printer.done()) return false;
        }
        return true;
    };
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = poll(p, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", name.c_str(), std::strerror(errno));
            ok = false;
            break;
        }
        if (p[1].revents) break;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (!show(decoder.feed(buf, static_cast<std::size_t>(n)))) return true;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno != EIO) {
            // A serial adapter pulled out, for instance.
            std::fprintf(stderr, "kdx-monitor: %s: %s\n", name.c_str(), std::strerror(errno));
            ok = false;
        } else if (terminal) {
            // The other end of a pseudo-terminal has gone (the panel stopped).
            std::fprintf(stderr, "kdx-monitor: %s: the line closed\n", name.c_str());
        }
        break;
    }
    show(decoder.finish());
    return ok;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "kdx-monitor: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = "-";
    bool pathGiven = false;
    Settings settings;
    bool listening = false;
    Endpoint endpoint;
    kdx::ModelOptions camera;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version" || arg == "-v") {
            std::printf("kdx-monitor (%s)\n", KDX_VERSION_LABEL);
            return 0;
        }
        if (arg == "--hex") {
            settings.hex = true;
            continue;
        }
        if (arg == "--listen" || arg == "--count" || arg == "--sockets" || arg == "--exec-ms" || arg == "--loss") {
            if (i + 1 >= argc) return usageError(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--sockets" || arg == "--exec-ms" || arg == "--loss") {
                const long most = arg == "--sockets" ? 16 : arg == "--loss" ? 100 : 60000;
                const long least = arg == "--sockets" ? 1 : 0;
                char* end = nullptr;
                errno = 0;
                const long n = std::strtol(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || errno != 0 || n < least || n > most)
                    return usageError(arg + ": '" + value + "' is not " + std::to_string(least) + " to " +
                                      std::to_string(most));
                (arg == "--sockets" ? camera.sockets
                 : arg == "--loss"  ? camera.lossPercent
                                    : camera.execMs) = static_cast<int>(n);
                continue;
            }
            if (arg == "--count") {
                char* end = nullptr;
                errno = 0;
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || value[0] == '-' || errno != 0 || n == 0)
                    return usageError("--count: '" + value + "' is no number of packets");
                settings.limit = n;
                continue;
            }
            if (listening) return usageError("one --listen at most");
            std::string error;
            if (!parseEndpoint(value, endpoint, error)) return usageError("--listen " + value + ": " + error);
            listening = true;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + arg);
        if (pathGiven) return usageError("one PATH at most");
        path = arg;
        pathGiven = true;
    }
    if (path.empty()) {
        std::fprintf(stderr, "kdx-monitor: '': the path is empty\n");
        return 2;
    }
    if (listening && pathGiven) return usageError("PATH or --listen, not both");

    // SIGINT and SIGTERM end the watch in order (the summary and the exit
    // status still come), read as events beside the source.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "kdx-monitor: %s\n", std::strerror(errno));
        return 1;
    }

    Counts counts;
    Printer printer(settings, counts);
    int status = 0;
    bool ok = true;
    if (listening) {
        std::string error;
        const int fd = openListener(endpoint, error);
        if (fd < 0) {
            std::fprintf(stderr, "kdx-monitor: %s:%s:%s: %s\n", kindName(endpoint.kind), endpoint.host.c_str(),
                         endpoint.port.c_str(), error.c_str());
            return 1;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        std::fprintf(stderr, "kdx-monitor: listening on %s %s\n", kindName(endpoint.kind),
                     addressText(reinterpret_cast<const sockaddr*>(&bound), length).c_str());
        std::fprintf(stderr, "kdx-monitor: a camera with %d sockets, %d ms a command, losing %d %% of datagrams\n",
                     camera.sockets, camera.execMs, camera.lossPercent);
        ok = endpoint.kind == Kind::Tcp ? serveStreams(fd, signals, camera, printer)
                                        : serveDatagrams(fd, signals, endpoint.kind, camera, printer);
        ::close(fd);
    } else {
        ok = serveLine(path, signals, printer, status);
        if (status != 0) return status;
    }
    std::fprintf(stderr, "kdx-monitor: %lu packets, %lu flagged\n", counts.packets, counts.flagged);
    return ok && counts.flagged == 0 ? 0 : 1;
}
