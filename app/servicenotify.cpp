/*
 * Sends systemd's notification messages, and only while NOTIFY_SOCKET is set, so nothing is sent
 * and no timer is started off systemd. Watchdog and ServiceStatus each run a timer on the thread
 * that owns them. Watchdog pings at half the requested period, and ServiceStatus polls a facts
 * callback, sending STATUS= only when the text changes. FirstFrame is an application-wide event
 * filter that waits for a paint inside one window and then queues READY=1.
 */
#include "app/servicenotify.h"

#include <systemd/sd-daemon.h>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <set>

namespace kdx {

namespace {

bool listening() { return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"); }

// Watches every paint until one of `window`'s widgets has been painted; the
// notification is queued, so it goes out once that frame is flushed.
class FirstFrame : public QObject {
public:
    // Parenting to the window means the filter is deleted with that window if the window is
    // destroyed before it ever paints.
    explicit FirstFrame(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            // Removed at the first matching paint, so that further paints of the same frame cannot
            // queue a second READY=1.
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    notifyService("READY=1");
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        // Never consumes the event, so every paint still reaches its widget.
        return false;
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace

void notifyService(const char* state) {
    if (listening()) sd_notify(0, state);
}

Watchdog::Watchdog(QObject* parent) : QObject(parent) {
    std::uint64_t usec = 0;
    if (!listening() || sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return;
    // For example, WATCHDOG_USEC of 30000000 gives 30000000 / 2000 = 15000 ms. The floor of 1
    // keeps a period under 2 ms from giving a zero interval, and the 2^30 cap keeps the int cast
    // from overflowing.
    const std::uint64_t halfMs = std::max<std::uint64_t>(usec / 2000, 1);
    timer_.setInterval(static_cast<int>(std::min<std::uint64_t>(halfMs, 1u << 30)));
    connect(&timer_, &QTimer::timeout, this, [] { notifyService("WATCHDOG=1"); });
    timer_.start();
}

std::string statusText(const ServiceFacts& facts) {
    // Slots {1,2,2,5} with network {5} leave the line {1,2}, which reads as "2 cameras"; repeated
    // ids count once.
    const std::set<int> network(facts.networkIds.begin(), facts.networkIds.end());
    std::set<int> line;
    for (int id : facts.slotIds)
        if (network.count(id) == 0) line.insert(id);
    const auto cameras = [](std::size_t n) {
        return n == 0 ? std::string("no cameras") : std::to_string(n) + (n == 1 ? " camera" : " cameras");
    };
    std::string text =
        "Line " + facts.line + (facts.lineLost ? " (lost, reopening)" : "") + ": " + cameras(line.size());
    if (!network.empty())
        text += "; network: " + cameras(network.size()) + ", " + std::to_string(facts.notAnswering) + " not answering";
    return text;
}

ServiceStatus::ServiceStatus(std::function<ServiceFacts()> facts, int intervalMs, QObject* parent)
    : QObject(parent), facts_(std::move(facts)) {
    if (!listening()) return;
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &ServiceStatus::update);
    timer_.start();
    // Sends the first line at once instead of after one interval.
    update();
}

void ServiceStatus::update() {
    const std::string text = statusText(facts_());
    if (text == sent_) return;
    sent_ = text;
    notifyService(("STATUS=" + text).c_str());
}

void notifyReadyAfterFirstFrame(QWidget* window) {
    if (!listening()) return;
    qApp->installEventFilter(new FirstFrame(window));
}

}  // namespace kdx
