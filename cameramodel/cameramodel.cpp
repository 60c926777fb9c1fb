/*
 * Turns the bytes a controller sends into the replies a VISCA camera would give, with or without
 * sockets. CameraModel::receive drops a whole read through lose, cuts it into frames with
 * viscaip::split (pending_ keeps a stream's unfinished bytes), passes visca-ip frames through
 * framed for their sequence numbers and hands every packet to packet, which ACKs a known command
 * into a free socket and schedules its completion. due later finishes those commands, records them
 * in settings_ and yields the completion replies. CameraModelServer keeps one model behind a
 * mutex; its thread polls the eventfd, the socket and the tcp connection, calls due before each
 * poll and receive after each read, and sends every reply while holding the lock. setOn and the
 * destructor write the eventfd so the poll returns at once.
 */
#include "cameramodel/cameramodel.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include "link/commandkey.h"

namespace kdx {

namespace {

// Bare replies; wrap adds the visca-ip header where the framing needs one. kSequenceError alone is
// a control payload, sent with the kControlReply type rather than as a VISCA reply.
const ModelBytes kSyntaxError{0x90, 0x60, 0x02, 0xFF};
const ModelBytes kLengthError{0x90, 0x60, 0x01, 0xFF};
const ModelBytes kBufferFull{0x90, 0x60, 0x03, 0xFF};
const ModelBytes kPowerOn{0x90, 0x50, 0x02, 0xFF};
const ModelBytes kSequenceError{0x0F, 0x01};

}  // namespace

// Seeding from options.seed makes the losses repeat from run to run with the same seed.
CameraModel::CameraModel(viscaip::Framing framing, ModelOptions options)
    : framing_(framing), options_(options), random_(options.seed) {}

CameraSettings CameraModel::settingsAfter(const std::vector<ModelBytes>& packets) {
    CameraSettings out;
    // Each packet is taken by value, so setting its address byte leaves the caller's vector
    // untouched; empty ones are skipped because p[0] would not exist.
    for (ModelBytes p : packets) {
        if (p.empty()) continue;
        // The same 0x81 address that due gives, so this map can be compared with settings() entry
        // by entry.
        p[0] = 0x81;
        remember(out, p);
    }
    return out;
}

void CameraModel::remember(CameraSettings& settings, const ModelBytes& p) {
    // Keyed by command, so a later packet for the same command replaces an earlier one.
    settings[commandKey(p.data(), p.size()).bytes] = p;
    // Automatic infrared switching takes the filter out of manual hands: the
    // camera starts it off, as the panel's records assume.
    const ModelBytes autoInfraredOn{0x81, 0x01, 0x04, 0x51, 0x02, 0xFF};
    // An exact byte match, which only holds because callers make the address byte 0x81 first.
    if (p == autoInfraredOn) {
        const ModelBytes infraredOff{0x81, 0x01, 0x04, 0x01, 0x03, 0xFF};
        settings[commandKey(infraredOff.data(), infraredOff.size()).bytes] = infraredOff;
    }
}

bool CameraModel::lose() {
    // A stream never loses bytes. With lossPercent 25, draws 0..24 lose and 25..99 pass.
    if (framing_ == viscaip::Framing::Stream || options_.lossPercent <= 0) return false;
    if (static_cast<int>(random_() % 100) >= options_.lossPercent) return false;
    ++counts_.lost;
    return true;
}

void CameraModel::keepOut(std::vector<ModelBytes>& out) {
    // Every reply gets its own draw, so an ACK can be lost while its completion still arrives.
    out.erase(std::remove_if(out.begin(), out.end(), [this](const ModelBytes&) { return lose(); }), out.end());
}

void CameraModel::setOn(bool on) {
    options_.on = on;
    if (on) return;
    // Running commands are dropped, so nothing completes after the camera is switched on again;
    // executed_, counts_ and arrivals_ are kept.
    pending_.clear();
    running_.clear();
    settings_.clear();
    sequenceKnown_ = false;
    lastReplies_.clear();
}

ModelBytes CameraModel::wrap(const ModelBytes& reply, std::uint32_t sequence) const {
    if (framing_ != viscaip::Framing::ViscaIp) return reply;
    return viscaip::frame(viscaip::kReply, sequence, reply.data(), reply.size());
}

std::vector<ModelBytes> CameraModel::receive(const std::uint8_t* data, std::size_t length, Clock::time_point now) {
    std::vector<ModelBytes> out;
    // A lost read never reaches split, so it appears neither in arrivals nor in counts_.received.
    if (!options_.on || lose()) return out;
    std::vector<viscaip::Frame> frames = viscaip::split(framing_, data, length, pending_);
    if (frames.empty() && framing_ == viscaip::Framing::Datagram) {
        // A datagram is whole: bytes without a terminator are a damaged packet.
        frames.emplace_back();
        // Capped at kLongestPacket, then answered as one packet like any other.
        frames.back().payload.assign(data, data + std::min(length, viscaip::kLongestPacket));
    }
    for (const viscaip::Frame& f : frames) {
        std::vector<ModelBytes> replies =
            framing_ == viscaip::Framing::ViscaIp ? framed(f, now) : packet(f.payload, 0, now);
        for (ModelBytes& r : replies) out.push_back(std::move(r));
        // Only the first frame is answered, so one datagram draws at most one answer.
        if (framing_ == viscaip::Framing::Datagram) break;  // one packet per datagram
    }
    keepOut(out);
    return out;
}

std::vector<ModelBytes> CameraModel::framed(const viscaip::Frame& f, Clock::time_point now) {
    if (f.type == viscaip::kControl) {
        // Only the reset payload is answered; it forgets the sequence, so the next command is
        // accepted whatever its number.
        if (f.payload != ModelBytes{viscaip::kResetPayload}) return {};
        sequenceKnown_ = false;
        lastReplies_.clear();
        return {viscaip::frame(viscaip::kControlReply, f.sequence, f.payload.data(), f.payload.size())};
    }
    // Frames of any other type are dropped without a reply.
    if (f.type != viscaip::kCommand && f.type != viscaip::kInquiry) return {};
    // Sequence 0 throughout: a controller that does not count.
    if (f.sequence != 0 && sequenceKnown_) {
        if (f.sequence == lastSequence_) {
            // The controller lost our answer: the same answer again, the
            // command is not executed twice.
            ++counts_.repeats;
            return lastReplies_;
        }
        if (f.sequence != lastSequence_ + 1)
            return {viscaip::frame(viscaip::kControlReply, f.sequence, kSequenceError.data(), kSequenceError.size())};
    }
    // A frame numbered 0 leaves the sequence unknown, so the next frame is not checked.
    sequenceKnown_ = f.sequence != 0;
    lastSequence_ = f.sequence;
    // For now it holds only the ACK; due appends the completion, so a repeat that comes later
    // receives both.
    lastReplies_ = packet(f.payload, f.sequence, now);
    return lastReplies_;
}

std::vector<ModelBytes> CameraModel::packet(const ModelBytes& p, std::uint32_t sequence, Clock::time_point now) {
    // Counted and recorded before the answerLeft_ check, so a silenced model still records what it
    // reads.
    ++counts_.received;
    arrivals_.push_back(p);
    // answerLeft_ -1 answers everything; after answerOnly(2) two packets are answered and later
    // ones get nothing.
    if (answerLeft_ == 0) return {};
    if (answerLeft_ > 0) --answerLeft_;
    if (p.size() > viscaip::kMaxPayload) return {wrap(kLengthError, sequence)};
    // Address byte 0x80..0x87, at least three bytes and a 0xFF at the end.
    const bool addressed = p.size() >= 3 && (p[0] & 0xF8) == 0x80 && p.back() == 0xFF;
    if (addressed && p[1] == 0x09) {
        // Only this exact power inquiry is answered; every other inquiry falls through to the
        // syntax error.
        if (p == ModelBytes{p[0], 0x09, 0x04, 0x00, 0xFF}) return {wrap(kPowerOn, sequence)};
    } else if (addressed && p[1] == 0x01 && commandKey(p.data(), p.size()).known) {
        // Sockets are tried from 1 upwards: with two sockets and socket 1 busy, the command takes
        // socket 2 and the ACK is 90 42 FF.
        for (int s = 1; s <= options_.sockets; ++s) {
            const bool busy =
                std::any_of(running_.begin(), running_.end(), [s](const Running& r) { return r.socket == s; });
            if (busy) continue;
            // execMs is read when the ACK goes out, so setExecMs affects only later commands.
            running_.push_back({now + std::chrono::milliseconds(options_.execMs), s, p, sequence});
            return {wrap(ModelBytes{0x90, std::uint8_t(0x40 + s), 0xFF}, sequence)};
        }
        ++counts_.refused;
        return {wrap(kBufferFull, sequence)};
    }
    ++counts_.syntax;
    return {wrap(kSyntaxError, sequence)};
}

std::vector<ModelBytes> CameraModel::due(Clock::time_point now) {
    std::vector<ModelBytes> out;
    // Stable, so completions due at the same time come in the order their commands were ACKed.
    std::stable_sort(running_.begin(), running_.end(), [](const Running& a, const Running& b) { return a.at < b.at; });
    while (!running_.empty() && running_.front().at <= now) {
        Running r = std::move(running_.front());
        running_.erase(running_.begin());
        ModelBytes p = r.packet;
        // Same address normalisation as settingsAfter, so both maps use the same keys.
        p[0] = 0x81;
        remember(settings_, p);
        executed_.push_back(p);
        ++counts_.executed;
        ModelBytes done = wrap(ModelBytes{0x90, std::uint8_t(0x50 + r.socket), 0xFF}, r.sequence);
        // Only the completion of the latest sequence joins lastReplies_, so only that sequence's
        // repeat replays it.
        if (framing_ == viscaip::Framing::ViscaIp && sequenceKnown_ && r.sequence == lastSequence_)
            lastReplies_.push_back(done);
        out.push_back(std::move(done));
    }
    keepOut(out);
    return out;
}

// nullopt when nothing runs; run then waits up to its 1000 ms default.
std::optional<CameraModel::Clock::time_point> CameraModel::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const Running& r : running_)
        if (!next || r.at < *next) next = r.at;
    return next;
}

