// A small GPIO layer offering the calls the panel makes, in wiringPi pin
// numbering: the libgpiod backend drives the Pi's header lines, the simulated
// backend lets tests and simulation mode turn the knobs without hardware.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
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

// A GPIO character device: its name (gpiochip4), path and label.
struct GpioChipInfo {
    std::string name;
    std::string path;
    std::string label;
};

// Labels of the chips that carry the 40-pin header: Pi 1 to 3, Pi 4, Pi 5.
extern const char* const kHeaderChipLabels[3];

// The chip the knobs are read from. `path` is empty when none could be
// chosen, with `error` saying why; `note` is the line to print when the
// choice is only a fallback.
struct GpioChipChoice {
    std::string path;
    std::string error;
    std::string note;
};

// Picks the chip for `request`: empty for the header chip by label, falling
// back to gpiochip0; otherwise a path (anything with a '/'), a chip name or a
// chip label. Pure: the chips present are given.
GpioChipChoice chooseGpioChip(const std::string& request, const std::vector<GpioChipInfo>& chips);

// True only for a character device the kernel files under the GPIO bus.
// Looks at the device without opening it; `why` says what it is not.
bool isGpioChipDevice(const std::string& path, std::string* why = nullptr);

// The GPIO chips under /dev, in number order (opened read-only by libgpiod
// only once they are known to be GPIO chips).
std::vector<GpioChipInfo> listGpioChips();

// An edge thread's loop: waits for an edge (`wait` returns >0 for one, 0 on
// timeout, <0 with errno on failure), consumes it (`read` returns 0 when an
// event was read) and calls `handler`. An interrupted wait goes on waiting;
// any other failure ends the loop with one line on standard error.
void waitForEdges(int pin, const std::function<int()>& wait, const std::function<int()>& read,
                  const std::function<void()>& handler);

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

// The Pi's GPIO through libgpiod, on the chip that carries the header lines
// (see chooseGpioChip for `chip`). Without a usable chip every call is a
// no-op and the panel runs without knobs.
class LibgpiodGpio : public GpioBackend {
public:
    explicit LibgpiodGpio(std::string chip = std::string());
    ~LibgpiodGpio() override;
    int setup() override;
    void pinMode(int pin, int mode) override;
    void digitalWrite(int pin, int value) override;
    int digitalRead(int pin) override;
    int isr(int pin, int edge, IsrFunction fn) override;
    // The chip in use and its label ("gpiochip0 (pinctrl-bcm2835)"), or
    // "none" when the knobs are off; for the start-up line.
    std::string describe() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Turns a simulated knob by whole detents: four quadrature steps per detent,
// in the order that moves the knob's counter by +1 or -1 per detent.
void turnSimulatedKnob(SimulatedGpio& gpio, bool left, int detents);

}  // namespace kdx
