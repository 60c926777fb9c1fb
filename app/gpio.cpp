#include "app/gpio.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <gpiod.h>
#include <map>
#include <thread>

namespace kdx {

int bcmLine(int wpiPin) {
    switch (wpiPin) {
    case 28: return 20;
    case 29: return 21;
    case 23: return 13;
    case 25: return 26;
    case 21: return 5;
    case 22: return 6;
    default: return -1;
    }
}

namespace {
SimulatedGpio fallbackGpio;
std::atomic<GpioBackend*> current{&fallbackGpio};
}  // namespace

void useGpioBackend(GpioBackend* backend) { current = backend != nullptr ? backend : &fallbackGpio; }
GpioBackend* gpioBackend() { return current.load(); }

int wiringPiSetup() { return gpioBackend()->setup(); }
void pinMode(int pin, int mode) { gpioBackend()->pinMode(pin, mode); }
void digitalWrite(int pin, int value) { gpioBackend()->digitalWrite(pin, value); }
int digitalRead(int pin) { return gpioBackend()->digitalRead(pin); }
int wiringPiISR(int pin, int edge, IsrFunction fn) { return gpioBackend()->isr(pin, edge, fn); }

// ---- simulated backend

void SimulatedGpio::pinMode(int pin, int mode) {
    if (valid(pin)) modes_[pin] = mode;
}

void SimulatedGpio::digitalWrite(int pin, int value) {
    if (valid(pin)) levels_[pin] = value != 0 ? 1 : 0;
}

int SimulatedGpio::digitalRead(int pin) { return valid(pin) ? levels_[pin].load() : 0; }

int SimulatedGpio::isr(int pin, int edge, IsrFunction fn) {
    if (!valid(pin)) return -1;
    edges_[pin] = edge;
    handlers_[pin] = fn;
    return 0;
}

void SimulatedGpio::setLevel(int pin, int level) {
    if (!valid(pin)) return;
    level = level != 0 ? 1 : 0;
    const int old = levels_[pin].exchange(level);
    if (old == level) return;
    const IsrFunction fn = handlers_[pin].load();
    const int edge = edges_[pin].load();
    const bool rising = level == 1;
    if (fn != nullptr && (edge == INT_EDGE_BOTH || (edge == INT_EDGE_RISING && rising) ||
                          (edge == INT_EDGE_FALLING && !rising)))
        fn();
}

int SimulatedGpio::mode(int pin) const { return valid(pin) ? modes_[pin].load() : -1; }

bool SimulatedGpio::hasHandler(int pin) const { return valid(pin) && handlers_[pin].load() != nullptr; }

void turnSimulatedKnob(SimulatedGpio& gpio, bool left, int detents) {
    const int a = left ? 28 : 23;
    const int b = left ? 29 : 25;
    // First phase leading (00, 10, 11, 01, 00) counts up; second phase leading counts down.
    const int up[4][2] = {{a, 1}, {b, 1}, {a, 0}, {b, 0}};
    const int down[4][2] = {{b, 1}, {a, 1}, {b, 0}, {a, 0}};
    const auto& seq = detents > 0 ? up : down;
    for (int n = detents > 0 ? detents : -detents; n > 0; --n)
        for (const auto& step : seq) gpio.setLevel(step[0], step[1]);
}

// ---- libgpiod backend

struct LibgpiodGpio::Impl {
    std::string chipName;
    gpiod_chip* chip = nullptr;
    std::mutex lock;  // guards the line table against concurrent requests
    std::map<int, gpiod_line*> lines;
};

LibgpiodGpio::LibgpiodGpio(std::string chip) : impl_(new Impl) { impl_->chipName = std::move(chip); }

LibgpiodGpio::~LibgpiodGpio() {
    // Interrupt threads never end, so the chip stays open with the process.
    delete impl_;
}

int LibgpiodGpio::setup() {
    impl_->chip = gpiod_chip_open_lookup(impl_->chipName.c_str());
    if (impl_->chip == nullptr) {
        std::fprintf(stderr, "kdx: GPIO chip %s: %s\n", impl_->chipName.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

namespace {
constexpr const char* kConsumer = "kdx";

gpiod_line* lineFor(gpiod_chip* chip, int pin) {
    const int bcm = bcmLine(pin);
    if (chip == nullptr || bcm < 0) return nullptr;
    return gpiod_chip_get_line(chip, static_cast<unsigned>(bcm));
}
}  // namespace

void LibgpiodGpio::pinMode(int pin, int mode) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    gpiod_line* line = lineFor(impl_->chip, pin);
    if (line == nullptr) return;
    if (gpiod_line_is_requested(line)) gpiod_line_release(line);
    const int rc = mode == OUTPUT ? gpiod_line_request_output(line, kConsumer, 0)
                                  : gpiod_line_request_input(line, kConsumer);
    if (rc < 0) {
        std::fprintf(stderr, "kdx: GPIO pin %d: %s\n", pin, std::strerror(errno));
        return;
    }
    impl_->lines[pin] = line;
}

void LibgpiodGpio::digitalWrite(int pin, int value) {
    std::lock_guard<std::mutex> guard(impl_->lock);
    auto it = impl_->lines.find(pin);
    if (it != impl_->lines.end()) gpiod_line_set_value(it->second, value != 0 ? 1 : 0);
}

int LibgpiodGpio::digitalRead(int pin) {
    gpiod_line* line = nullptr;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        auto it = impl_->lines.find(pin);
        if (it == impl_->lines.end()) return 0;
        line = it->second;
    }
    const int v = gpiod_line_get_value(line);
    return v > 0 ? 1 : 0;
}

int LibgpiodGpio::isr(int pin, int edge, IsrFunction fn) {
    gpiod_line* line = nullptr;
    {
        std::lock_guard<std::mutex> guard(impl_->lock);
        line = lineFor(impl_->chip, pin);
        if (line == nullptr) return -1;
        if (gpiod_line_is_requested(line)) gpiod_line_release(line);
        int rc = -1;
        if (edge == INT_EDGE_RISING) rc = gpiod_line_request_rising_edge_events(line, kConsumer);
        else if (edge == INT_EDGE_FALLING) rc = gpiod_line_request_falling_edge_events(line, kConsumer);
        else rc = gpiod_line_request_both_edges_events(line, kConsumer);
        if (rc < 0) {
            std::fprintf(stderr, "kdx: GPIO pin %d interrupt: %s\n", pin, std::strerror(errno));
            return -1;
        }
        impl_->lines[pin] = line;
    }
    // One interrupt thread per pin, as the handlers expect; it lives as long
    // as the process.
    std::thread([line, fn]() {
        for (;;) {
            const timespec wait{1, 0};
            const int rc = gpiod_line_event_wait(line, &wait);
            if (rc < 0) return;
            if (rc == 0) continue;
            gpiod_line_event event;
            if (gpiod_line_event_read(line, &event) == 0) fn();
        }
    }).detach();
    return 0;
}

}  // namespace kdx
