/*
 * Runs one poll loop on its own thread that opens each source in the tally file and turns what
 * arrives into calls on TallyState: TSL 3.1 or 5.0 datagrams, TSL 5.0 streams from accepted
 * clients, or text lines from the mixer connection. Each pass of run() first acts on timers
 * (reopening closed sources, giving up slow connects, noting silence), then polls the wake
 * eventfd, every open source socket and every client socket, then hands each ready socket to the
 * reader for its kind of source. After the constructor starts the thread, sources and clients are
 * touched only by that thread until the destructor sets stop_, writes the eventfd so poll returns,
 * and joins it. used_ and ignored_ are atomics so other threads can read them.
 */
#include "tally/tallyreceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "link/looptime.h"

namespace kdx {

using Clock = LoopClock;

namespace {

// A TSL 5.0 sender that opens more connections than this is refused the rest.
constexpr std::size_t kMaxClients = 8;
// Report keys.
constexpr int kKeyDamaged = 1;
// Each key is rate-limited on its own within a source, so a flood of one fault does not hide the
// first report of another kind.
constexpr int kKeyUnknown = 2;
constexpr int kKeyRefused = 3;
constexpr int kKeyOpen = 4;
constexpr int kKeyClients = 5;
constexpr int kKeyOverlong = 6;
constexpr int kKeyClosed = 7;

// Gives the address without its port; for a family other than IPv4 or IPv6 the text stays "?".
std::string peerText(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN] = "?";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
    }
    return text;
}

// The IPv4 address of a peer, also when it came to an IPv6 socket as
// ::ffff:a.b.c.d; false for a true IPv6 peer.
bool v4Of(const sockaddr_storage& a, in_addr& out) {
    if (a.ss_family == AF_INET) {
        out = reinterpret_cast<const sockaddr_in*>(&a)->sin_addr;
        return true;
    }
    if (a.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr;
    if (!IN6_IS_ADDR_V4MAPPED(&v6)) return false;
    std::memcpy(&out, v6.s6_addr + 12, sizeof out);
    return true;
}

}  // namespace

struct TallyReceiver::Client {
    int fd = -1;
    std::string peer;
    // Each TSL 5.0 connection keeps its own unstuffing state, since a packet may be split across
    // reads.
    Tsl5Unstuffer unstuffer;
};

struct TallyReceiver::Source {
    TallySource config;
    std::string label;  // "tally tsl3 udp 0.0.0.0:8900"
    int fd = -1;
    bool connecting = false;
    bool everConnected = false;
    // Set once "cannot connect" has been printed, so a mixer that stays unreachable is reported
    // once until a connection succeeds again.
    bool downShown = false;
    Clock::time_point connectStarted;
    Clock::time_point nextAttempt;
    std::vector<std::unique_ptr<Client>> clients;
    LineSplitter lines;
    // Last value of lines.dropped() that was reported; a change means new overlong lines were
    // thrown away.
    std::size_t overlongSeen = 0;
    bool everHeard = false;
    bool silentShown = false;
    Clock::time_point lastHeard;
    // When each report key last printed for this source, for reportOnce.
    std::map<int, Clock::time_point> reported;
};

TallyReceiver::TallyReceiver(TallyState& state, const TallyFile& file, TallyTiming timing)
    : state_(state), timing_(timing), from_(file.from), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    const Clock::time_point now = Clock::now();
    for (const TallySource& config : file.sources) {
        auto s = std::make_unique<Source>();
        s->config = config;
        s->label = "tally " + sourceName(config);
        // Due now, so the first pass of run() opens every source.
        s->nextAttempt = now;
        sources_.push_back(std::move(s));
    }
    // Started last, after sources_ is filled, so the loop never sees a partly built list.
    loop_ = std::thread([this] { run(); });
}

TallyReceiver::~TallyReceiver() {
    stop_ = true;
    const std::uint64_t one = 1;
    // Wakes the poll in run() so it sees stop_ without waiting out its timeout.
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    loop_.join();
    for (auto& s : sources_) {
        for (auto& c : s->clients) ::close(c->fd);
        if (s->fd >= 0) ::close(s->fd);
    }
    if (wake_ >= 0) ::close(wake_);
}

bool TallyReceiver::allowed(const sockaddr_storage& peer) const {
    // An empty from list lets any sender in.
    if (from_.empty()) return true;
    in_addr peer4{};
    const bool isV4 = v4Of(peer, peer4);
    for (const sockaddr_storage& a : from_) {
        in_addr want4{};
        if (v4Of(a, want4)) {
            if (isV4 && want4.s_addr == peer4.s_addr) return true;
        } else if (!isV4 && a.ss_family == AF_INET6 && peer.ss_family == AF_INET6 &&
                   std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr,
                               &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, sizeof(in6_addr)) == 0) {
            return true;
        }
    }
    return false;
}

