// Cameras reached over the network: one queue per camera and one event-loop
// thread that paces every camera's packets as real cameras need it and reads
// their replies, so a camera that is unreachable, slow or gone never holds up
// the screen, the line or another camera.
//
// Pacing: a camera holds at most two commands at once (its two sockets).
// The loop sends one packet, then waits for its reply (ACK, completion or an
// error) or a timeout before the next, and sends nothing while both sockets
// are executing. "Command buffer full" puts the packet back to be sent again
// after a short, growing wait. A packet waiting in the queue is replaced by a
// newer one that sets the same thing (see commandKey), so a camera's queue
// holds at most one packet per command: a fast knob sends its newest value
// next instead of a backlog.
#pragma once

#include <sys/socket.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/camerasfile.h"

namespace kdx {

// How long things may take; the tests shorten them.
struct NetTiming {
    int replyMs = 200;              // a packet without any reply this long: resent or given up
    int resends = 3;                // visca-ip: the same datagram again this often before giving up
    int busyRetryMs = 20;           // after "command buffer full": first wait, doubling...
    int busyRetryMaxMs = 320;       // ...up to this
    int executeGuardMs = 1000;      // an ACKed command whose completion never came frees its socket
    int keepAliveMs = 5000;         // not heard from this long: the power inquiry
    int probeMs = 1000;             // while a camera does not answer: a probe this often
    int silenceMs = 5000;           // no reply this long after a packet: not answering
    int fullStateGapMs = 10000;     // back after a longer silence: its full state; one at most per this time
    int retryMs = 1000;             // between attempts to connect (tcp) or open a socket
    int connectMs = 3000;           // a connect attempt still pending this long is given up
    int resolveMs = 2000;           // one look-up of a name may take this long
    int resolveRetryMs = 1000;      // first wait before a name is looked up again, doubling...
    int resolveRetryMaxMs = 10000;  // ...up to this, for as long as the panel runs
    int errorRepeatMs = 60000;      // one report per kind of error and camera in this time
};

// Turns a host name and port into an address, on a worker thread. Returns an
// empty string or the reason it failed.
using Resolver =
    std::function<std::string(const std::string& host, int port, sockaddr_storage& address, socklen_t& length)>;
// getaddrinfo, the first address found.
std::string resolveName(const std::string& host, int port, sockaddr_storage& address, socklen_t& length);

class NetworkCameras {
public:
    // How many commands a camera executes at once.
    static constexpr int kSockets = 2;
    // Only packets no template knows can pile up (each known command keeps
    // one place in a queue); beyond this they are dropped whole.
    static constexpr std::size_t kQueueLimit = 4096;

    explicit NetworkCameras(const std::vector<CameraEntry>& cameras, NetTiming timing = NetTiming(),
                            Resolver resolver = resolveName);
    ~NetworkCameras();
    NetworkCameras(const NetworkCameras&) = delete;
    // Reads the cameras file (see readCamerasFile), prints its faults, one
    // line each, and starts the cameras it names; nothing when it names none.
    static std::unique_ptr<NetworkCameras> fromFile(const std::string& path, bool mustExist,
                                                    Resolver resolver = resolveName);

    NetworkCameras& operator=(const NetworkCameras&) = delete;

    // For camera `id`: queues the packet and returns true at once, or returns
    // false when that id is on the line. A camera declared on the network
    // never falls back to the line, even while its name does not resolve.
    bool send(int id, const std::uint8_t* data, std::size_t length);

    // Called on the network thread with the VISCA id of a camera that needs
    // its full state: its name resolved, it answers after a long silence, or
    // a new TCP connection. At most once per camera per fullStateGapMs.
    void setCameraBack(std::function<void(int)> callback);
    // Called on the network thread with the VISCA id of a camera that stopped
    // or started answering (see answering).
    void setAnsweringChanged(std::function<void(int)> callback);

    // False while the network camera serving `id` does not answer; true for
    // ids on the line and for a camera not yet found silent.
    bool answering(int id) const;
    // How many network cameras do not answer now.
    int notAnswering() const;
    // The ids the cameras file put on the network (fixed from the start).
    std::vector<int> ids() const;
    // Packets dropped whole for camera `id` (unknown packets beyond the limit).
    std::size_t dropped(int id) const;
    // Packets waiting for camera `id`, not yet sent.
    std::size_t waiting(int id) const;
    // How often the loop has woken: an idle loop wakes about once a second.
    std::size_t wakeups() const { return wakeups_.load(); }

private:
    struct Endpoint;
    struct Waker;
    struct Waiting;
    void run();
    void wake();
    int pollTimeoutMs() const;
    void service(Endpoint& e);
    void lookUpName(Endpoint& e);
    void openSocket(Endpoint& e);
    void closeSocket(Endpoint& e, const std::string& why);
    void connected(Endpoint& e);
    void sendNext(Endpoint& e);
    void transmit(Endpoint& e, std::vector<std::uint8_t> wire);
    bool writeOut(Endpoint& e);
    void timedOut(Endpoint& e);
    void putBack(Endpoint& e, Waiting w);
    void readReplies(Endpoint& e);
    void onReply(Endpoint& e, std::uint32_t sequence, const std::vector<std::uint8_t>& packet);
    void onControlReply(Endpoint& e, const std::vector<std::uint8_t>& payload);
    void heard(Endpoint& e);
    void checkSilence(Endpoint& e);
    void setAnswering(Endpoint& e, bool answering);
    // Prints "kdx: LABEL: text" unless the same key was reported within
    // errorRepeatMs; true when it printed.
    bool reportOnce(Endpoint& e, int key, const std::string& text);
    Endpoint* find(int id) const;

    NetTiming timing_;
    Resolver resolver_;
    mutable std::mutex mutex_;  // the queues, the answering flags, the callbacks
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::function<void(int)> cameraBack_;
    std::function<void(int)> answeringChanged_;
    std::shared_ptr<Waker> waker_;
    bool wakePending_ = false;
    std::atomic<std::size_t> wakeups_{0};
    bool stop_ = false;
    std::thread loop_;
};

}  // namespace kdx
