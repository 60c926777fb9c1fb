// kdx-tally: sends tally by hand, for installers without a vision mixer at
// hand, the way a mixer or a tally converter would send it.
//
//   kdx-tally tsl3 192.168.10.30:8900 1=program 2=preview
//   kdx-tally tsl5 192.168.10.30:8901 1=both 3=off
//   kdx-tally tsl5-tcp 192.168.10.30:8902 2=program
//   kdx-tally mixer 0.0.0.0:8099      (then type lines of digits: 0120)
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tally/tsl.h"

namespace {

using kdx::TallyReport;

// Printed to standard output by --help, and to standard error after the reason by usage().
const char kUsage[] =
    "Usage: kdx-tally KIND ADDRESS:PORT [N=STATE ...]\n"
    "Sends tally to the panel (or anything that reads TSL UMD) by hand.\n"
    "\n"
    "  tsl3 HOST:PORT N=STATE ...      TSL UMD 3.1 datagrams, one per display N (0 to 126)\n"
    "  tsl5 HOST:PORT N=STATE ...      one TSL UMD 5.0 datagram with a message per index N\n"
    "  tsl5-tcp HOST:PORT N=STATE ...  the same on a TCP connection, with DLE/STX stuffing\n"
    "  mixer ADDRESS:PORT              act as a mixer's tally interface: wait for the panel\n"
    "                                  on ADDRESS:PORT and send each line typed on standard\n"
    "                                  input (one digit per input: 0 off, 1 program,\n"
    "                                  2 preview, e.g. 0120) as \"TALLY OK <digits>\"\n"
    "\n"
    "STATE is program, preview, both or off. In the panel's tally file, \"cam ID tsl N\"\n"
    "maps display N to camera ID, and \"cam ID input N\" mixer input N (1 = the first digit).\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// Exit status 2 marks a command-line mistake; failures to resolve, connect or listen return 1
// instead.
int usage(const char* why) {
    std::fprintf(stderr, "kdx-tally: %s\n%s", why, kUsage);
    return 2;
}

// getaddrinfo's first address for "HOST:PORT" or "[V6]:PORT".
bool address(const std::string& where, int type, bool passive, sockaddr_storage& out, socklen_t& length) {
    // The last colon splits off the port, so "[::1]:8900" gives the host "[::1]", whose brackets
    // the next line strips.
    const std::size_t colon = where.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = where.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = type;
    // AI_NUMERICSERV takes the port as digits only, with no service-name lookup; passive is asked
    // for by the listening mixer.
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), where.substr(colon + 1).c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) {
        std::fprintf(stderr, "kdx-tally: %s: %s\n", where.c_str(), gai_strerror(rc));
        return false;
    }
    // Only the first result is kept; sockaddr_storage is large enough for any family's address.
    std::memcpy(&out, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    freeaddrinfo(found);
    return true;
}

// Parses "N=STATE": for example "3=both" sets address 3 with program and preview, and "0=off" sets
// both false yet still succeeds. Limiting N to five digits keeps n well inside int before the
// range check against highest.
bool report(const std::string& word, TallyReport& r, int highest) {
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0 || eq > 5) return false;
    int n = 0;
    for (std::size_t i = 0; i < eq; ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
        n = n * 10 + (word[i] - '0');
    }
    if (n > highest) return false;
    const std::string state = word.substr(eq + 1);
    r.address = n;
    r.program = state == "program" || state == "both";
    r.preview = state == "preview" || state == "both";
    // Any other state word, including a different case such as "Program", makes the word
    // unreadable.
    return r.program || r.preview || state == "off";
}

// Loops because a stream send may take only part of the buffer. EINTR is retried, and zero or an
// error returns false with errno left for the caller's message. MSG_NOSIGNAL turns a closed peer
// into EPIPE instead of a SIGPIPE that would end the tool.
bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += std::size_t(n);
    }
    return true;
}