void TallyReceiver::reportOnce(Source& s, int key, const std::string& text) {
    const Clock::time_point now = Clock::now();
    const auto at = s.reported.find(key);
    // With errorRepeatMs 60000, a fault of the same key 10 s after the last print is dropped; one
    // 60 s or more later prints again.
    if (at != s.reported.end() && msSince(at->second, now) < timing_.errorRepeatMs) return;
    s.reported[key] = now;
    std::fprintf(stderr, "kdx: %s: %s\n", s.label.c_str(), text.c_str());
}

void TallyReceiver::ignore(Source& s, int key, const std::string& text) {
    ++ignored_;
    reportOnce(s, key, text);
}

void TallyReceiver::heard(Source& s) {
    ++used_;
    // "tally again" is printed only when the silence had been reported, pairing each "no tally"
    // line with one recovery line.
    if (s.silentShown) std::fprintf(stderr, "kdx: %s: tally again\n", s.label.c_str());
    s.everHeard = true;
    s.silentShown = false;
    s.lastHeard = Clock::now();
}

void TallyReceiver::open(Source& s) {
    const TallySource& c = s.config;
    const Clock::time_point now = Clock::now();
    // Set before anything can fail, so every failure below is retried after retryMs.
    s.nextAttempt = now + std::chrono::milliseconds(timing_.retryMs);
    const int fd = ::socket(c.address.ss_family, (c.tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportOnce(s, kKeyOpen, std::string("cannot open a socket (") + std::strerror(errno) + ")");
        return;
    }
    const auto* address = reinterpret_cast<const sockaddr*>(&c.address);
    if (!c.listen) {
        const int rc = ::connect(fd, address, c.addressLength);
        // A non-blocking connect usually returns EINPROGRESS; run() then polls for POLLOUT and
        // gives up after connectMs.
        if (rc == 0 || errno == EINPROGRESS) {
            s.fd = fd;
            s.connecting = rc != 0;
            s.connectStarted = now;
            if (rc == 0) connected(s);
            return;
        }
        // errno is saved before close, which may change it.
        const int error = errno;
        ::close(fd);
        closeSource(s, std::strerror(error));
        return;
    }
    // A restarted panel may listen again at once; on a datagram socket the
    // option would let a second listener share the port, so only for TCP.
    const int on = 1;
    if (c.tcp) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A listen backlog of 4; datagram sources only bind.
    if (::bind(fd, address, c.addressLength) != 0 || (c.tcp && ::listen(fd, 4) != 0)) {
        const int error = errno;
        ::close(fd);
        reportOnce(s, kKeyOpen,
                   std::string("cannot listen (") + std::strerror(error) + "); trying again every " +
                       seconds(timing_.retryMs) + " s");
        return;
    }
    s.fd = fd;
}

void TallyReceiver::connected(Source& s) {
    s.connecting = false;
    static const char kSubscribe[] = "SUBSCRIBE TALLY\r\n";
    // The subscription goes out before anything is read; a short or failed send drops the
    // connection and it is retried after retryMs.
    const ssize_t n = ::send(s.fd, kSubscribe, sizeof kSubscribe - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof kSubscribe - 1)) {
        closeSource(s, n < 0 ? std::strerror(errno) : "short write");
        return;
    }
    std::fprintf(stderr, "kdx: %s: connected%s\n", s.label.c_str(), s.everConnected ? " again" : "");
    s.everConnected = true;
    s.downShown = false;
    // A fresh splitter, so a partial line left from the last connection is not joined to the first
    // one of this.
    s.lines = LineSplitter();
}

// The mixer's connection failed or went: the tally keeps its last state
// until the mixer says otherwise.
void TallyReceiver::closeSource(Source& s, const std::string& why) {
    // Up means connected, not still connecting; this picks "connection lost" over "cannot
    // connect".
    const bool wasUp = s.fd >= 0 && !s.connecting;
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.connecting = false;
    // Both after a loss and after a failed attempt, the next try is one retryMs from now.
    s.nextAttempt = Clock::now() + std::chrono::milliseconds(timing_.retryMs);
    const std::string again = "trying again every " + seconds(timing_.retryMs) + " s; the tally keeps its last state";
    if (wasUp) {
        std::fprintf(stderr, "kdx: %s: connection lost (%s); %s\n", s.label.c_str(), why.c_str(), again.c_str());
    } else if (!s.downShown) {
        std::fprintf(stderr, "kdx: %s: cannot connect (%s); %s\n", s.label.c_str(), why.c_str(), again.c_str());
    }
    s.downShown = true;
}