// ---- on a socket ------------------------------------------------------------

struct CameraModelServer::State {
    std::mutex mutex;
    std::unique_ptr<CameraModel> model;
    int fd = -1;    // the datagram socket or the listener
    int conn = -1;  // tcp: the connection
    // Written to break run out of poll; run reads it back to reset it.
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool stop = false;
    bool reopen = false;  // tcp: switched on again, listen again
    // The last sender seen while on; datagram replies go to it.
    sockaddr_storage peer{};
    socklen_t peerLength = 0;
    std::thread thread;
};

CameraModelServer::CameraModelServer(Transport transport, ModelOptions options, int port)
    : transport_(transport), port_(port), state_(std::make_unique<State>()) {
    const viscaip::Framing framing = transport == Transport::ViscaIp ? viscaip::Framing::ViscaIp
                                     : transport == Transport::Tcp   ? viscaip::Framing::Stream
                                                                     : viscaip::Framing::Datagram;
    state_->model = std::make_unique<CameraModel>(framing, options);
    // A tcp model that starts off is bound and closed at once, so its port refuses, and port_
    // already holds the real number for a later reopen.
    const bool listening = transport != Transport::Tcp || options.on;
    port_ = openSocket();
    if (port_ > 0 && !listening) {
        ::close(state_->fd);  // tcp, not on yet: the port refuses
        state_->fd = -1;
    }
    // No thread when the bind failed; ok() then reports false.
    if (port_ > 0) state_->thread = std::thread([this] { run(); });
}