// Serves any number of panels at once. Each typed line goes to every connected panel, and a panel
// that connects later gets the last line sent.
int mixer(const std::string& where) {
    sockaddr_storage a{};
    socklen_t length = 0;
    if (!address(where, SOCK_STREAM, true, a, length)) return 1;
    const int server = ::socket(a.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a restarted mixer bind the port again while earlier connections linger.
    const int on = 1;
    ::setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&a), length) != 0 || ::listen(server, 4) != 0) {
        std::fprintf(stderr, "kdx-tally: %s: %s\n", where.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "kdx-tally: waiting for the panel on %s; type digits (0 off, 1 program, 2 preview)\n",
                 where.c_str());
    std::vector<int> panels;
    std::string typed, last;
    for (;;) {
        // Rebuilt on each pass because panels changes. Slot 0 is standard input, slot 1 the
        // listener, and slot 2 onward the panels in order.
        std::vector<pollfd> fds{{0, POLLIN, 0}, {server, POLLIN, 0}};
        for (const int fd : panels) fds.push_back({fd, POLLIN, 0});
        // On EINTR every revents is still zero from the initialiser, so the pass does nothing and
        // polls again.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return 1;
        if (fds[1].revents != 0) {
            const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                std::fprintf(stderr, "kdx-tally: a panel connected\n");
                panels.push_back(fd);
                // A new panel gets the current state at once instead of waiting for the next typed
                // line.
                if (!last.empty()) sendAll(fd, std::vector<std::uint8_t>(last.begin(), last.end()));
            }
        }
        // Whatever a panel sends is read and discarded; a zero-length read is its orderly close,
        // and it is dropped from panels.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            char buf[512];
            // MSG_DONTWAIT keeps a wake-up with nothing to read from blocking the loop.
            if (::recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT) == 0) {
                std::fprintf(stderr, "kdx-tally: a panel went\n");
                ::close(fds[i].fd);
                panels.erase(std::find(panels.begin(), panels.end(), fds[i].fd));
            }
        }
        if (fds[0].revents == 0) continue;
        char buf[512];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of standard input ends the mixer.
        if (n <= 0) return 0;
        // Partial lines wait in typed until their newline arrives.
        typed.append(buf, std::size_t(n));
        // The erase sits in the loop's step, so a rejected line is removed on continue too.
        for (std::size_t end; (end = typed.find('\n')) != std::string::npos; typed.erase(0, end + 1)) {
            std::string digits = typed.substr(0, end);
            while (!digits.empty() && (digits.back() == '\r' || digits.back() == ' ')) digits.pop_back();
            // "0120" becomes "TALLY OK 0120\r\n", while "013" or an empty line is refused and
            // nothing is sent.
            if (digits.empty() || digits.find_first_not_of("012") != std::string::npos) {
                std::fprintf(stderr, "kdx-tally: one digit per input, 0, 1 or 2: not '%s'\n", digits.c_str());
                continue;
            }
            last = "TALLY OK " + digits + "\r\n";
            for (const int fd : panels) sendAll(fd, std::vector<std::uint8_t>(last.begin(), last.end()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("kdx-tally %s\n", KDX_VERSION_LABEL);
        return 0;
    }
    if (args.size() < 2) return usage("needs KIND and ADDRESS:PORT");
    const std::string& kind = args[0];
    // The mixer takes exactly one address; any N=STATE word is a usage error.
    if (kind == "mixer") return args.size() == 2 ? mixer(args[1]) : usage("mixer takes no N=STATE");
    if (kind != "tsl3" && kind != "tsl5" && kind != "tsl5-tcp") return usage(("unknown kind " + kind).c_str());
    if (args.size() < 3) return usage("needs one or more N=STATE");
    std::vector<TallyReport> reports;
    for (std::size_t i = 2; i < args.size(); ++i) {
        TallyReport r;
        // TSL 3.1 displays run from 0 to 126, and TSL 5.0 indexes up to 0xFFFF.
        if (!report(args[i], r, kind == "tsl3" ? 126 : 0xFFFF)) return usage(("cannot read " + args[i]).c_str());
        reports.push_back(r);
    }
    const bool tcp = kind == "tsl5-tcp";
    sockaddr_storage a{};
    socklen_t length = 0;
    if (!address(args[1], tcp ? SOCK_STREAM : SOCK_DGRAM, false, a, length)) return 1;
    // Connecting a datagram socket only fixes its destination, so send works for UDP and TCP
    // alike.
    const int fd = ::socket(a.ss_family, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
        std::fprintf(stderr, "kdx-tally: %s: %s\n", args[1].c_str(), std::strerror(errno));
        return 1;
    }
    bool ok = true;
    if (kind == "tsl3") {
        // Each report is its own datagram labelled "KDX N". Putting sendAll before && ok keeps
        // sending the rest after one fails.
        for (const TallyReport& r : reports)
            ok = sendAll(fd, kdx::tsl3Datagram(r, "KDX " + std::to_string(r.address))) && ok;
    } else {
        // All reports share one packet; over TCP it is framed with DLE/STX stuffing first.
        const std::vector<std::uint8_t> packet = kdx::tsl5Packet(reports);
        ok = sendAll(fd, tcp ? kdx::tsl5Stuffed(packet) : packet);
    }
    ::close(fd);
    if (!ok) std::fprintf(stderr, "kdx-tally: %s: %s\n", args[1].c_str(), std::strerror(errno));
    return ok ? 0 : 1;
}
