#include "link/netcameras.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "link/viscaip.h"
#include "visca/packetsink.h"

namespace kdx {

using Clock = std::chrono::steady_clock;

namespace {

// A reply longer than this without a terminator is noise, not a packet.
constexpr std::size_t kLongestReply = 64;
// Report keys beside the VISCA error codes (which are below 0x100).
constexpr int kKeyControl = 0x100;
constexpr int kKeySend = 0x1000;
constexpr int kKeySocket = 0x3000;
constexpr int kKeyLost = 0x4000;

// "5", "0.3": a time in seconds as the reports show it.
std::string seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

long msSince(Clock::time_point then, Clock::time_point now) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

// getaddrinfo's first address for host and port; an empty string, or why not.
std::string lookUp(const std::string& host, int port, int flags, sockaddr_storage& address, socklen_t& length) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV | flags;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0 || found == nullptr) return rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    length = found->ai_addrlen;
    freeaddrinfo(found);
    return std::string();
}

}  // namespace

std::string resolveName(const std::string& host, int port, sockaddr_storage& address, socklen_t& length) {
    return lookUp(host, port, 0, address, length);
}

// The eventfd that wakes the loop. Resolver threads may outlive the cameras,
// so it is shared and closed only when the last of them lets go.
struct NetworkCameras::Waker {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~Waker() {
        if (fd >= 0) ::close(fd);
    }
    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
};

namespace {
struct ResolveBox {
    std::mutex mutex;
    bool done = false;
    std::string error;
    sockaddr_storage address{};
    socklen_t length = 0;
};
}  // namespace

struct NetworkCameras::Endpoint {
    CameraEntry entry;
    std::string label;
    // Under the mutex.
    enum class Route { Resolving, Line, Network } route = Route::Resolving;
    std::deque<std::vector<std::uint8_t>> queue;
    std::size_t queuedBytes = 0;
    std::size_t dropped = 0;
    bool up = false;        // tcp: connected; packets meanwhile are dropped
    bool needPush = false;  // packets were lost: the camera needs its full state
    bool dropping = false;  // a full queue was reported
    // The loop's own.
    std::shared_ptr<ResolveBox> resolving;
    Clock::time_point resolveDeadline;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    bool onLine = false;  // the name did not resolve: nothing more to do
    int fd = -1;
    bool connecting = false;
    bool everConnected = false;
    bool downReported = false;
    bool lossShown = false;  // the last lost connection was reported
    Clock::time_point connectStarted;
    Clock::time_point nextAttempt;
    std::vector<std::uint8_t> out;  // the packet being written, framed
    std::size_t outAt = 0;
    bool needReset = true;
    std::uint32_t sequence = 0;
    bool awaiting = false;  // a packet went out and no reply came since
    Clock::time_point sentUnanswered;
    bool silent = false;
    bool everAnswered = false;
    std::map<int, Clock::time_point> reported;
    std::vector<std::uint8_t> rx;  // a tcp reply not yet complete

    bool tcp() const { return entry.transport == Transport::Tcp; }
    bool framed() const { return entry.transport == Transport::ViscaIp; }
};

NetworkCameras::NetworkCameras(PacketSink& line, const std::vector<CameraEntry>& cameras, NetTiming timing,
                               Resolver resolver)
    : line_(line), timing_(timing), resolver_(std::move(resolver)), waker_(std::make_shared<Waker>()) {
    const Clock::time_point now = Clock::now();
    for (const CameraEntry& c : cameras) {
        if (c.id < 1 || c.id > 7 || c.transport == Transport::Line || find(c.id) != nullptr) continue;
        auto e = std::make_unique<Endpoint>();
        e->entry = c;
        const bool v6 = c.host.find(':') != std::string::npos;
        e->label = "camera " + std::to_string(c.id) + " (" + transportName(c.transport) + " " +
                   (v6 ? "[" + c.host + "]" : c.host) + ":" + std::to_string(c.port) + ")";
        e->nextAttempt = now;
        // Address literals need no resolver; names go to a worker thread so
        // that a slow name server holds up nothing.
        if (lookUp(c.host, c.port, AI_NUMERICHOST, e->address, e->addressLength).empty()) {
            e->route = Endpoint::Route::Network;
        } else {
            e->resolving = std::make_shared<ResolveBox>();
            e->resolveDeadline = now + std::chrono::milliseconds(timing_.resolveMs);
            std::thread([box = e->resolving, waker = waker_, resolve = resolver_, host = c.host, port = c.port] {
                sockaddr_storage address{};
                socklen_t length = 0;
                std::string error = resolve ? resolve(host, port, address, length) : std::string("no resolver");
                {
                    std::lock_guard<std::mutex> guard(box->mutex);
                    box->done = true;
                    box->error = error;
                    box->address = address;
                    box->length = length;
                }
                waker->poke();
            }).detach();
        }
        endpoints_.push_back(std::move(e));
    }
    loop_ = std::thread([this] { run(); });
}