void TallyReceiver::readDatagrams(Source& s) {
    // One byte more than the longest TSL packet, and with MSG_TRUNC recvfrom gives a datagram's
    // full size even when cut, so anything longer is seen as too long rather than parsed in part.
    std::uint8_t buf[kTsl5Longest + 1];
    std::vector<TallyReport> reports;
    // At most 64 datagrams per wake, so a busy sender cannot keep the loop from the other sockets
    // and the timers.
    for (int round = 0; round < 64; ++round) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const ssize_t n =
            ::recvfrom(s.fd, buf, sizeof buf, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&peer), &length);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A datagram socket stays open after a read error; it is simply polled again.
            return;  // EAGAIN, or an error a datagram socket gets over
        }
        if (!allowed(peer)) {
            ignore(s, kKeyRefused, "ignoring datagrams from " + peerText(peer) + " (not named by from)");
            continue;
        }
        const std::size_t size = static_cast<std::size_t>(n);  // the whole size, also when cut
        reports.clear();
        TallyFault fault = TallyFault::Length;
        // Too long a datagram keeps fault Length and is reported as damaged without being parsed.
        if (size <= kTsl5Longest) {
            if (s.config.protocol == TallyProtocol::Tsl3) {
                TallyReport r;
                fault = parseTsl3(buf, size, r);
                if (fault == TallyFault::Ok) reports.push_back(r);
            } else {
                fault = parseTsl5(buf, size, reports);
            }
        }
        if (fault != TallyFault::Ok) {
            ignore(s, kKeyDamaged,
                   "ignoring a damaged message from " + peerText(peer) + " (" + tallyFaultText(fault) + ", " +
                       std::to_string(size) + " bytes)");
            continue;
        }
        // A well formed message counts as heard even when its addresses name no camera.
        heard(s);
        for (const TallyReport& r : reports)
            if (!state_.applyTsl(r))
                ignore(s, kKeyUnknown, "address " + std::to_string(r.address) + " names no camera in the tally file");
    }
}

void TallyReceiver::acceptClients(Source& s) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(s.fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Returns on EAGAIN once the backlog is empty, and on any other accept error until the
        // next poll.
        if (fd < 0) return;
        if (!allowed(peer)) {
            ::close(fd);
            ignore(s, kKeyRefused, "refusing a connection from " + peerText(peer) + " (not named by from)");
            continue;
        }
        // With kMaxClients 8, a ninth open connection from permitted senders is closed at once;
        // room returns when a client's connection ends.
        if (s.clients.size() >= kMaxClients) {
            ::close(fd);
            ignore(s, kKeyClients, "refusing a connection from " + peerText(peer) + " (too many)");
            continue;
        }
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->peer = peerText(peer);
        s.clients.push_back(std::move(c));
    }
}

// False when the connection is over.
bool TallyReceiver::readStream(Source& s, Client& c) {
    // Up to 32 reads of this buffer per wake; an EINTR retry uses up a round too.
    std::uint8_t buf[16384];
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<TallyReport> reports;
    for (int round = 0; round < 32; ++round) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            const std::string why = n == 0 ? "closed by the sender" : std::strerror(errno);
            // For the mixer the connection is the source itself, so its loss closes the source and
            // schedules a reconnect.
            if (s.config.protocol == TallyProtocol::Mixer) {
                closeSource(s, why);
            } else {
                // Senders that connect for each message would fill the log.
                reportOnce(s, kKeyClosed,
                           "connection from " + c.peer + " lost (" + why + "); the tally keeps its last state");
            }
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(n);
        if (s.config.protocol == TallyProtocol::Mixer) {
            std::vector<std::string> lines;
            s.lines.feed(buf, size, lines);
            // Each new overlong line is counted as ignored; printing is still rate-limited by
            // kKeyOverlong.
            if (s.lines.dropped() != s.overlongSeen) {
                s.overlongSeen = s.lines.dropped();
                ignore(s, kKeyOverlong, "ignoring a line longer than " + std::to_string(kMixerLongestLine) + " bytes");
            }
            for (const std::string& line : lines) {
                reports.clear();
                // Lines that are not tally lines are skipped without counting them as ignored.
                if (parseMixerLine(line, reports) != TallyFault::Ok) continue;  // other answers of the mixer
                heard(s);
                state_.applyInputs(reports);
            }
            continue;
        }
        packets.clear();
        // The unstuffer returns only whole packets; a packet split over reads finishes on a later
        // recv.
        c.unstuffer.feed(buf, size, packets);
        for (const auto& p : packets) {
            reports.clear();
            const TallyFault fault = parseTsl5(p.data(), p.size(), reports);
            if (fault != TallyFault::Ok) {
                ignore(s, kKeyDamaged,
                       "ignoring a damaged message from " + c.peer + " (" + tallyFaultText(fault) + ")");
                continue;
            }
            heard(s);
            for (const TallyReport& r : reports)
                if (!state_.applyTsl(r))
                    ignore(s, kKeyUnknown, "index " + std::to_string(r.address) + " names no camera in the tally file");
        }
    }
    return true;
}

