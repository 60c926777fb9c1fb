// kdx-soak: a seeded random operator on the real window, headless. It taps
// whatever is visible, holds controls past their 2 s, turns both knobs by
// random amounts, switches help mode and now and then restarts the panel,
// and checks every packet that reaches the line and every record after every
// event. The first failure stops the run with the events that led to it; the
// same seed replays the same run.
//
//   kdx-soak --seed 7 --events 5000
//   kdx-soak --events 1000000 --restart-every 20000
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "camera/camera.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "control/knobs.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"
#include "visca/commands.h"
#include "visca/packetdecode.h"

using namespace kdx;

namespace {

using Bytes = std::vector<std::uint8_t>;

// splitmix64: small, fast, and the same sequence on every machine and
// library, so a seed replays exactly.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool percent(int p) { return below(100) < p; }

private:
    std::uint64_t state_;
};

// Ranges every record field must stay in, whatever the model: the widest
// limits of the model table, the fixed ones of the operations, and the
// identity and page numbers.
struct FieldRange {
    const char* name;
    int Camera::*field;
    int low, high;
};

const FieldRange kFieldRanges[] = {
    {"id", &Camera::id, 1, 7},
    {"address", &Camera::address, 0x81, 0x87},
    {"slot", &Camera::slot, 1, 7},
    {"labelnum", &Camera::labelnum, -27, 999},
    {"editlabelnum", &Camera::editlabelnum, -27, 999},
    {"editid", &Camera::editid, 0, 7},
    {"page", &Camera::page, 0, 28},
    {"prevpage", &Camera::prevpage, 0, 28},
    {"model", &Camera::model, 0, 5},
    {"outputformat", &Camera::outputformat, 0, 30},
    {"profile", &Camera::profile, 1, 7},
    {"wbmode", &Camera::wbmode, 1, 7},
    {"redgain", &Camera::redgain, 0, 255},
    {"bluegain", &Camera::bluegain, 0, 255},
    {"saturation", &Camera::saturation, 0, 16},
    {"hue", &Camera::hue, 0, 14},
    {"sharpness", &Camera::sharpness, 0, 100},
    {"noisereduction", &Camera::noisereduction, 0, 3},
    {"shutter", &Camera::shutter, 0, 100},
    {"iris", &Camera::iris, 0, 100},
    {"brightness", &Camera::brightness, 0, 14},
    {"gain", &Camera::gain, 0, 100},
    {"pedestal", &Camera::pedestal, 0, 32},
    {"gamma", &Camera::gamma, 0, 10},
    {"zoompos", &Camera::zoompos, 0, 65535},
    {"focuspos", &Camera::focuspos, 0, 65535},
    {"dzoom", &Camera::dzoom, 1, 12},
    {"zoomstep", &Camera::zoomstep, 0, 65535 / 25},
    {"focusstep", &Camera::focusstep, 0, 65535 / 25},
    {"panspeed", &Camera::panspeed, 0, 24},
    {"tiltspeed", &Camera::tiltspeed, 0, 24},
    {"fav1", &Camera::fav1, 1, 17},
    {"fav2", &Camera::fav2, 1, 17},
    {"fav3", &Camera::fav3, 1, 17},
    {"fav4", &Camera::fav4, 1, 17},
    {"favslot", &Camera::favslot, 1, 4},
};

// The fields a restart must show as they were: the value fields of the pages
// (the lens position fields are written only when the lens moves).
const char* const kShownFields[] = {"CGain", "Hue",   "W_RGain",    "W_BGain", "Sharpness", "NR",
                                    "Gamma", "Shutter", "Gain",     "Brightness", "Iris",   "Fav1",
                                    "Fav2",  "Fav3",  "Fav4"};
