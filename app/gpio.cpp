/*
 * Implements the panel's GPIO layer: wiringPi-style free functions forward to whichever backend is
 * installed, and an in-memory SimulatedGpio is used until another is set. The libgpiod backend
 * picks the chip carrying the header lines and confirms through sysfs that it is a GPIO character
 * device before opening it. It then maps wiringPi pins to BCM lines through the pin table and
 * requests each line as input, output or edge source. Each edge request starts a detached thread
 * that waits on the line and calls the handler, while the simulated backend calls handlers
 * directly from setLevel.
 */
#include "app/gpio.h"

#include <dirent.h>
#include <gpiod.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "app/pins.h"

namespace kdx {

namespace {
// Linear search of kPinWiring; nullptr for a pin the table does not name, which callers turn into
// -1 or a skipped request.
const PinWiring* wiring(int wpiPin) {
    for (const PinWiring& p : kPinWiring)
        if (p.wiringPi == wpiPin) return &p;
    return nullptr;
}
}  // namespace

int bcmLine(int wpiPin) {
    const PinWiring* p = wiring(wpiPin);
    return p != nullptr ? p->bcm : -1;
}

// ---- choosing the chip

const char* const kHeaderChipLabels[3] = {"pinctrl-bcm2835", "pinctrl-bcm2711", "pinctrl-rp1"};

GpioChipChoice chooseGpioChip(const std::string& request, const std::vector<GpioChipInfo>& chips) {
    GpioChipChoice choice;
    // With an empty request, the labels are tried in kHeaderChipLabels order over every chip, then
    // gpiochip0 with a note, and failing both an error with an empty path.
    if (request.empty()) {
        // By label first: on a Pi 5 with an older kernel gpiochip0 is the
        // SoC's own controller, and its lines 20 and 26 are not the knobs.
        for (const char* label : kHeaderChipLabels)
            for (const GpioChipInfo& c : chips)
                if (c.label == label) {
                    choice.path = c.path;
                    return choice;
                }
        for (const GpioChipInfo& c : chips)
            if (c.name == "gpiochip0") {
                choice.path = c.path;
                choice.note = "kdx: no GPIO chip labelled pinctrl-bcm2835, pinctrl-bcm2711 or pinctrl-rp1; using " +
                              c.name + (c.label.empty() ? std::string() : " (" + c.label + ")");
                return choice;
            }
        choice.error = "kdx: no GPIO chip found; the knobs are off";
        return choice;
    }
    // A '/' marks a path, taken as given without consulting the chip list; setup still checks it
    // with isGpioChipDevice afterwards.
    if (request.find('/') != std::string::npos) {
        choice.path = request;
        return choice;
    }
    // Names are tried before labels, so a request matching one chip's name and another chip's
    // label picks the named one.
    for (const GpioChipInfo& c : chips)
        if (c.name == request) {
            choice.path = c.path;
            return choice;
        }
    for (const GpioChipInfo& c : chips)
        if (c.label == request) {
            choice.path = c.path;
            return choice;
        }
    choice.error = "kdx: GPIO chip " + request + ": no chip has that name or label; the knobs are off";
    return choice;
}

bool isGpioChipDevice(const std::string& path, std::string* why) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (why != nullptr) *why = std::strerror(errno);
        return false;
    }
    if (!S_ISCHR(st.st_mode)) {
        if (why != nullptr) *why = "not a GPIO chip (not a character device)";
        return false;
    }
    // The device's own sysfs entry says which bus it is on; a terminal or any
    // other character device is never opened.
    char link[64];
    // The character device's major:minor numbers locate its sysfs entry, whose subsystem link ends
    // in the bus name.
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major(st.st_rdev), minor(st.st_rdev));
    char target[4096];
    // readlink does not terminate the text, so one byte is kept free for the terminator written
    // below; a failed or empty read falls through to the rejection.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0) {
        target[n] = '\0';
        const char* base = std::strrchr(target, '/');
        if (std::strcmp(base != nullptr ? base + 1 : target, "gpio") == 0) return true;
    }
    if (why != nullptr) *why = "not a GPIO chip";
    return false;
}

