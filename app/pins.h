// The panel's GPIO wiring, the one place that names its pins. Numbers are
// wiringPi pins (the numbering the panel's GPIO calls take); the table gives
// each one's BCM line and 40-pin header position for the wiring and the
// libgpiod backend.
#pragma once

namespace kdx {

constexpr int kLeftPhaseA = 28;   // left knob, high bit of its 2-bit state
constexpr int kLeftPhaseB = 29;   // left knob, low bit
constexpr int kRightPhaseA = 23;  // right knob, high bit
constexpr int kRightPhaseB = 25;  // right knob, low bit
constexpr int kHighOutputA = 21;  // driven high at start, never changed
constexpr int kHighOutputB = 22;

struct PinWiring {
    int wiringPi;
    int bcm;
    int header;
    bool output;  // outputs are driven high from the moment they are requested
};

constexpr PinWiring kPinWiring[] = {
    {kLeftPhaseA, 20, 38, false},  {kLeftPhaseB, 21, 40, false}, {kRightPhaseA, 13, 33, false},
    {kRightPhaseB, 26, 37, false}, {kHighOutputA, 5, 29, true},  {kHighOutputB, 6, 31, true},
};

}  // namespace kdx