CameraModelServer::~CameraModelServer() {
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        // stop is set under the lock and the eventfd write ends the poll, so the join waits at
        // most one round.
        state_->stop = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->wake, &one, sizeof one);
    // The thread is joined before the descriptors close, so it never uses a closed one.
    if (state_->thread.joinable()) state_->thread.join();
    for (const int fd : {state_->fd, state_->conn, state_->wake})
        if (fd >= 0) ::close(fd);
}

// Binds 127.0.0.1:port_ (a free port for 0); returns the port or 0.
int CameraModelServer::openSocket() {
    const bool tcp = transport_ == Transport::Tcp;
    // Non-blocking, so run's read loop ends on EAGAIN instead of waiting.
    const int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return 0;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const int room = 1 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With port_ 0 the kernel picks a free port, which getsockname then reads back.
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0 || (tcp && ::listen(fd, 4) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return 0;
    }
    state_->fd = fd;
    return ntohs(a.sin_port);
}

void CameraModelServer::setOn(bool on) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->model->setOn(on);
    // Datagram sockets stay open while off; receive then drops every read.
    if (transport_ == Transport::Tcp) {
        // A camera switched off drops its connection and refuses new ones.
        if (!on) {
            if (state_->conn >= 0) ::close(state_->conn);
            if (state_->fd >= 0) ::close(state_->fd);
            state_->conn = state_->fd = -1;
        } else {
            // The thread reopens the listener on its next round by calling openSocket under the
            // lock.
            state_->reopen = true;
        }
    }
    const std::uint64_t one = 1;
    // Wakes the thread so its next poll set leaves out the closed descriptors.
    [[maybe_unused]] const ssize_t n = ::write(state_->wake, &one, sizeof one);
}