std::unique_ptr<NetworkCameras> NetworkCameras::fromFile(const std::string& path, bool mustExist, PacketSink& line) {
    const CamerasFile file = readCamerasFile(path, mustExist);
    for (const std::string& error : file.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (file.cameras.empty()) return nullptr;
    return std::make_unique<NetworkCameras>(line, file.cameras);
}

NetworkCameras::~NetworkCameras() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    waker_->poke();
    loop_.join();
    for (auto& e : endpoints_)
        if (e->fd >= 0) ::close(e->fd);
}

NetworkCameras::Endpoint* NetworkCameras::find(int id) const {
    for (const auto& e : endpoints_)
        if (e->entry.id == id) return e.get();
    return nullptr;
}

void NetworkCameras::setCameraBack(std::function<void(int)> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    cameraBack_ = std::move(callback);
}

std::size_t NetworkCameras::dropped(int id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const Endpoint* e = find(id);
    return e != nullptr ? e->dropped : 0;
}

bool NetworkCameras::send(int id, const std::uint8_t* data, std::size_t length) {
    Endpoint* e = find(id);  // the list never changes after construction
    if (e == nullptr) return false;
    std::lock_guard<std::mutex> guard(mutex_);
    if (e->route == Endpoint::Route::Line) return false;
    if (length == 0) return true;
    // A connection that is down drops packets whole, as the line does; the
    // full state follows when it is back.
    if (e->route == Endpoint::Route::Network && e->tcp() && !e->up) {
        ++e->dropped;
        e->needPush = true;
        return true;
    }
    if (e->queuedBytes + length > kQueueLimit) {
        ++e->dropped;
        e->needPush = true;
        if (!e->dropping) {
            e->dropping = true;
            std::fprintf(stderr, "kdx: %s is not taking packets; dropping whole packets\n", e->label.c_str());
        }
        return true;
    }
    e->queue.emplace_back(data, data + length);
    e->queuedBytes += length;
    wake();
    return true;
}

void NetworkCameras::wake() {
    if (wakePending_) return;
    wakePending_ = true;
    waker_->poke();
}

bool NetworkCameras::reportOnce(Endpoint& e, int key, const std::string& text) {
    const Clock::time_point now = Clock::now();
    const auto at = e.reported.find(key);
    if (at != e.reported.end() && msSince(at->second, now) < timing_.errorRepeatMs) return false;
    e.reported[key] = now;
    std::fprintf(stderr, "kdx: %s: %s\n", e.label.c_str(), text.c_str());
    return true;
}

void NetworkCameras::pushState(Endpoint& e) {
    std::function<void(int)> callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        callback = cameraBack_;
    }
    if (callback) callback(e.entry.id);
}

void NetworkCameras::resolveDone(Endpoint& e) {
    bool done = false;
    std::string error;
    {
        std::lock_guard<std::mutex> guard(e.resolving->mutex);
        done = e.resolving->done;
        error = e.resolving->error;
        if (done && error.empty()) {
            e.address = e.resolving->address;
            e.addressLength = e.resolving->length;
        }
    }
    const bool late = !done && Clock::now() >= e.resolveDeadline;
    if (!done && !late) return;
    e.resolving.reset();  // a late answer is not looked at
    std::lock_guard<std::mutex> guard(mutex_);
    if (done && error.empty()) {
        e.route = Endpoint::Route::Network;
        return;
    }
    const std::string why =
        late ? "does not resolve within " + seconds(timing_.resolveMs) + " s" : "does not resolve (" + error + ")";
    std::fprintf(stderr, "kdx: cameras %s: %s %s; camera %d stays on the line\n", e.entry.origin.c_str(),
                 e.entry.host.c_str(), why.c_str(), e.entry.id);
    // What waited for the name goes to the line, ahead of anything newer:
    // send() sees the new route only once these are handed over.
    e.route = Endpoint::Route::Line;
    e.onLine = true;
    for (const auto& p : e.queue) line_.send(p.data(), p.size());
    e.queue.clear();
    e.queuedBytes = 0;
}