std::vector<GpioChipInfo> listGpioChips() {
    std::vector<GpioChipInfo> chips;
    DIR* dir = ::opendir("/dev");
    if (dir == nullptr) return chips;
    while (const dirent* e = ::readdir(dir)) {
        // Only entries whose name starts with gpiochip are considered.
        if (std::strncmp(e->d_name, "gpiochip", 8) != 0) continue;
        GpioChipInfo info;
        info.name = e->d_name;
        info.path = "/dev/" + info.name;
        // Entries that are not GPIO chips are skipped before libgpiod opens them; a chip that
        // passes but cannot be opened is still listed, with an empty label.
        if (!isGpioChipDevice(info.path)) continue;
        if (gpiod_chip* chip = gpiod_chip_open(info.path.c_str())) {
            info.label = gpiod_chip_label(chip);
            gpiod_chip_close(chip);
        }
        chips.push_back(info);
    }
    ::closedir(dir);
    // Sorts by the number after "gpiochip", so gpiochip10 follows gpiochip4 instead of coming
    // before it as in string order; a name with no digits there counts as 0 through atoi.
    std::sort(chips.begin(), chips.end(), [](const GpioChipInfo& a, const GpioChipInfo& b) {
        return std::atoi(a.name.c_str() + 8) < std::atoi(b.name.c_str() + 8);
    });
    return chips;
}

void waitForEdges(int pin, const std::function<int()>& wait, const std::function<int()>& read,
                  const std::function<void()>& handler) {
    for (;;) {
        const int rc = wait();
        if (rc < 0) {
            if (errno == EINTR) continue;  // a signal is no reason to stop counting this knob
            std::fprintf(stderr, "kdx: GPIO pin %d: waiting for edges failed: %s; this pin is no longer read\n", pin,
                         std::strerror(errno));
            return;
        }
        // A timeout just waits again; an event whose read returns non-zero is dropped without
        // calling the handler.
        if (rc == 0) continue;
        if (read() == 0) handler();
    }
}

namespace {
SimulatedGpio fallbackGpio;
// Atomic so calls from the edge threads and the main thread load the installed pointer without a
// lock; it starts on fallbackGpio, so calls before useGpioBackend go to memory.
std::atomic<GpioBackend*> current{&fallbackGpio};
}  // namespace

// Passing null puts the simulated fallback back in place.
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

// Registration only records the edge kind and handler; setLevel is what runs the handler.
int SimulatedGpio::isr(int pin, int edge, IsrFunction fn) {
    if (!valid(pin)) return -1;
    edges_[pin] = edge;
    handlers_[pin] = fn;
    return 0;
}

void SimulatedGpio::setLevel(int pin, int level) {
    if (!valid(pin)) return;
    level = level != 0 ? 1 : 0;
    // exchange stores the new level and returns the old one in a single step, so an unchanged
    // level raises no edge; e.g. setting 1 on a pin already at 1 returns here.
    const int old = levels_[pin].exchange(level);
    if (old == level) return;
    const IsrFunction fn = handlers_[pin].load();
    const int edge = edges_[pin].load();
    // The edge kind follows the new level: 1 is rising, 0 is falling, and a handler registered for
    // INT_EDGE_BOTH runs on either.
    const bool rising = level == 1;
    if (fn != nullptr &&
        (edge == INT_EDGE_BOTH || (edge == INT_EDGE_RISING && rising) || (edge == INT_EDGE_FALLING && !rising)))
        fn();
}

int SimulatedGpio::mode(int pin) const { return valid(pin) ? modes_[pin].load() : -1; }

bool SimulatedGpio::hasHandler(int pin) const { return valid(pin) && handlers_[pin].load() != nullptr; }

void turnSimulatedKnob(SimulatedGpio& gpio, bool left, int detents) {
    const int a = left ? kLeftPhaseA : kRightPhaseA;
    const int b = left ? kLeftPhaseB : kRightPhaseB;
    // First phase leading (00, 10, 11, 01, 00) counts up; second phase leading counts down.
    const int up[4][2] = {{a, 1}, {b, 1}, {a, 0}, {b, 0}};
    const int down[4][2] = {{b, 1}, {a, 1}, {b, 0}, {a, 0}};
    // Each sequence changes one pin per step and ends with both pins low again, so every step is a
    // single edge; a negative count runs the down sequence |detents| times, and zero runs nothing.
    const auto& seq = detents > 0 ? up : down;
    for (int n = detents > 0 ? detents : -detents; n > 0; --n)
        for (const auto& step : seq) gpio.setLevel(step[0], step[1]);
}

// ---- libgpiod backend

struct LibgpiodGpio::Impl {
    std::string request;
    gpiod_chip* chip = nullptr;
    std::mutex lock;  // guards the line table against concurrent requests
    std::map<int, gpiod_line*> lines;
};