void CameraModelServer::setExecMs(int ms) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->model->setExecMs(ms);
}

void CameraModelServer::setLoss(int percent) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->model->setLoss(percent);
}

void CameraModelServer::answerOnly(long n) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->model->answerOnly(n);
}

CameraSettings CameraModelServer::settings() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->model->settings();
}

std::vector<ModelBytes> CameraModelServer::executed() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->model->executed();
}

ModelCounts CameraModelServer::counts() const {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->model->counts();
}

std::vector<ModelBytes> CameraModelServer::takeArrivals() {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return state_->model->takeArrivals();
}

// Each round prepares under the lock (reopen, due completions, the timeout from nextDue, the poll
// set), polls without the lock, then serves each ready descriptor under the lock again.
void CameraModelServer::run() {
    State& s = *state_;
    const bool tcp = transport_ == Transport::Tcp;
    std::uint8_t buf[4096];
    for (;;) {
        int timeout = 1000;
        std::vector<pollfd> fds{{s.wake, POLLIN, 0}};
        // Answers go out under the lock: setOn may close the sockets.
        auto answer = [&](const std::vector<ModelBytes>& replies) {
            for (const ModelBytes& r : replies) {
                if (tcp && s.conn >= 0) {
                    [[maybe_unused]] const ssize_t n = ::send(s.conn, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                } else if (!tcp && s.peerLength > 0) {
                    [[maybe_unused]] const ssize_t n =
                        ::sendto(s.fd, r.data(), r.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&s.peer),
                                 s.peerLength);
                }
            }
        };
        {
            std::lock_guard<std::mutex> guard(s.mutex);
            if (s.stop) return;
            if (s.reopen) {
                s.reopen = false;
                if (s.fd < 0) openSocket();
            }
            answer(s.model->due(CameraModel::Clock::now()));
            if (const auto next = s.model->nextDue())
                timeout = static_cast<int>(std::max<long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*next - CameraModel::Clock::now()).count()));
            if (s.fd >= 0) fds.push_back({s.fd, POLLIN, 0});
            if (s.conn >= 0) fds.push_back({s.conn, POLLIN, 0});
        }
        // Any poll failure except an interrupt ends the thread.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == s.wake) {
                std::uint64_t count;
                // Reading resets the eventfd counter, so it is not ready again on the next poll.
                [[maybe_unused]] const ssize_t n = ::read(s.wake, &count, sizeof count);
                continue;
            }
            std::lock_guard<std::mutex> guard(s.mutex);
            if (tcp && fds[i].fd == s.fd && s.fd >= 0) {
                const int c = ::accept4(s.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c < 0) continue;
                // The new connection replaces the old one, and newStream throws away the old
                // stream's unfinished bytes.
                if (s.conn >= 0) ::close(s.conn);  // the panel came again: the old stream is dead
                s.conn = c;
                s.model->newStream();
                continue;
            }
            // setOn may have closed this descriptor between the poll and the lock.
            if (fds[i].fd != s.fd && fds[i].fd != s.conn) continue;  // closed meanwhile
            // At most 64 reads per ready descriptor, so due completions and the other descriptors
            // get their turn.
            for (int round = 0; round < 64; ++round) {
                ssize_t n;
                if (tcp) {
                    n = ::recv(s.conn, buf, sizeof buf, MSG_DONTWAIT);
                    // 0 means the panel closed the connection; EAGAIN falls through to the n <= 0
                    // break below.
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        ::close(s.conn);
                        s.conn = -1;
                        break;
                    }
                } else {
                    sockaddr_storage from{};
                    socklen_t fromLength = sizeof from;
                    n = ::recvfrom(s.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                   &fromLength);
                    // The peer changes only while on, so replies keep going to the sender last
                    // seen while the camera was on.
                    if (n > 0 && s.model->on()) {
                        s.peer = from;
                        s.peerLength = fromLength;
                    }
                }
                if (n <= 0) break;
                const std::vector<ModelBytes> replies =
                    s.model->receive(buf, static_cast<std::size_t>(n), CameraModel::Clock::now());
                answer(replies);
            }
        }
    }
}

}  // namespace kdx