void NetworkCameras::openSocket(Endpoint& e) {
    const Clock::time_point now = Clock::now();
    const int fd =
        ::socket(e.address.ss_family, (e.tcp() ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportOnce(e, kKeySocket + errno, std::string("cannot open a socket (") + std::strerror(errno) + ")");
        e.nextAttempt = now + std::chrono::milliseconds(timing_.retryMs);
        return;
    }
    // A connected datagram socket also reads only the camera's own address
    // and port: the kernel drops datagrams from anyone else.
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.addressLength);
    if (rc == 0 || (e.tcp() && errno == EINPROGRESS)) {
        e.fd = fd;
        if (!e.tcp()) {
            std::lock_guard<std::mutex> guard(mutex_);
            e.up = true;
        } else if (rc == 0) {
            connected(e);
        } else {
            e.connecting = true;
            e.connectStarted = now;
        }
        return;
    }
    const int error = errno;
    ::close(fd);
    e.nextAttempt = now + std::chrono::milliseconds(timing_.retryMs);
    if (e.tcp()) {
        e.fd = -1;
        closeSocket(e, std::strerror(error));
    } else {
        reportOnce(e, kKeySocket + error, std::string("cannot reach it (") + std::strerror(error) + ")");
    }
}

void NetworkCameras::connected(Endpoint& e) {
    e.connecting = false;
    bool push = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        e.up = true;
        push = e.needPush;
        e.needPush = false;
    }
    // A camera that keeps dropping its connection is reported once a minute,
    // its return with it.
    if (!e.everConnected || e.lossShown)
        std::fprintf(stderr, "kdx: %s: connected%s%s\n", e.label.c_str(), e.everConnected ? " again" : "",
                     push ? "; sending its state" : "");
    e.everConnected = true;
    e.lossShown = false;
    e.downReported = false;
    e.awaiting = false;
    if (push) pushState(e);
}

// A tcp connection that failed or was lost; tries again after a pause.
void NetworkCameras::closeSocket(Endpoint& e, const std::string& why) {
    const bool wasUp = e.fd >= 0 && !e.connecting;
    if (e.fd >= 0) ::close(e.fd);
    e.fd = -1;
    e.connecting = false;
    e.out.clear();
    e.outAt = 0;
    e.rx.clear();
    e.awaiting = false;
    e.nextAttempt = Clock::now() + std::chrono::milliseconds(timing_.retryMs);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        e.up = false;
        e.needPush = true;
        // Stale by the time the connection is back; the full state replaces it.
        e.dropped += e.queue.size();
        e.queue.clear();
        e.queuedBytes = 0;
        e.dropping = false;
    }
    if (wasUp) {
        e.lossShown = reportOnce(e, kKeyLost, "connection lost (" + why + "); trying again every second");
    } else if (!e.downReported) {
        std::fprintf(stderr, "kdx: %s: cannot connect (%s); trying again every second\n", e.label.c_str(), why.c_str());
    }
    e.downReported = true;
}