const char* const kCameraButtons[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG"};

// Controls whose hold does something of its own.
const char* const kHoldable[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG",
                                 "BtFav1",  "BtFav2",  "BtFav3",  "BtFav4",  "Wide",    "Tele",    "BigTilt",
                                 "BigPan",  "Bt1PWB"};

enum class RestartFrom { Memory, Files };

struct Options {
    std::uint64_t seed = 0;
    bool seedGiven = false;
    long events = 10000;
    long restartEvery = 0;  // mean events between restarts; 0: never
    RestartFrom restartFrom = RestartFrom::Memory;
    long injectAt = -1;     // write a damaged packet at this event (checks the checker)
    int trail = 30;
};

// Closes every modal dialog as soon as it shows, so that no nested event loop
// holds the run. `answer` may take a dialog first (scripted file and name
// dialogs); what it leaves is rejected.
class ModalCloser : public QObject {
public:
    std::function<bool(QWidget*)> answer;
    long closed = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w != nullptr && w->isWindow() && w->isModal()) QTimer::singleShot(0, this, [this] { closeAll(); });
        }
        return false;
    }

    void closeAll() {
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* w = QApplication::activeModalWidget();
            if (w == nullptr) return;
            ++closed;
            if (answer && answer(w)) continue;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            else
                w->close();
        }
    }
};

// What a restart must bring back: the start-up push and slot 1's screen.
struct ScreenShot {
    int page = -1;
    QStringList texts;
    bool operator==(const ScreenShot& o) const { return page == o.page && texts == o.texts; }
};

class PacketRecorder : public PacketSink {
public:
    std::vector<Bytes> packets;
    void send(const std::uint8_t* data, std::size_t length) override { packets.emplace_back(data, data + length); }
};

// Processor seconds of this process, and its largest resident size in MB.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

class Soak {
public:
    explicit Soak(const Options& o) : opt_(o), rng_(o.seed) {}
    ~Soak() {
        window_.reset();
        if (master_ >= 0) ::close(master_);
    }

    bool setUp();
    bool run();
    void report(double seconds) const;

private:
    // The line
    bool openLine();
    void readLine(int waitMs);
    void drainQuiet();
    bool checkPackets(std::vector<DecodedPacket>* keep = nullptr);

    // The panel
    void resetProcessState();
    bool startWindow();
    bool restart();
    ScreenShot screenOf(MainWindow& w) const;
    std::vector<Bytes> expectedStartupPush() const;
    bool checkRecords();

    // The operator
    void event(long n);
    QAbstractButton* visibleButton(bool preferHoldable);
    void tap(QAbstractButton* b);
    void hold(QAbstractButton* b);
    void turn(int knob, int detents);
    void fireTimers(int intervalMs);
    std::string where() const;
    void note(std::string what);
    void fail(const std::string& why);

    Options opt_;
    Rng rng_;
    QTemporaryDir home_;
    int master_ = -1;
    std::string slavePath_;
    std::unique_ptr<MainWindow> window_;
    std::vector<QAbstractButton*> buttons_;
    QTimer* tick_ = nullptr;
    ModalCloser closer_;
    PacketDecoder decoder_;
    Bytes pendingBytes_;
    std::deque<std::string> trail_;
    long current_ = 0;
    long eventsRun_ = 0;
    long packets_ = 0;
    long restarts_ = 0;
    std::uint64_t digest_ = 1469598103934665603ull;  // FNV-1a over the whole stream
    std::string failure_;
};

bool Soak::openLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        std::fprintf(stderr, "kdx-soak: no pseudo-terminal: %s\n", std::strerror(errno));
        return false;
    }
    slavePath_ = ptsname(master_);
    // Raw before the panel opens it, so nothing is translated on the way.
    termios t;
    if (tcgetattr(master_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
    return true;
}

// Takes what the line holds, waiting up to waitMs for the first bytes.
void Soak::readLine(int waitMs) {
    std::uint8_t buf[8192];
    int wait = waitMs;
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) return;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) digest_ = (digest_ ^ buf[i]) * 1099511628211ull;
        pendingBytes_.insert(pendingBytes_.end(), buf, buf + n);
        wait = 0;
    }
}

// Everything the panel has written so far has arrived.
void Soak::drainQuiet() {
    for (int i = 0; i < 100; ++i) {
        const std::size_t before = pendingBytes_.size();
        readLine(20);
        if (pendingBytes_.size() == before) return;
    }
}

