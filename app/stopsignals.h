// SIGTERM, SIGINT and SIGHUP as an event on the user-interface thread, so a
// stop (systemctl, a reboot, an upgrade, Ctrl-C) saves the operator's work
// instead of ending the process at once.
#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace kdx {

// Blocks the stop signals in the calling thread. Called before any other
// thread starts, so every thread inherits the mask and no thread is ever
// interrupted by them: they wait for StopSignals to read them.
void blockStopSignals();

// Reads the (blocked) stop signals through a signalfd; made on the
// user-interface thread before it starts other threads (should the signalfd
// fail, that thread takes the signals again and they end the process). The first one emits
// stopRequested; later ones are read and dropped, so a second signal during
// the save changes nothing.
class StopSignals : public QObject {
    Q_OBJECT

public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;
    bool valid() const { return fd_ >= 0; }

signals:
    void stopRequested(int signal);

private:
    void readSignals();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool requested_ = false;
};

}  // namespace kdx
