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
#include <optional>

#include "link/commandkey.h"
#include "link/looptime.h"
#include "link/viscaip.h"

namespace kdx {

using Clock = LoopClock;

namespace {

// The harmless inquiry that asks a camera whether it is there.
constexpr std::uint8_t kPowerInquiry[] = {0x81, 0x09, 0x04, 0x00, 0xFF};
// Report keys beside the VISCA error codes (which are below 0x100).
constexpr int kKeyControl = 0x100;
constexpr int kKeySend = 0x1000;
constexpr int kKeySocket = 0x3000;
constexpr int kKeyLost = 0x4000;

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

struct NetworkCameras::Waiting {
    std::vector<std::uint8_t> packet;
    CommandKey key;
};

struct NetworkCameras::Endpoint {
    CameraEntry entry;
    std::string label;
    // Under the mutex.
    std::deque<Waiting> queue;
    std::size_t queuedBytes = 0;
    std::size_t dropped = 0;
    bool dropping = false;  // a full queue was reported
    bool answering = true;
    // The loop's own.
    bool resolved = false;
    std::shared_ptr<ResolveBox> resolving;
    Clock::time_point resolveDeadline;
    Clock::time_point nextLookUp;
    int lookUpWaitMs = 0;
    bool nameReported = false;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    int fd = -1;
    bool connecting = false;
    bool everConnected = false;
    bool downReported = false;
    bool lossShown = false;  // the last lost connection was reported
    Clock::time_point connectStarted;
    Clock::time_point nextAttempt;
    // The packet sent and not yet answered; a probe has no packet of its own.
    struct Flight {
        std::vector<std::uint8_t> wire;
        Waiting what;
        bool probe = false;
        std::uint32_t sequence = 0;
        Clock::time_point sentAt;
        int resends = 0;
    };
    std::optional<Flight> flight;
    std::vector<std::uint8_t> out;  // tcp: what the stream has not taken yet
    std::size_t outAt = 0;
    std::map<int, Clock::time_point> executing;  // ACKed sockets, until their completion
    Clock::time_point holdUntil;                 // "command buffer full": wait till then
    int busyWaitMs = 0;
    bool needReset = true;
    std::uint32_t sequence = 0;
    bool suspect = false;  // a packet went unanswered: only probes until it answers
    Clock::time_point nextProbe;
    Clock::time_point lastHeard;  // or the start, before the first reply
    Clock::time_point lastSent;
    bool everHeard = false;
    std::optional<Clock::time_point> unansweredSince;
    bool silent = false;
    bool pushWanted = false;
    std::optional<Clock::time_point> lastPush;
    std::map<int, Clock::time_point> reported;
    std::vector<std::uint8_t> rx;  // a tcp reply not yet complete