bool Soak::checkPackets(std::vector<DecodedPacket>* keep) {
    std::vector<DecodedPacket> packets = decoder_.feed(pendingBytes_);
    pendingBytes_.clear();
    for (DecodedPacket& p : packets) {
        ++packets_;
        if (!p.ok()) {
            fail("packet " + p.describe());
            return false;
        }
        if (keep != nullptr) keep->push_back(std::move(p));
    }
    return true;
}

// What a new process starts with; the records are process-wide too.
void Soak::resetProcessState() {
    cur1 = 0;
    cur2 = 0;
    infoflag = false;
    checkencoder = false;
    viscaidnum = 1;
}

bool Soak::startWindow() {
    PortChoice port;
    port.path = slavePath_;
    window_ = std::make_unique<MainWindow>(port);
    window_->setFixedSize(480, 320);
    window_->show();
    buttons_.clear();
    for (QAbstractButton* b : window_->findChildren<QAbstractButton*>()) buttons_.push_back(b);
    tick_ = nullptr;
    for (QTimer* t : window_->findChildren<QTimer*>())
        if (t->isActive() && t->interval() == 50) tick_ = t;
    QCoreApplication::processEvents();
    return true;
}

bool Soak::setUp() {
    if (!home_.isValid()) {
        std::fprintf(stderr, "kdx-soak: no temporary folder\n");
        return false;
    }
    // Files go to a folder of this run only.
    paths().home = home_.filePath(QStringLiteral("home")).toStdString();
    paths().media = home_.filePath(QStringLiteral("media")).toStdString();
    for (const std::string& dir : {paths().autosaveDir(), paths().profilesDir(), paths().home + "/Profiles/Names",
                                   paths().media})
        QDir().mkpath(QString::fromStdString(dir));
    if (!openLine()) return false;

    qApp->installEventFilter(&closer_);
    for (Camera* c : {camA, camB, camC, camD, camE, camF, camG}) *c = Camera();
    resetProcessState();
    current_ = 0;
    note("start");
    startWindow();
    drainQuiet();
    std::vector<DecodedPacket> push;
    if (!checkPackets(&push)) return false;
    if (push.size() < 7) {
        fail("start-up push of " + std::to_string(push.size()) + " packets");
        return false;
    }
    return checkRecords();
}

ScreenShot Soak::screenOf(MainWindow& w) const {
    ScreenShot s;
    if (auto* stack = w.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))) s.page = stack->currentIndex();
    for (const char* name : kShownFields) {
        auto* field = w.findChild<QLineEdit*>(QString::fromLatin1(name));
        s.texts << QString::fromLatin1(name) + QLatin1Char('=') + (field ? field->text() : QStringLiteral("<none>"));
    }
    for (const char* name : kCameraButtons) {
        auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
        s.texts << QString::fromLatin1(name) + QLatin1Char('=') + (b ? b->text() : QStringLiteral("<none>"));
    }
    return s;
}

// The push a start-up sends for the records as they are now: each slot's
// full state in slot order, on one packet set as in the window.
std::vector<Bytes> Soak::expectedStartupPush() const {
    Camera copies[7];
    CameraSlots table;
    for (int n = 1; n <= 7; ++n) {
        copies[n - 1] = window_->cameraSlots().pull(n);
        const Camera before = copies[n - 1];
        table.initcamera(&copies[n - 1], n);
        if (opt_.restartFrom == RestartFrom::Files) {
            // The files bring each slot's own identity back.
            copies[n - 1].id = before.id;
            copies[n - 1].address = before.address;
            copies[n - 1].labelnum = before.labelnum;
        }
    }
    PacketSet packets;
    PacketRecorder recorder;
    NoScreen screen;
    Commands commands(table, packets, recorder, screen);
    for (int n = 1; n <= 7; ++n) {
        table.select(n);
        commands.block485();
    }
    return recorder.packets;
}

