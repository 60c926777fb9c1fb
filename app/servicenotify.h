// systemd's notification protocol for a Type=notify unit: READY=1 once the
// panel's first frame is on the screen, WATCHDOG=1 from the user-interface
// thread's event loop, so a hung screen is restarted, STOPPING=1 on the way
// out. Nothing at all is sent, and no timer runs, when NOTIFY_SOCKET is unset.
#pragma once

#include <QObject>
#include <QTimer>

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

// Sends READY=1 once `window` has painted its first frame.
void notifyReadyAfterFirstFrame(QWidget* window);

}  // namespace kdx