int TallyReceiver::pollTimeoutMs() const {
    const Clock::time_point now = Clock::now();
    long wait = 1000;
    const auto until = [&](Clock::time_point t) {
        // Rounded up, so poll does not wake a millisecond early and spin; e.g. 1.2 ms left gives 2
        // ms, and a time already past gives 0.
        const long left = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
        wait = std::min(wait, std::max(0L, left));
    };
    for (const auto& p : sources_) {
        if (p->fd < 0) until(p->nextAttempt);
        if (p->connecting) until(p->connectStarted + std::chrono::milliseconds(timing_.connectMs));
        // Waits at most 1000 ms, or until the nearest retry, connect deadline or silence deadline
        // of any source.
        if (p->everHeard && !p->silentShown) until(p->lastHeard + std::chrono::milliseconds(timing_.silenceMs));
    }
    return static_cast<int>(wait);
}

void TallyReceiver::run() {
    struct Owner {
        Source* source;
        Client* client;  // nullptr: the source's own socket
    };
    std::vector<pollfd> fds;
    std::vector<Owner> owners;
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        for (auto& p : sources_) {
            Source& s = *p;
            // Timers are checked before polling, so a source closed in the last pass reopens once
            // its retryMs has passed.
            if (s.fd < 0 && now >= s.nextAttempt) open(s);
            if (s.connecting && msSince(s.connectStarted, now) >= timing_.connectMs)
                closeSource(s, "no answer to the connection");
            // Silence is reported once per stretch, and only for a source that has been heard
            // before.
            if (s.everHeard && !s.silentShown && msSince(s.lastHeard, now) >= timing_.silenceMs) {
                std::fprintf(stderr, "kdx: %s: no tally for %s s; the tally keeps its last state\n", s.label.c_str(),
                             seconds(timing_.silenceMs).c_str());
                s.silentShown = true;
            }
        }
        fds.clear();
        owners.clear();
        // Entry 0 is always the wake eventfd with no owner, which is why dispatch starts at index
        // 1.
        fds.push_back({wake_, POLLIN, 0});
        owners.push_back({nullptr, nullptr});
        for (auto& p : sources_) {
            if (p->fd < 0) continue;
            // A pending connect is polled for writability, which is how a non-blocking connect
            // reports that it finished.
            fds.push_back({p->fd, static_cast<short>(p->connecting ? POLLOUT : POLLIN), 0});
            owners.push_back({p.get(), nullptr});
            for (auto& c : p->clients) {
                fds.push_back({c->fd, POLLIN, 0});
                owners.push_back({p.get(), c.get()});
            }
        }
        const int rc = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        if (rc < 0 && errno != EINTR) {
            std::perror("kdx: tally: poll");
            // A poll error other than EINTR is printed and the loop pauses 100 ms so it does not
            // spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Source& s = *owners[i].source;
            Client* c = owners[i].client;
            if (c != nullptr) {
                if (!readStream(s, *c)) {
                    ::close(c->fd);
                    // A finished client is only marked here and erased after dispatch, so the
                    // Client pointers in owners stay valid for the rest of this pass.
                    c->fd = -1;
                }
                continue;
            }
            // Skips an entry whose source was closed or reopened on another descriptor earlier in
            // this pass.
            if (s.fd != fds[i].fd) continue;
            if (s.connecting) {
                int error = 0;
                socklen_t size = sizeof error;
                // SO_ERROR carries the result of the non-blocking connect; a getsockopt failure is
                // treated as that error.
                if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
                if (error != 0) {
                    closeSource(s, std::strerror(error));
                } else if ((fds[i].revents & POLLOUT) != 0) {
                    connected(s);
                }
            } else if (!s.config.listen) {
                // The mixer's line state lives on the Source, so a throwaway Client carrying the
                // descriptor and a name is enough; its result is not needed because a lost mixer
                // connection was already closed by closeSource.
                Client self;
                self.peer = s.config.host;
                self.fd = s.fd;
                readStream(s, self);
            } else if (s.config.tcp) {
                acceptClients(s);
            } else {
                readDatagrams(s);
            }
        }
        // Drops clients marked closed, which frees their slots for new connections.
        for (auto& p : sources_)
            p->clients.erase(std::remove_if(p->clients.begin(), p->clients.end(),
                                            [](const std::unique_ptr<Client>& c) { return c->fd < 0; }),
                             p->clients.end());
    }
}

}  // namespace kdx