void NetworkCameras::writeQueued(Endpoint& e) {
    if (e.fd < 0 || e.connecting) return;
    for (;;) {
        if (e.out.empty()) {
            std::vector<std::uint8_t> packet;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                if (e.queue.empty()) {
                    e.dropping = false;
                    return;
                }
                packet = std::move(e.queue.front());
                e.queue.pop_front();
                e.queuedBytes -= packet.size();
            }
            // Each camera is its own endpoint: it answers to address 1.
            packet[0] = 0x81;
            if (e.framed()) {
                if (e.needReset) {
                    const std::vector<std::uint8_t> reset = viscaip::reset(0);
                    [[maybe_unused]] const ssize_t n = ::send(e.fd, reset.data(), reset.size(), MSG_NOSIGNAL);
                    e.needReset = false;
                    e.sequence = 0;
                }
                const bool inquiry = packet.size() > 1 && packet[1] == 0x09;
                const std::uint32_t seq = e.entry.seqZero ? 0 : ++e.sequence;
                e.out =
                    viscaip::frame(inquiry ? viscaip::kInquiry : viscaip::kCommand, seq, packet.data(), packet.size());
            } else {
                e.out = std::move(packet);
            }
            e.outAt = 0;
        }
        if (!writeOne(e)) return;  // no room: the loop waits for it
        if (e.fd < 0) return;      // the connection went
    }
}

bool NetworkCameras::writeOne(Endpoint& e) {
    while (e.outAt < e.out.size()) {
        const ssize_t n = ::send(e.fd, e.out.data() + e.outAt, e.out.size() - e.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            e.outAt += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        const int error = n < 0 ? errno : EPIPE;
        if (e.tcp()) {
            closeSocket(e, std::strerror(error));
            return true;
        }
        // A datagram camera misses this packet (nothing listening gives
        // "Connection refused" here); the next one is tried as usual.
        reportOnce(e, kKeySend + error, std::string("cannot send (") + std::strerror(error) + ")");
        break;
    }
    e.out.clear();
    e.outAt = 0;
    if (!e.awaiting) {
        e.awaiting = true;
        e.sentUnanswered = Clock::now();
    }
    return true;
}

void NetworkCameras::answered(Endpoint& e) {
    e.awaiting = false;
    bool push = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        push = e.needPush;
        e.needPush = false;
    }
    if (!e.everAnswered || e.silent)
        std::fprintf(stderr, "kdx: %s: answers%s%s\n", e.label.c_str(), e.everAnswered ? " again" : "",
                     push ? "; sending its state" : "");
    e.everAnswered = true;
    if (e.silent) --notAnswering_;
    e.silent = false;
    if (push) pushState(e);
}

void NetworkCameras::onReply(Endpoint& e, const std::uint8_t* packet, std::size_t length) {
    const viscaip::Reply r = viscaip::classify(packet, length);
    if (r.kind == viscaip::ReplyKind::Other) return;
    answered(e);
    if (r.kind == viscaip::ReplyKind::Error)
        reportOnce(e, r.error & 0xFF, std::string("answers ") + viscaip::errorName(r.error));
}

void NetworkCameras::onControlReply(Endpoint& e, const std::vector<std::uint8_t>& payload) {
    answered(e);
    if (payload.size() == 2 && payload[0] == 0x0F) {
        // The camera did not like a sequence number or a message: start the
        // count again before the next packet.
        e.needReset = true;
        reportOnce(e, kKeyControl + payload[1],
                   payload[1] == 0x01 ? "reports a sequence number error; resetting the sequence"
                                      : "reports a message error; resetting the sequence");
    }
}