std::string shotText(const ScreenShot& s) {
    return "page " + std::to_string(s.page) + " " + s.texts.join(QLatin1Char(' ')).toStdString();
}

bool Soak::restart() {
    ++restarts_;
    drainQuiet();
    if (!checkPackets()) return false;

    // A new process starts without help mode and with the knobs at rest.
    resetProcessState();
    const std::vector<Bytes> expected = expectedStartupPush();
    MainWindow& old = *window_;
    old.cameraSlots().select(1);
    int page = old.cameraSlots().pull(1).page;
    if (page == 10 || page == 18 || page == 19) page = 0;  // start-up never reopens these
    old.updateui(0, false);
    ScreenShot before = screenOf(old);
    before.page = page;

    if (opt_.restartFrom == RestartFrom::Files) {
        QMetaObject::invokeMethod(&old, "autosave");
        for (Camera* c : {camA, camB, camC, camD, camE, camF, camG}) *c = Camera();
    }
    window_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    startWindow();

    std::size_t bytes = 0;
    for (const Bytes& p : expected) bytes += p.size();
    for (int i = 0; i < 150 && pendingBytes_.size() < bytes; ++i) readLine(20);
    drainQuiet();
    std::vector<DecodedPacket> push;
    if (!checkPackets(&push)) return false;
    std::vector<Bytes> sent;
    for (const DecodedPacket& p : push) sent.push_back(p.bytes);
    if (sent != expected) {
        std::size_t i = 0;
        while (i < sent.size() && i < expected.size() && sent[i] == expected[i]) ++i;
        fail("start-up push after a restart differs at packet " + std::to_string(i + 1) + ": sent " +
             (i < sent.size() ? hexText(sent[i]) : std::string("nothing")) + ", before the restart " +
             (i < expected.size() ? hexText(expected[i]) : std::string("nothing")));
        return false;
    }
    const ScreenShot after = screenOf(*window_);
    if (!(after == before)) {
        fail("screen after a restart: " + shotText(after) + "; before: " + shotText(before));
        return false;
    }
    return true;
}

bool Soak::checkRecords() {
    for (int n = 1; n <= 7; ++n) {
        const Camera& c = window_->cameraSlots().pull(n);
        for (const FieldRange& r : kFieldRanges) {
            const int v = c.*(r.field);
            if (v < r.low || v > r.high) {
                fail("record of slot " + std::to_string(n) + ": " + r.name + " " + std::to_string(v) + " outside " +
                     std::to_string(r.low) + ".." + std::to_string(r.high));
                return false;
            }
        }
        if (c.wbmode == 5) {
            fail("record of slot " + std::to_string(n) + ": wbmode 5 is a request, never a mode");
            return false;
        }
    }
    if (viscaidnum < 1 || viscaidnum > 7) {
        fail("VISCA id page number " + std::to_string(viscaidnum) + " outside 1..7");
        return false;
    }
    return true;
}

std::string Soak::where() const {
    const CameraSlots& s = window_->cameraSlots();
    return " [cam " + std::to_string(s.selected()) + ", page " + std::to_string(s.setcamera().page) +
           (infoflag ? ", help" : "") + "]";
}

void Soak::note(std::string what) {
    trail_.push_back("#" + std::to_string(current_) + " " + what);
    while (static_cast<int>(trail_.size()) > opt_.trail) trail_.pop_front();
}

void Soak::fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
}

QAbstractButton* Soak::visibleButton(bool preferHoldable) {
    std::vector<QAbstractButton*> shown;
    for (QAbstractButton* b : buttons_) {
        if (!b->isVisible() || !b->isEnabled()) continue;
        if (preferHoldable) {
            bool holdable = false;
            for (const char* name : kHoldable) holdable = holdable || b->objectName() == QLatin1String(name);
            if (!holdable) continue;
        }
        shown.push_back(b);
    }
    if (shown.empty()) return preferHoldable ? visibleButton(false) : nullptr;
    return shown[static_cast<std::size_t>(rng_.below(static_cast<int>(shown.size())))];
}