    bool tcp() const { return entry.transport == Transport::Tcp; }
    bool framed() const { return entry.transport == Transport::ViscaIp; }
    bool up() const { return resolved && fd >= 0 && !connecting; }
    viscaip::Framing framing() const {
        return framed() ? viscaip::Framing::ViscaIp : tcp() ? viscaip::Framing::Stream : viscaip::Framing::Datagram;
    }
};

NetworkCameras::NetworkCameras(const std::vector<CameraEntry>& cameras, NetTiming timing, Resolver resolver)
    : timing_(timing), resolver_(std::move(resolver)), waker_(std::make_shared<Waker>()) {
    const Clock::time_point now = Clock::now();
    for (const CameraEntry& c : cameras) {
        if (c.id < 1 || c.id > 7 || c.transport == Transport::Line || find(c.id) != nullptr) continue;
        auto e = std::make_unique<Endpoint>();
        e->entry = c;
        const bool v6 = c.host.find(':') != std::string::npos;
        e->label = "camera " + std::to_string(c.id) + " (" + transportName(c.transport) + " " +
                   (v6 ? "[" + c.host + "]" : c.host) + ":" + std::to_string(c.port) + ")";
        e->nextAttempt = now;
        e->nextLookUp = now;
        e->lastHeard = now;
        e->lastSent = now;
        e->holdUntil = now;
        // Address literals need no resolver; names go to worker threads so
        // that a slow name server holds up nothing.
        e->resolved = lookUp(c.host, c.port, AI_NUMERICHOST, e->address, e->addressLength).empty();
        endpoints_.push_back(std::move(e));
    }
    loop_ = std::thread([this] { run(); });
}

std::unique_ptr<NetworkCameras> NetworkCameras::fromFile(const std::string& path, bool mustExist, Resolver resolver) {
    const CamerasFile file = readCamerasFile(path, mustExist);
    for (const std::string& error : file.errors) std::fprintf(stderr, "%s\n", error.c_str());
    if (file.cameras.empty()) return nullptr;
    return std::make_unique<NetworkCameras>(file.cameras, NetTiming(), std::move(resolver));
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

void NetworkCameras::setAnsweringChanged(std::function<void(int)> callback) {
    std::lock_guard<std::mutex> guard(mutex_);
    answeringChanged_ = std::move(callback);
}

bool NetworkCameras::answering(int id) const {
    const Endpoint* e = find(id);
    std::lock_guard<std::mutex> guard(mutex_);
    return e == nullptr || e->answering;
}

int NetworkCameras::notAnswering() const {
    std::lock_guard<std::mutex> guard(mutex_);
    int n = 0;
    for (const auto& e : endpoints_) n += e->answering ? 0 : 1;
    return n;
}

std::vector<int> NetworkCameras::ids() const {
    std::vector<int> out;
    for (const auto& e : endpoints_) out.push_back(e->entry.id);
    return out;
}

std::size_t NetworkCameras::dropped(int id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const Endpoint* e = find(id);
    return e != nullptr ? e->dropped : 0;
}

std::size_t NetworkCameras::waiting(int id) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const Endpoint* e = find(id);
    return e != nullptr ? e->queue.size() : 0;
}

bool NetworkCameras::send(int id, const std::uint8_t* data, std::size_t length) {
    Endpoint* e = find(id);  // the list never changes after construction
    if (e == nullptr) return false;
    if (length == 0) return true;
    Waiting w{std::vector<std::uint8_t>(data, data + length), commandKey(data, length)};
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto at = e->queue.begin(); at != e->queue.end(); ++at) {
        if (!at->key.sameCommand(w.key)) continue;
        // The newer value takes the waiting one's place, keeping the order
        // in which settings were first changed; but a value never overtakes
        // a mode or switch that waits behind it (exposure manual before the
        // shutter): then it goes to the end, after the mode.
        const bool modeBehind =
            std::any_of(std::next(at), e->queue.end(), [](const Waiting& later) { return later.key.fixed; });
        e->queuedBytes = e->queuedBytes - at->packet.size() + length;
        if (modeBehind) {
            e->queue.erase(at);
            e->queue.push_back(std::move(w));
        } else {
            *at = std::move(w);
        }
        wake();
        return true;
    }
    if (e->queuedBytes + length > kQueueLimit) {
        ++e->dropped;
        if (!e->dropping) {
            e->dropping = true;
            std::fprintf(stderr, "kdx: %s is not taking packets; dropping whole packets\n", e->label.c_str());
        }
        return true;
    }
    e->queuedBytes += length;
    e->queue.push_back(std::move(w));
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

void NetworkCameras::setAnswering(Endpoint& e, bool answering) {
    std::function<void(int)> callback;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (e.answering == answering) return;
        e.answering = answering;
        callback = answeringChanged_;
    }
    if (callback) callback(e.entry.id);
}

// Looks the name up on a worker thread, again and again with a growing
// wait until it resolves: at boot the network is often not up yet.
void NetworkCameras::lookUpName(Endpoint& e) {
    const Clock::time_point now = Clock::now();
    if (!e.resolving) {
        if (now < e.nextLookUp) return;
        e.resolving = std::make_shared<ResolveBox>();
        e.resolveDeadline = now + std::chrono::milliseconds(timing_.resolveMs);
        std::thread([box = e.resolving, waker = waker_, resolve = resolver_, host = e.entry.host, port = e.entry.port] {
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
        return;
    }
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
    if (!done && now < e.resolveDeadline) return;
    e.resolving.reset();  // a late answer is not looked at
    if (done && error.empty()) {
        e.resolved = true;
        if (e.nameReported)
            std::fprintf(stderr, "kdx: cameras %s: %s resolves now; sending camera %d its state\n",
                         e.entry.origin.c_str(), e.entry.host.c_str(), e.entry.id);
        // What waited goes out with the full state.
        if (e.nameReported) e.pushWanted = true;
        e.lastHeard = now;  // the silence so far was the name's, not the camera's
        e.unansweredSince.reset();
        return;
    }
    e.lookUpWaitMs =
        e.lookUpWaitMs == 0 ? timing_.resolveRetryMs : std::min(2 * e.lookUpWaitMs, timing_.resolveRetryMaxMs);
    e.nextLookUp = now + std::chrono::milliseconds(e.lookUpWaitMs);
    if (!e.unansweredSince) e.unansweredSince = now;
    if (!e.nameReported) {
        const std::string why =
            done ? "does not resolve (" + error + ")" : "does not resolve within " + seconds(timing_.resolveMs) + " s";
        std::fprintf(stderr,
                     "kdx: cameras %s: %s %s; camera %d waits for it, trying again for as long as the panel runs\n",
                     e.entry.origin.c_str(), e.entry.host.c_str(), why.c_str(), e.entry.id);
        e.nameReported = true;
    }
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
        if (e.tcp() && rc == 0) {
            connected(e);
        } else if (e.tcp()) {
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
    // A new connection is a camera that may have forgotten everything.
    if (e.everConnected) e.pushWanted = true;
    // A camera that keeps dropping its connection is reported once a minute,
    // its return with it.
    if (!e.everConnected || e.lossShown)
        std::fprintf(stderr, "kdx: %s: connected%s%s\n", e.label.c_str(), e.everConnected ? " again" : "",
                     e.pushWanted ? "; sending its state" : "");
    e.everConnected = true;
    e.lossShown = false;
    e.downReported = false;
    heard(e);
}

// A tcp connection that failed or was lost; tries again after a pause. What
// waits for the camera stays queued.
void NetworkCameras::closeSocket(Endpoint& e, const std::string& why) {
    const Clock::time_point now = Clock::now();
    const bool wasUp = e.fd >= 0 && !e.connecting;
    if (e.fd >= 0) ::close(e.fd);
    e.fd = -1;
    e.connecting = false;
    e.out.clear();
    e.outAt = 0;
    e.rx.clear();
    e.flight.reset();
    e.executing.clear();
    e.suspect = false;
    if (!e.unansweredSince) e.unansweredSince = now;
    e.nextAttempt = now + std::chrono::milliseconds(timing_.retryMs);
    if (wasUp) {
        e.lossShown = reportOnce(e, kKeyLost, "connection lost (" + why + "); trying again every second");
    } else if (!e.downReported) {
        std::fprintf(stderr, "kdx: %s: cannot connect (%s); trying again every second\n", e.label.c_str(), why.c_str());
    }
    e.downReported = true;
}

// Hands one datagram or stream piece to the socket and starts its timer.
void NetworkCameras::transmit(Endpoint& e, std::vector<std::uint8_t> wire) {
    const Clock::time_point now = Clock::now();
    e.flight->wire = wire;
    e.flight->sentAt = now;
    e.lastSent = now;
    if (!e.unansweredSince) e.unansweredSince = now;
    if (e.tcp()) {
        e.out = std::move(wire);
        e.outAt = 0;
        writeOut(e);
        return;
    }
    const ssize_t n = ::send(e.fd, wire.data(), wire.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A datagram that could not go counts as lost: its timer resends it or
    // gives up. Nothing listening there gives "Connection refused" here.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        reportOnce(e, kKeySend + errno, std::string("cannot send (") + std::strerror(errno) + ")");
}

// tcp: writes what the stream takes; false when it must wait for room.
bool NetworkCameras::writeOut(Endpoint& e) {
    while (e.outAt < e.out.size()) {
        const ssize_t n = ::send(e.fd, e.out.data() + e.outAt, e.out.size() - e.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            e.outAt += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        closeSocket(e, std::strerror(n < 0 ? errno : EPIPE));
        return true;
    }
    e.out.clear();
    e.outAt = 0;
    return true;
}

// The next packet when the camera can take one: a probe while it does not
// answer, the queue's first packet while a socket is free, or a keep-alive.
void NetworkCameras::sendNext(Endpoint& e) {
    if (!e.up() || e.flight || !e.out.empty()) return;
    const Clock::time_point now = Clock::now();
    for (auto at = e.executing.begin(); at != e.executing.end();)
        at = msSince(at->second, now) >= timing_.executeGuardMs ? e.executing.erase(at) : std::next(at);
    Endpoint::Flight f;
    if (e.suspect) {
        if (now < e.nextProbe) return;
        e.nextProbe = now + std::chrono::milliseconds(timing_.probeMs);
        f.probe = true;
        if (e.framed()) {
            // RESET: its answer is how a visca-ip camera that is back makes
            // itself known, and it starts the sequence count again.
            e.needReset = false;
            e.sequence = 0;
            e.flight = std::move(f);
            transmit(e, viscaip::reset(0));
            return;
        }
        f.what.packet.assign(std::begin(kPowerInquiry), std::end(kPowerInquiry));
    } else {
        bool have = false;
        if (now >= e.holdUntil && static_cast<int>(e.executing.size()) < kSockets) {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!e.queue.empty()) {
                f.what = std::move(e.queue.front());
                e.queue.pop_front();
                e.queuedBytes -= f.what.packet.size();
                have = true;
            } else {
                e.dropping = false;
            }
        }
        if (!have) {
            const bool quiet =
                msSince(e.lastHeard, now) >= timing_.keepAliveMs && msSince(e.lastSent, now) >= timing_.keepAliveMs;
            if (!quiet) return;
            f.probe = true;
            f.what.packet.assign(std::begin(kPowerInquiry), std::end(kPowerInquiry));
        }
    }
    // Each camera is its own endpoint: it answers to address 1.
    std::vector<std::uint8_t> packet = f.what.packet;
    packet[0] = 0x81;
    if (!e.framed()) {
        e.flight = std::move(f);
        transmit(e, std::move(packet));
        return;
    }
    if (e.needReset) {
        const std::vector<std::uint8_t> reset = viscaip::reset(0);
        [[maybe_unused]] const ssize_t n = ::send(e.fd, reset.data(), reset.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        e.needReset = false;
        e.sequence = 0;
    }
    const bool inquiry = packet.size() > 1 && packet[1] == 0x09;
    f.sequence = e.entry.seqZero ? 0 : ++e.sequence;
    const std::uint32_t sequence = f.sequence;
    e.flight = std::move(f);
    transmit(e,
             viscaip::frame(inquiry ? viscaip::kInquiry : viscaip::kCommand, sequence, packet.data(), packet.size()));
}

// A packet the camera did not take goes back to the head of the queue,
// unless a newer one for the same command waits already.
void NetworkCameras::putBack(Endpoint& e, Waiting w) {
    if (w.packet.empty()) return;
    std::lock_guard<std::mutex> guard(mutex_);
    for (const Waiting& later : e.queue)
        if (later.key.sameCommand(w.key)) return;
    e.queuedBytes += w.packet.size();
    e.queue.push_front(std::move(w));
}

// No reply in time. visca-ip sends the same datagram again with the same
// sequence number (a camera answers a repeat without executing it twice);
// after that, or at once on the other transports, the camera counts as
// possibly gone: only probes go out until it answers.
void NetworkCameras::timedOut(Endpoint& e) {
    Endpoint::Flight& f = *e.flight;
    if (e.framed() && !f.probe && f.resends < timing_.resends) {
        ++f.resends;
        transmit(e, f.wire);
        return;
    }
    // A datagram may never have arrived: the packet waits for the camera's
    // return. A stream delivered it; its reply is only late.
    if (!f.probe && !e.tcp() && !f.what.key.eachCounts) putBack(e, std::move(f.what));
    if (!e.suspect) e.nextProbe = Clock::now();
    e.suspect = true;
    e.flight.reset();
}

void NetworkCameras::heard(Endpoint& e) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point silentSince = e.unansweredSince.value_or(now);
    e.unansweredSince.reset();
    e.suspect = false;
    if (!e.everHeard || e.silent) {
        // Back after a long silence: a camera that was switched off has
        // forgotten its settings. After a short one only what waited goes.
        if (e.silent && msSince(std::min(silentSince, e.lastHeard), now) > timing_.fullStateGapMs) e.pushWanted = true;
        std::fprintf(stderr, "kdx: %s: answers%s%s\n", e.label.c_str(), e.everHeard ? " again" : "",
                     e.pushWanted ? "; sending its state" : "");
    }
    e.everHeard = true;
    e.silent = false;
    e.lastHeard = now;
    setAnswering(e, true);
}

void NetworkCameras::onReply(Endpoint& e, std::uint32_t sequence, const std::vector<std::uint8_t>& packet) {
    const viscaip::Reply r = viscaip::classify(packet.data(), packet.size());
    if (r.kind == viscaip::ReplyKind::Other) return;
    heard(e);
    const Clock::time_point now = Clock::now();
    // visca-ip replies name the packet by its sequence number; plain replies
    // come in the order the packets went.
    const bool bySequence = e.framed() && !e.entry.seqZero;
    bool ours = e.flight && (!bySequence || sequence == e.flight->sequence);
    // Without sequence numbers a completion may be an earlier command's; it
    // answers only an inquiry.
    if (ours && r.kind == viscaip::ReplyKind::Completion && !bySequence && !e.flight->probe) ours = false;
    switch (r.kind) {
    case viscaip::ReplyKind::Ack:
        if (ours && !e.flight->probe) e.executing[r.socket] = now;
        e.busyWaitMs = 0;
        break;
    case viscaip::ReplyKind::Completion: e.executing.erase(r.socket); break;
    case viscaip::ReplyKind::Error:
        if (r.error == 0x03 && ours && !e.flight->probe) {
            // Both sockets busy: the same packet again after a growing wait.
            e.busyWaitMs = e.busyWaitMs == 0 ? timing_.busyRetryMs : std::min(2 * e.busyWaitMs, timing_.busyRetryMaxMs);
            e.holdUntil = now + std::chrono::milliseconds(e.busyWaitMs);
            e.executing.clear();  // the camera knows best: wait, then try
            putBack(e, std::move(e.flight->what));
        } else if (r.error != 0x03) {
            // Unknown or not executable now: reported, never sent again.
            reportOnce(e, r.error & 0xFF, std::string("answers ") + viscaip::errorName(r.error));
        }
        break;
    case viscaip::ReplyKind::Other: break;
    }
    if (ours) e.flight.reset();
}

void NetworkCameras::onControlReply(Endpoint& e, const std::vector<std::uint8_t>& payload) {
    heard(e);
    if (payload.size() == 2 && payload[0] == 0x0F) {
        // The camera did not like a sequence number or a message: start the
        // count again; the packet it refused goes again.
        e.needReset = true;
        if (e.flight && !e.flight->probe) putBack(e, std::move(e.flight->what));
        e.flight.reset();
        reportOnce(e, kKeyControl + payload[1],
                   payload[1] == 0x01 ? "reports a sequence number error; resetting the sequence"
                                      : "reports a message error; resetting the sequence");
        return;
    }
    if (e.flight && e.flight->probe) e.flight.reset();  // RESET answered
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
            if (!e.tcp()) continue;
            closeSocket(e, "closed by the camera");
            return;
        }
        for (const viscaip::Frame& f : viscaip::split(e.framing(), buf, static_cast<std::size_t>(n), e.rx)) {
            if (f.type == viscaip::kReply) {
                onReply(e, f.sequence, f.payload);
            } else if (f.type == viscaip::kControlReply) {
                onControlReply(e, f.payload);
            }
            if (e.fd < 0) return;
        }
    }
}

void NetworkCameras::checkSilence(Endpoint& e) {
    if (e.silent || !e.unansweredSince || msSince(*e.unansweredSince, Clock::now()) < timing_.silenceMs) return;
    e.silent = true;
    if (!e.resolved) {
        // Reported by the look-up already.
    } else if (e.tcp() && !e.up()) {
        std::fprintf(stderr, "kdx: %s: does not answer (no connection for %s s)\n", e.label.c_str(),
                     seconds(timing_.silenceMs).c_str());
    } else {
        std::fprintf(stderr, "kdx: %s: %s (no reply for %s s after a packet)\n", e.label.c_str(),
                     e.everHeard ? "stopped answering" : "does not answer", seconds(timing_.silenceMs).c_str());
    }
    setAnswering(e, false);
}

void NetworkCameras::service(Endpoint& e) {
    if (!e.resolved) lookUpName(e);
    const Clock::time_point now = Clock::now();
    if (e.resolved) {
        if (e.connecting && msSince(e.connectStarted, now) >= timing_.connectMs)
            closeSocket(e, "no answer to the connection");
        if (e.fd < 0 && now >= e.nextAttempt) openSocket(e);
        if (e.tcp() && !e.out.empty() && e.fd >= 0 && !e.connecting) writeOut(e);
        if (e.flight && e.out.empty() && msSince(e.flight->sentAt, Clock::now()) >= timing_.replyMs) timedOut(e);
    }
    checkSilence(e);
    if (e.pushWanted && e.up() && !e.suspect && (!e.lastPush || msSince(*e.lastPush, now) >= timing_.fullStateGapMs)) {
        e.pushWanted = false;
        e.lastPush = now;
        std::function<void(int)> callback;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            callback = cameraBack_;
        }
        if (callback) callback(e.entry.id);
    }
    sendNext(e);
}

int NetworkCameras::pollTimeoutMs() const {
    const Clock::time_point now = Clock::now();
    long wait = 1000;
    // Rounded up: waking a little early would only spin until the deadline.
    const auto until = [&](Clock::time_point t) {
        const long left = static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(t - now).count());
        wait = std::min(wait, std::max(0L, left));
    };
    const auto after = [](Clock::time_point t, int ms) { return t + std::chrono::milliseconds(ms); };
    for (const auto& p : endpoints_) {
        const Endpoint& e = *p;
        if (!e.resolved) until(e.resolving ? e.resolveDeadline : e.nextLookUp);
        if (e.resolved && e.fd < 0) until(e.nextAttempt);
        if (e.connecting) until(after(e.connectStarted, timing_.connectMs));
        if (e.flight && e.out.empty()) until(after(e.flight->sentAt, timing_.replyMs));
        if (e.unansweredSince && !e.silent) until(after(*e.unansweredSince, timing_.silenceMs));
        if (e.suspect) until(e.nextProbe);
        // Until the camera can take it the push waits for other events.
        if (e.pushWanted && e.lastPush && e.up() && !e.suspect) until(after(*e.lastPush, timing_.fullStateGapMs));
        // What may go next, once the camera can take it: a camera without a
        // connection or a name wakes the loop by those events instead.
        if (e.up() && !e.flight && !e.suspect) {
            until(after(std::max(e.lastHeard, e.lastSent), timing_.keepAliveMs));
            std::lock_guard<std::mutex> guard(mutex_);
            if (!e.queue.empty()) {
                until(e.holdUntil);
                for (const auto& x : e.executing) until(after(x.second, timing_.executeGuardMs));
            }
        }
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
        for (const auto& p : endpoints_) service(*p);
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
            if ((fds[i].revents & POLLOUT) != 0 && !e.out.empty()) writeOut(e);
            if (e.fd >= 0 && (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0) readReplies(e);
        }
    }
}

}  // namespace kdx