void NetworkCameras::readReplies(Endpoint& e) {
    std::uint8_t buf[2048];
    for (int round = 0; round < 32 && e.fd >= 0; ++round) {
        const ssize_t n = ::recv(e.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (e.tcp()) {
                closeSocket(e, std::strerror(errno));
                return;
            }
            // Nothing listening there (an ICMP answer): counts as no reply.
            reportOnce(e, kKeySend + errno, std::string("cannot send (") + std::strerror(errno) + ")");
            continue;
        }
        if (n == 0) {
            if (e.tcp()) closeSocket(e, "closed by the camera");
            if (e.tcp()) return;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(n);
        if (e.framed()) {
            const auto frame = viscaip::parse(buf, length);
            if (!frame) continue;
            if (frame->type == viscaip::kReply) {
                onReply(e, frame->payload.data(), frame->payload.size());
            } else if (frame->type == viscaip::kControlReply) {
                onControlReply(e, frame->payload);
            }
            continue;
        }
        // Plain packets: a datagram or the stream may carry several replies.
        std::vector<std::uint8_t>& rx = e.rx;
        if (!e.tcp()) rx.clear();
        for (std::size_t i = 0; i < length; ++i) {
            rx.push_back(buf[i]);
            if (buf[i] == 0xFF) {
                onReply(e, rx.data(), rx.size());
                rx.clear();
            } else if (rx.size() > kLongestReply) {
                rx.clear();
            }
        }
        if (!e.tcp()) rx.clear();
    }
}

void NetworkCameras::checkSilence(Endpoint& e) {
    if (!e.awaiting || msSince(e.sentUnanswered, Clock::now()) < timing_.silenceMs) return;
    e.awaiting = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        e.needPush = true;
    }
    if (!e.silent) {
        std::fprintf(stderr, "kdx: %s: %s (no reply for %s s after a packet)\n", e.label.c_str(),
                     e.everAnswered ? "stopped answering" : "does not answer", seconds(timing_.silenceMs).c_str());
        ++notAnswering_;
    }
    e.silent = true;
    if (e.framed() && e.fd >= 0) {
        // RESET at once, and every time the silence goes on: its answer is
        // how a camera that is back makes itself known.
        const std::vector<std::uint8_t> reset = viscaip::reset(0);
        [[maybe_unused]] const ssize_t n = ::send(e.fd, reset.data(), reset.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        e.needReset = false;
        e.sequence = 0;
        e.awaiting = true;
        e.sentUnanswered = Clock::now();
    }
}

int NetworkCameras::pollTimeoutMs() const {
    const Clock::time_point now = Clock::now();
    long wait = 1000;
    // Rounded up: waking a little early would only spin until the deadline.
    const auto until = [&](Clock::time_point t) {
        const long left = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
        wait = std::min(wait, std::max(0L, left));
    };
    for (const auto& p : endpoints_) {
        const Endpoint& e = *p;
        if (e.resolving) until(e.resolveDeadline);
        if (e.fd < 0 && !e.resolving && !e.onLine) until(e.nextAttempt);
        if (e.connecting) until(e.connectStarted + std::chrono::milliseconds(timing_.connectMs));
        if (e.awaiting) until(e.sentUnanswered + std::chrono::milliseconds(timing_.silenceMs));
    }
    return static_cast<int>(wait);
}

void NetworkCameras::run() {
    std::vector<pollfd> fds;
    std::vector<Endpoint*> owners;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (stop_) return;
        }
        const Clock::time_point now = Clock::now();
        for (const auto& p : endpoints_) {
            Endpoint& e = *p;
            if (e.resolving) resolveDone(e);
            Endpoint::Route route;
            {
                std::lock_guard<std::mutex> guard(mutex_);
                route = e.route;
            }
            if (route != Endpoint::Route::Network) continue;
            if (e.connecting && msSince(e.connectStarted, now) >= timing_.connectMs)
                closeSocket(e, "no answer to the connection");
            if (e.fd < 0 && now >= e.nextAttempt) openSocket(e);
            writeQueued(e);
            checkSilence(e);
        }
        fds.clear();
        owners.clear();
        fds.push_back({waker_->fd, POLLIN, 0});
        owners.push_back(nullptr);
        for (const auto& p : endpoints_) {
            if (p->fd < 0) continue;
            const bool wantOut = p->connecting || !p->out.empty();
            fds.push_back({p->fd, static_cast<short>(POLLIN | (wantOut ? POLLOUT : 0)), 0});
            owners.push_back(p.get());
        }
        const int rc = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        ++wakeups_;
        if (rc < 0 && errno != EINTR) {
            std::perror("kdx: network cameras: poll");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (fds[0].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(waker_->fd, &count, sizeof count);
            std::lock_guard<std::mutex> guard(mutex_);
            wakePending_ = false;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            Endpoint& e = *owners[i];
            if (fds[i].revents == 0 || e.fd != fds[i].fd) continue;
            if (e.connecting) {
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(e.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
                if (error == 0 && (fds[i].revents & POLLOUT) != 0) {
                    connected(e);
                } else if (error != 0) {
                    closeSocket(e, std::strerror(error));
                }
                continue;
            }
            if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) readReplies(e);
        }
    }
}

}  // namespace kdx