// A timer's own signal, as if its time had come; a single-shot timer ends.
void Soak::fireTimers(int intervalMs) {
    for (QTimer* t : window_->findChildren<QTimer*>()) {
        if (!t->isActive() || t->interval() != intervalMs) continue;
        if (t->isSingleShot()) t->stop();
        QMetaObject::invokeMethod(t, "timeout");
    }
}

void Soak::tap(QAbstractButton* b) {
    note("tap " + b->objectName().toStdString() + where());
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

void Soak::hold(QAbstractButton* b) {
    note("hold " + b->objectName().toStdString() + where());
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    fireTimers(2000);  // the 2 s hold timers, without waiting 2 s
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
}

void Soak::turn(int knob, int detents) {
    note(std::string(knob == 1 ? "left" : "right") + " knob " + (detents > 0 ? "+" : "") + std::to_string(detents) +
         where());
    std::atomic<std::int32_t>& counter = knob == 1 ? cur1 : cur2;
    counter.fetch_add(detents);
    if (tick_ != nullptr)
        QMetaObject::invokeMethod(tick_, "timeout");
    else
        QMetaObject::invokeMethod(window_.get(), "updateval");
}

void Soak::event(long n) {
    current_ = n;
    const int kind = rng_.below(100);
    if (opt_.restartEvery > 0 && rng_.below(static_cast<int>(opt_.restartEvery)) == 0) {
        note("restart");
        restart();
        return;
    }
    if (kind < 50) {
        if (QAbstractButton* b = visibleButton(false)) tap(b);
    } else if (kind < 56) {
        if (QAbstractButton* b = visibleButton(true)) hold(b);
    } else if (infoflag ? kind < 71 : kind < 58) {
        // Help mode is visited briefly: most controls are dead while it is on.
        if (auto* info = window_->findChild<QAbstractButton*>(QStringLiteral("BtInfo"))) {
            note(std::string("help ") + (infoflag ? "off" : "on") + where());
            QTest::mouseClick(info, Qt::LeftButton, Qt::NoModifier, info->rect().center());
        }
    } else {
        const int size = rng_.below(100);
        int detents = size < 70 ? rng_.between(1, 3) : size < 90 ? rng_.between(4, 20) : size < 98 ? rng_.between(21, 200)
                                                                                               : rng_.between(201, 5000);
        if (rng_.percent(50)) detents = -detents;
        turn(rng_.percent(50) ? 1 : 2, detents);
    }
    if (n == opt_.injectAt) {
        // A torn red gain packet, as a broken line would carry it.
        note("inject a damaged packet");
        const int fd = ::open(slavePath_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        const std::uint8_t bad[] = {0x83, 0x01, 0x04, 0x43, 0x00, 0x00, 0x1F, 0x03, 0xFF};
        if (fd >= 0) {
            if (::write(fd, bad, sizeof bad) != static_cast<ssize_t>(sizeof bad)) fail("could not inject");
            ::close(fd);
        }
        drainQuiet();
    }
}

bool Soak::run() {
    long since = 0;
    for (long n = 1; n <= opt_.events && failure_.empty(); ++n) {
        event(n);
        // Repaints and other queued work; every few events is enough to
        // exercise them, and painting is most of a run's time.
        if (n % 4 == 0) QCoreApplication::processEvents();
        if (QApplication::activeModalWidget() != nullptr) closer_.closeAll();
        if (++since == 200) {
            since = 0;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        readLine(0);
        if (failure_.empty()) checkPackets();
        if (failure_.empty()) checkRecords();
        eventsRun_ = n;
        if (n % 100000 == 0)
            std::fprintf(stderr, "kdx-soak: %ld events, %ld packets, %.0f s processor, %.0f MB\n", n, packets_,
                         cpuSeconds(), peakMegabytes());
    }
    if (failure_.empty()) {
        drainQuiet();
        checkPackets();
        for (const DecodedPacket& p : decoder_.finish()) {
            ++packets_;
            if (!p.ok()) fail("packet " + p.describe());
        }
    }
    return failure_.empty();
}

void Soak::report(double seconds) const {
    std::printf("kdx-soak: seed %llu, %ld events, %ld packets checked, %ld restarts, %ld dialogs closed\n",
                static_cast<unsigned long long>(opt_.seed), eventsRun_, packets_, restarts_, closer_.closed);
    const double cpu = cpuSeconds();
    std::printf("kdx-soak: %.1f s (%.1f s processor), %.0f events/s (%.0f per processor second), peak %.0f MB, "
                "stream digest %016llx\n",
                seconds, cpu, seconds > 0 ? static_cast<double>(eventsRun_) / seconds : 0.0,
                cpu > 0 ? static_cast<double>(eventsRun_) / cpu : 0.0, peakMegabytes(),
                static_cast<unsigned long long>(digest_));
    if (failure_.empty()) {
        std::printf("kdx-soak: passed\n");
        return;
    }
    std::printf("kdx-soak: first failure at event %ld: %s\n", current_, failure_.c_str());
    std::printf("kdx-soak: the events that led to it:\n");
    for (const std::string& line : trail_) std::printf("  %s\n", line.c_str());
    std::printf("kdx-soak: replay with --seed %llu --events %ld", static_cast<unsigned long long>(opt_.seed), current_);
    if (opt_.restartEvery > 0)
        std::printf(" --restart-every %ld --restart-from %s", opt_.restartEvery,
                    opt_.restartFrom == RestartFrom::Files ? "files" : "memory");
    if (opt_.injectAt >= 0) std::printf(" --inject-fault %ld", opt_.injectAt);
    std::printf("\n");
}

const char* const kUsage =
    "Usage: kdx-soak [--seed N] [--events N] [--restart-every N] [--restart-from memory|files]\n"
    "                [--trail N] [--inject-fault N]\n"
    "Drives the real panel headless with a seeded random operator and checks every\n"
    "packet on the line and every record after every event.\n"
    "  --seed N           the operator's seed (default: from the clock; always printed)\n"
    "  --events N         how many events (default 10000)\n"
    "  --restart-every N  restart the panel about once in N events (default 0: never)\n"
    "  --restart-from     memory: the records stay in memory (default);\n"
    "                     files: from the autosaved files only\n"
    "  --trail N          events shown before a failure (default 30)\n"
    "  --inject-fault N   put a damaged packet on the line at event N (tests the checks)\n";

bool number(const char* text, long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0) return false;
    out = static_cast<long>(v);
    return true;
}

int parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "kdx-soak: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        long v = 0;
        bool ok = true;
        if (arg == "--seed") {
            char* end = nullptr;
            errno = 0;
            o.seed = std::strtoull(value, &end, 10);
            ok = errno == 0 && end != value && *end == '\0' && value[0] != '-';
            o.seedGiven = true;
        } else if (arg == "--events") {
            ok = number(value, v);
            o.events = v;
        } else if (arg == "--restart-every") {
            ok = number(value, v) && v <= 1000000000L;
            o.restartEvery = v;
        } else if (arg == "--restart-from") {
            const std::string from = value;
            ok = from == "memory" || from == "files";
            o.restartFrom = from == "files" ? RestartFrom::Files : RestartFrom::Memory;
        } else if (arg == "--trail") {
            ok = number(value, v) && v <= 100000;
            o.trail = static_cast<int>(v);
        } else if (arg == "--inject-fault") {
            ok = number(value, v);
            o.injectAt = v;
        } else {
            std::fprintf(stderr, "kdx-soak: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "kdx-soak: bad value for %s: '%s'\n", arg.c_str(), value);
            return 2;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int early = parse(argc, argv, options);
    if (early >= 0) return early;
    if (!options.seedGiven)
        options.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000007ull;

    // Never needs a display; an explicit choice in the environment still wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installFontSubstitutes();

    QElapsedTimer clock;
    clock.start();
    bool passed = false;
    {
        Soak soak(options);
        passed = soak.setUp() && soak.run();
        soak.report(static_cast<double>(clock.elapsed()) / 1000.0);
    }
    return passed ? 0 : 1;
}
