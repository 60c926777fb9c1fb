// A small GPIO layer offering the calls the panel makes, in wiringPi pin
// numbering: the libgpiod backend drives the Pi's header lines, the simulated
// backend lets tests and simulation mode turn the knobs without hardware.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace kdx {

constexpr int INPUT = 0;
constexpr int OUTPUT = 1;
constexpr int LOW = 0;
constexpr int HIGH = 1;
constexpr int INT_EDGE_SETUP = 0;
constexpr int INT_EDGE_FALLING = 1;
constexpr int INT_EDGE_RISING = 2;
constexpr int INT_EDGE_BOTH = 3;

using IsrFunction = void (*)();

class GpioBackend {
public:
    virtual ~GpioBackend() = default;
    virtual int setup() = 0;
    virtual void pinMode(int pin, int mode) = 0;
    virtual void digitalWrite(int pin, int value) = 0;
    virtual int digitalRead(int pin) = 0;
    virtual int isr(int pin, int edge, IsrFunction fn) = 0;
};

// wiringPi pin number to BCM GPIO line for the pins the panel uses; -1 for others.
int bcmLine(int wpiPin);

// The backend every call below goes to. Owned by the caller; must outlive use.
void useGpioBackend(GpioBackend* backend);
GpioBackend* gpioBackend();

int wiringPiSetup();
void pinMode(int pin, int mode);
void digitalWrite(int pin, int value);
int digitalRead(int pin);
int wiringPiISR(int pin, int edge, IsrFunction fn);

// Pins held in memory. Setting an input's level runs its registered handler
// on the calling thread when the edge matches, as an interrupt would.
class SimulatedGpio : public GpioBackend {
public:
    static constexpr int kPins = 64;
    int setup() override { return 0; }
    void pinMode(int pin, int mode) override;
    void digitalWrite(int pin, int value) override;
    int digitalRead(int pin) override;
    int isr(int pin, int edge, IsrFunction fn) override;

    // Drives an input pin from outside (a knob being turned).
    void setLevel(int pin, int level);
    int mode(int pin) const;
    bool hasHandler(int pin) const;

private:
    static bool valid(int pin) { return pin >= 0 && pin < kPins; }
    std::atomic<int> levels_[kPins]{};
    std::atomic<int> modes_[kPins]{};
    std::atomic<IsrFunction> handlers_[kPins]{};
    std::atomic<int> edges_[kPins]{};
};

// The Pi's GPIO through libgpiod, on the chip that carries the header lines.
class LibgpiodGpio : public GpioBackend {
public:
    explicit LibgpiodGpio(std::string chip = "gpiochip0");
    ~LibgpiodGpio() override;
    int setup() override;
    void pinMode(int pin, int mode) override;
    void digitalWrite(int pin, int value) override;
    int digitalRead(int pin) override;
    int isr(int pin, int edge, IsrFunction fn) override;

private:
    struct Impl;
    Impl* impl_;
};

// Turns a simulated knob by whole detents: four quadrature steps per detent,
// in the order that moves the knob's counter by +1 or -1 per detent.
void turnSimulatedKnob(SimulatedGpio& gpio, bool left, int detents);

}  // namespace kdx
