// systemd's notification protocol for a Type=notify unit: READY=1 once the
// panel's first frame is on the screen, WATCHDOG=1 from the user-interface
// thread's event loop, so a hung screen is restarted, a STATUS= line for
// "systemctl status", STOPPING=1 on the way out. Nothing at all is sent, and
// no timer runs, when NOTIFY_SOCKET is unset.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace kdx {

// Sends one state ("READY=1", ...) when the service manager listens.
void notifyService(const char* state);

// Pings the service manager at half the interval it asks for
// (WatchdogSec=, passed as WATCHDOG_USEC). The timer runs on the thread that
// owns the object: while that thread's event loop is blocked, no ping goes
// out and the manager acts. No widgets, so it is tested on its own.
class Watchdog : public QObject {
public:
    explicit Watchdog(QObject* parent = nullptr);
    bool active() const { return timer_.isActive(); }
    int intervalMs() const { return timer_.interval(); }

private:
    QTimer timer_;
};

// What the status line tells: the line and the cameras it and the network serve.
struct ServiceFacts {
    std::string line;             // as the start-up line names it
    bool lineLost = false;        // an unplugged adapter, being reopened
    std::vector<int> slotIds;     // each slot's VISCA id
    std::vector<int> networkIds;  // the ids the cameras file puts on the network
    int notAnswering = 0;         // network cameras silent now
};

// "Line /dev/ttyS0: 5 cameras; network: 2 cameras, 1 not answering". A
// camera is a VISCA id: two slots with one id count once.
std::string statusText(const ServiceFacts& facts);

// Sends STATUS= with the text of `facts()` at once and whenever it changes,
// looking every `intervalMs` on the thread that owns the object, so that
// systemd hears at most one line per interval. `facts` must not block.
class ServiceStatus : public QObject {
public:
    static constexpr int kIntervalMs = 2000;
    explicit ServiceStatus(std::function<ServiceFacts()> facts, int intervalMs = kIntervalMs,
                           QObject* parent = nullptr);
    bool active() const { return timer_.isActive(); }

private:
    void update();
    std::function<ServiceFacts()> facts_;
    QTimer timer_;
    std::string sent_;
};

// Sends READY=1 once `window` has painted its first frame.
void notifyReadyAfterFirstFrame(QWidget* window);

}  // namespace kdx
