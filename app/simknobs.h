// Simulation mode's knobs: keys and the mouse wheel turn the simulated
// encoders, so every turn goes through the same decoders as on the Pi.
#pragma once

#include <QObject>

namespace kdx {

class SimulatedGpio;

class SimulatedKnobs : public QObject {
public:
    SimulatedKnobs(SimulatedGpio& gpio, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SimulatedGpio& gpio_;
    QWidget* window_;
    int wheelRemainder_ = 0;  // part of a wheel notch not yet turned
};

}  // namespace kdx
