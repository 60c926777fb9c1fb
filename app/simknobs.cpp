/*
 * An application-wide event filter that feeds simulated knob turns to turnSimulatedKnob. Q and A
 * turn the left knob by +1 and −1, and P and L turn the right knob. A wheel turns the knob on the
 * half of the window under the pointer. These keys and every wheel event are consumed.
 */
#include "app/simknobs.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <QWidget>

#include "app/gpio.h"

namespace kdx {

SimulatedKnobs::SimulatedKnobs(SimulatedGpio& gpio, QWidget* window) : QObject(window), gpio_(gpio), window_(window) {}

bool SimulatedKnobs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Q: turnSimulatedKnob(gpio_, true, 1); return true;
        case Qt::Key_A: turnSimulatedKnob(gpio_, true, -1); return true;
        case Qt::Key_P: turnSimulatedKnob(gpio_, false, 1); return true;
        case Qt::Key_L: turnSimulatedKnob(gpio_, false, -1); return true;
        default: break;
        }
    } else if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint at = window_->mapFromGlobal(wheel->globalPosition().toPoint());
        const bool left = at.x() < window_->width() / 2;
        wheelRemainder_ += wheel->angleDelta().y();
        // Partial notches are carried over: two deltas of 60 give 0 and then 1 detent. A delta of
        // −180 gives −1 detent and keeps −60, because the division truncates toward zero.
        const int detents = wheelRemainder_ / 120;  // one notch of a common wheel
        wheelRemainder_ -= detents * 120;
        if (detents != 0) turnSimulatedKnob(gpio_, left, detents);
        return true;
    }
    // Any other event, including other keys, passes on unchanged.
    return QObject::eventFilter(watched, event);
}

}  // namespace kdx
