// Cameras reached over the network: one bounded queue per camera and one
// event-loop thread that writes every camera's packets and reads their
// replies, so a camera that is unreachable, slow or gone never holds up the
// screen, the line or another camera. Replies are read, never waited for.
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

class PacketSink;

// How long things may take; the tests shorten them.
struct NetTiming {
    int silenceMs = 5000;       // no reply this long after a packet: not answering
    int retryMs = 1000;         // between attempts to connect (tcp) or open a socket
    int connectMs = 3000;       // a connect attempt still pending this long is given up
    int resolveMs = 2000;       // a name must resolve within this, else the id stays on the line
    int errorRepeatMs = 60000;  // one report per kind of error and camera in this time
};

// Turns a host name and port into an address, on a worker thread. Returns an
// empty string or the reason it failed.
using Resolver =
    std::function<std::string(const std::string& host, int port, sockaddr_storage& address, socklen_t& length)>;
// getaddrinfo, the first address found.
std::string resolveName(const std::string& host, int port, sockaddr_storage& address, socklen_t& length);

class NetworkCameras {
public:
    // About two full pushes of one camera; older packets are stale anyway.
    static constexpr std::size_t kQueueLimit = 4096;

    // `line` takes the packets of a camera whose name did not resolve, so they
    // reach the line in the order they were sent.
    NetworkCameras(PacketSink& line, const std::vector<CameraEntry>& cameras, NetTiming timing = NetTiming(),
                   Resolver resolver = resolveName);
    ~NetworkCameras();
    NetworkCameras(const NetworkCameras&) = delete;
    // Reads the cameras file (see readCamerasFile), prints its faults, one
    // line each, and starts the cameras it names; nothing when it names none.
    static std::unique_ptr<NetworkCameras> fromFile(const std::string& path, bool mustExist, PacketSink& line);

    NetworkCameras& operator=(const NetworkCameras&) = delete;

    // For camera `id`: queues the packet and returns true at once, or returns
    // false when that id is on the line. The address byte becomes 0x81.
    bool send(int id, const std::uint8_t* data, std::size_t length);

    // Called on the network thread with the VISCA id of a camera that came
    // back (answers after silence, connected again, RESET answered): its
    // slots need their full state.
    void setCameraBack(std::function<void(int)> callback);

    // Packets dropped whole for camera `id` (queue full, connection down).
    std::size_t dropped(int id) const;
    // How many network cameras do not answer now (silent since a packet).
    int notAnswering() const { return notAnswering_.load(); }
    // How often the loop has woken: an idle loop wakes about once a second.
    std::size_t wakeups() const { return wakeups_.load(); }

private:
    struct Endpoint;
    struct Waker;
    void run();
    void wake();
    int pollTimeoutMs() const;
    void resolveDone(Endpoint& e);
    void openSocket(Endpoint& e);
    void closeSocket(Endpoint& e, const std::string& why);
    void connected(Endpoint& e);
    void writeQueued(Endpoint& e);
    bool writeOne(Endpoint& e);
    void readReplies(Endpoint& e);
    void onReply(Endpoint& e, const std::uint8_t* packet, std::size_t length);
    void onControlReply(Endpoint& e, const std::vector<std::uint8_t>& payload);
    void answered(Endpoint& e);
    void checkSilence(Endpoint& e);
    // Prints "kdx: LABEL: text" unless the same key was reported within
    // errorRepeatMs; true when it printed.
    bool reportOnce(Endpoint& e, int key, const std::string& text);
    void pushState(Endpoint& e);
    Endpoint* find(int id) const;

    PacketSink& line_;
    NetTiming timing_;
    Resolver resolver_;
    mutable std::mutex mutex_;  // the queues, the routing state, the callback
    std::vector<std::unique_ptr<Endpoint>> endpoints_;
    std::function<void(int)> cameraBack_;
    std::shared_ptr<Waker> waker_;
    bool wakePending_ = false;
    std::atomic<std::size_t> wakeups_{0};
    std::atomic<int> notAnswering_{0};
    bool stop_ = false;
    std::thread loop_;
};

}  // namespace kdx