// Only the request is stored here; the chip is chosen and opened in setup.
LibgpiodGpio::LibgpiodGpio(std::string chip) : impl_(std::make_unique<Impl>()) { impl_->request = std::move(chip); }

// Interrupt threads never end, so the chip stays open with the process.
LibgpiodGpio::~LibgpiodGpio() = default;

int LibgpiodGpio::setup() {
    // Chooses among the chips present now, then checks the chosen path itself, which is the only
    // check a '/' request gets.
    const GpioChipChoice choice = chooseGpioChip(impl_->request, listGpioChips());
    if (choice.path.empty()) {
        std::fprintf(stderr, "%s\n", choice.error.c_str());
        return -1;
    }
    std::string why;
    if (!isGpioChipDevice(choice.path, &why)) {
        std::fprintf(stderr, "kdx: GPIO chip %s: %s; the knobs are off\n", choice.path.c_str(), why.c_str());
        return -1;
    }
    if (!choice.note.empty()) std::fprintf(stderr, "%s\n", choice.note.c_str());
    // If this stays null, lineFor returns null for every pin and the other methods do nothing.
    impl_->chip = gpiod_chip_open(choice.path.c_str());
    if (impl_->chip == nullptr) {
        std::fprintf(stderr, "kdx: GPIO chip %s: %s; the knobs are off\n", choice.path.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

std::string LibgpiodGpio::describe() const {
    if (impl_->chip == nullptr) return "none";
    const std::string label = gpiod_chip_label(impl_->chip);
    return std::string(gpiod_chip_name(impl_->chip)) + (label.empty() ? std::string() : " (" + label + ")");
}

namespace {
constexpr const char* kConsumer = "kdx";

// Null for an unopened chip or a pin outside the wiring table, which makes pinMode and isr return
// without requesting anything.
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
    // A line already requested, e.g. as an edge source, is released first so it can be requested
    // again in the new mode.
    if (gpiod_line_is_requested(line)) gpiod_line_release(line);
    // The panel's outputs are only ever high: request them high, so they
    // never pulse low while the panel starts.
    const PinWiring* w = wiring(pin);
    // Table outputs start at 1; an output pin not flagged in the table starts at 0.
    const int initial = w != nullptr && w->output ? 1 : 0;
    const int rc = mode == OUTPUT ? gpiod_line_request_output(line, kConsumer, initial)
                                  : gpiod_line_request_input(line, kConsumer);
    if (rc < 0) {
        std::fprintf(stderr, "kdx: GPIO pin %d: %s\n", pin, std::strerror(errno));
        return;
    }
    // Only a line whose request succeeded enters the table, and digitalWrite and digitalRead
    // ignore pins that are not in it.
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
        // The lock covers only the lookup; gpiod_line_get_value runs after it is released, so the
        // read does not hold up other pins' requests.
        std::lock_guard<std::mutex> guard(impl_->lock);
        auto it = impl_->lines.find(pin);
        if (it == impl_->lines.end()) return 0;
        line = it->second;
    }
    const int v = gpiod_line_get_value(line);
    // A negative result from libgpiod reads as 0, the same as a low pin.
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
        // Any edge value other than rising or falling, INT_EDGE_SETUP included, requests both
        // edges.
        if (edge == INT_EDGE_RISING)
            rc = gpiod_line_request_rising_edge_events(line, kConsumer);
        else if (edge == INT_EDGE_FALLING)
            rc = gpiod_line_request_falling_edge_events(line, kConsumer);
        else
            rc = gpiod_line_request_both_edges_events(line, kConsumer);
        if (rc < 0) {
            std::fprintf(stderr, "kdx: GPIO pin %d interrupt: %s\n", pin, std::strerror(errno));
            return -1;
        }
        impl_->lines[pin] = line;
    }
    // One interrupt thread per pin, as the handlers expect; it lives as long
    // as the process.
    std::thread([pin, line, fn]() {
        waitForEdges(
            pin,
            [line] {
                // A one-second timeout makes the wait return 0, which waitForEdges treats as "wait
                // again".
                const timespec timeout{1, 0};
                return gpiod_line_event_wait(line, &timeout);
            },
            [line] {
                gpiod_line_event event;
                // Consumes the pending event; gpiod_line_event_read returns 0 on success, which is
                // what lets waitForEdges call the handler.
                return gpiod_line_event_read(line, &event);
            },
            fn);
    }).detach();
    return 0;
}

}  // namespace kdx
