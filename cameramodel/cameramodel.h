// A VISCA camera as real network cameras behave, for the tests, kdx-soak,
// kdx-bench and kdx-monitor --listen: a command buffer of a few sockets, an
// ACK for a command it takes and its completion after an execution time,
// "command buffer full" when every socket is busy, "syntax error" for a
// packet it does not know, and for visca-ip the RESET reply, repeats of a
// sequence number answered without executing twice and the sequence number
// error. It can lose a share of datagrams each way, be switched off (silent;
// it forgets its sequence and its settings) and on again, and keeps the last
// packet it executed for every command, so a test can compare the camera's
// state with the panel's records.
//
// CameraModel is the camera without sockets: bytes in, bytes out, at given
// times. CameraModelServer puts it on a loopback socket on a thread of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "link/camerasfile.h"
#include "link/viscaip.h"

namespace kdx {

using ModelBytes = std::vector<std::uint8_t>;
// A command's key (commandKey) and the last packet executed for it, its
// address byte made 0x81.
using CameraSettings = std::map<ModelBytes, ModelBytes>;

struct ModelOptions {
    int sockets = 2;
    int execMs = 20;
    int lossPercent = 0;  // of the datagrams, each way
    unsigned seed = 1;
    bool on = true;
};

struct ModelCounts {
    std::size_t received = 0;  // packets read (not lost on the way)
    std::size_t executed = 0;
    std::size_t refused = 0;  // "command buffer full"
    std::size_t syntax = 0;
    std::size_t repeats = 0;  // visca-ip: a sequence number again
    std::size_t lost = 0;     // datagrams lost either way
};

class CameraModel {
public:
    using Clock = std::chrono::steady_clock;
    CameraModel(viscaip::Framing framing, ModelOptions options);

    // What one read brought (a datagram, or a piece of the stream); returns
    // what goes back at once, each element one datagram or stream piece. A
    // datagram's first packet only is answered: a datagram never draws more
    // than one answer, so the model is no reflector.
    std::vector<ModelBytes> receive(const std::uint8_t* data, std::size_t length, Clock::time_point now);
    // The completions due by `now`.
    std::vector<ModelBytes> due(Clock::time_point now);
    std::optional<Clock::time_point> nextDue() const;
    // A new tcp connection: the stream starts afresh.
    void newStream() { pending_.clear(); }

    // Off: silent, and forgets its sequence, its settings and its commands.
    void setOn(bool on);
    bool on() const { return options_.on; }
    void setExecMs(int ms) { options_.execMs = ms; }
    void setLoss(int percent) { options_.lossPercent = percent; }
    // Answers the next `n` packets, then nothing (it still reads); -1: all.
    void answerOnly(long n) { answerLeft_ = n; }

    const CameraSettings& settings() const { return settings_; }
    const std::vector<ModelBytes>& executed() const { return executed_; }
    const ModelCounts& counts() const { return counts_; }
    // Every packet read (not lost, not a repeat), in order, since the last call.
    std::vector<ModelBytes> takeArrivals() {
        std::vector<ModelBytes> out;
        out.swap(arrivals_);
        return out;
    }

    // The settings a camera ends with after these packets, as settings() keeps them.
    static CameraSettings settingsAfter(const std::vector<ModelBytes>& packets);

    // Adds a packet the camera executed to `settings`, with what it implies.
    static void remember(CameraSettings& settings, const ModelBytes& executed);

private:
    struct Running {
        Clock::time_point at;
        int socket;
        ModelBytes packet;
        std::uint32_t sequence;
    };
    std::vector<ModelBytes> packet(const ModelBytes& p, std::uint32_t sequence, Clock::time_point now);
    std::vector<ModelBytes> framed(const viscaip::Frame& f, Clock::time_point now);
    ModelBytes wrap(const ModelBytes& reply, std::uint32_t sequence) const;
    bool lose();
    void keepOut(std::vector<ModelBytes>& out);

    viscaip::Framing framing_;
    ModelOptions options_;
    std::mt19937 random_;
    std::vector<std::uint8_t> pending_;
    std::vector<Running> running_;
    CameraSettings settings_;
    std::vector<ModelBytes> executed_;
    std::vector<ModelBytes> arrivals_;
    ModelCounts counts_;
    long answerLeft_ = -1;
    bool sequenceKnown_ = false;
    std::uint32_t lastSequence_ = 0;
    std::vector<ModelBytes> lastReplies_;  // to the last sequence number, for a repeat
};

// The model on a socket of 127.0.0.1 (visca-ip and udp: a bound datagram
// socket answering whoever sent last; tcp: a listener taking one connection
// at a time), on a thread of its own. Thread-safe.
class CameraModelServer {
public:
    CameraModelServer(Transport transport, ModelOptions options = ModelOptions(), int port = 0);
    ~CameraModelServer();
    CameraModelServer(const CameraModelServer&) = delete;
    CameraModelServer& operator=(const CameraModelServer&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    Transport transport() const { return transport_; }

    void setOn(bool on);
    void setExecMs(int ms);
    void setLoss(int percent);
    void answerOnly(long n);

    CameraSettings settings() const;
    std::vector<ModelBytes> executed() const;
    ModelCounts counts() const;
    // Every packet as it arrived (after loss), in order; cleared by take.
    std::vector<ModelBytes> takeArrivals();

private:
    struct State;
    void run();
    int openSocket();
    Transport transport_;
    int port_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace kdx
