// kdx-bench: what one knob tick, one refresh, one full-state push, the
// start-up and one decoder edge cost, and what the knobs put on the line.
//
// The QBENCHMARK figures are meant to be read in instructions
// (`kdx-bench -callgrind ...`, see tools/bench.sh): wall-clock times on a
// shared machine vary too much to compare. `-iterations 1` runs everything
// once in wall-clock mode, which is the CTest smoke run.
//
// The window-level figures go through the panel's public operations only
// (MainWindow, KnobDispatch::updateval, Commands::block485, the decoders),
// so they keep measuring the same work while the code behind them changes.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/encoder.h"
#include "camera/address.h"
#include "camera/atomicfile.h"
#include "camera/camera.h"
#include "camera/names.h"
#include "camera/panelflags.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "cameramodel/cameramodel.h"
#include "control/dispatch.h"
#include "control/favourites.h"
#include "control/knobs.h"
#include "control/processwide.h"
#include "support/ptyline.h"
#include "tally/tsl.h"
#include "ui/fonts.h"
#include "ui/mainwindow.h"
#include "visca/commands.h"
#include "visca/models.h"
#include "visca/packets.h"
#include "visca/packetsink.h"

// ---------------------------------------------------------------------------
// Counting the refresh's widget writes. The link step (tools/CMakeLists.txt)
// routes the panel's calls of these four Qt setters through the wrappers
// below, which count them and then call Qt. Comparing old and new values
// costs instructions of its own, so it is on only while counting.

namespace {

struct WriteCounts {
    long styleCalls = 0;
    long styleChanges = 0;
    long textCalls = 0;
    long textChanges = 0;
    long paints = 0;  // widgets painted
};

WriteCounts g_counts;
bool g_compare = false;

}  // namespace

extern "C" {
void __real__ZN7QWidget13setStyleSheetERK7QString(QWidget*, const QString&);
void __real__ZN6QLabel7setTextERK7QString(QLabel*, const QString&);
void __real__ZN9QLineEdit7setTextERK7QString(QLineEdit*, const QString&);
void __real__ZN15QAbstractButton7setTextERK7QString(QAbstractButton*, const QString&);

void __wrap__ZN7QWidget13setStyleSheetERK7QString(QWidget* w, const QString& s) {
    ++g_counts.styleCalls;
    if (g_compare && w->styleSheet() != s) ++g_counts.styleChanges;
    __real__ZN7QWidget13setStyleSheetERK7QString(w, s);
}
void __wrap__ZN6QLabel7setTextERK7QString(QLabel* w, const QString& s) {
    ++g_counts.textCalls;
    if (g_compare && w->text() != s) ++g_counts.textChanges;
    __real__ZN6QLabel7setTextERK7QString(w, s);
}
void __wrap__ZN9QLineEdit7setTextERK7QString(QLineEdit* w, const QString& s) {
    ++g_counts.textCalls;
    if (g_compare && w->text() != s) ++g_counts.textChanges;
    __real__ZN9QLineEdit7setTextERK7QString(w, s);
}
void __wrap__ZN15QAbstractButton7setTextERK7QString(QAbstractButton* w, const QString& s) {
    ++g_counts.textCalls;
    if (g_compare && w->text() != s) ++g_counts.textChanges;
    __real__ZN15QAbstractButton7setTextERK7QString(w, s);
}
}

namespace kdx::bench {

namespace {

// Counts paint events while installed on the application.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++g_counts.paints;
        return QObject::eventFilter(o, e);
    }
};

// Runs `step` once with every widget write and paint counted.
WriteCounts countWrites(const std::function<void()>& step) {
    PaintCounter painter;
    qApp->installEventFilter(&painter);
    g_counts = WriteCounts();
    g_compare = true;
    step();
    g_compare = false;
    qApp->removeEventFilter(&painter);
    return g_counts;
}

// Prints a row's counts once, however often QtTest runs the row.
void report(const QString& what) {
    static QSet<QString> seen;
    const QString key = QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char('/') +
                        QString::fromLatin1(QTest::currentDataTag()) + what;
    if (seen.contains(key)) return;
    seen.insert(key);
    qInfo().noquote() << what;
}

QString describe(const WriteCounts& c) {
    return QStringLiteral("setStyleSheet %1 (%2 changed), setText %3 (%4 changed), widgets painted %5")
        .arg(c.styleCalls)
        .arg(c.styleChanges)
        .arg(c.textCalls)
        .arg(c.textChanges)
        .arg(c.paints);
}

// A pseudo-terminal in place of the RS-485 port.
using Pty = test::PtyLine;

// ---------------------------------------------------------------------------
// Records and windows.

void installFontsOnce() {
    static bool done = false;
    if (!done) installFontSubstitutes();
    done = true;
}

// Seven records as an operator leaves them: different models, pages, white
// balance and exposure modes, labels and values, so that start-up and camera
// changes do the work they do in the field.
Camera sevenCameras(int n) {
    const int models[7] = {Heron, Vella, Wren, Kite, Finch, Generic, Heron};
    const int pages[7] = {0, 7, 11, 15, 3, 6, 7};
    const int formats[7] = {1, 7, 8, 9, 20, 27, 29};
    const int i = n - 1;
    Camera c;
    c.id = n;
    c.slot = n;
    c.address = addressByte(n);
    c.model = models[i];
    c.page = pages[i];
    c.outputformat = formats[i];
    c.labelnum = (i == 5) ? -3 : 10 + i;  // one lettered slot
    c.labelchar = labelLetter(c.labelnum);
    c.editlabelnum = c.labelnum;
    c.editlabelchar = c.labelchar;
    c.wbmode = (i % 3 == 0) ? 1 : 2 + i % 5;
    c.redgain = 100 + 10 * i;
    c.bluegain = 160 - 10 * i;
    c.saturation = 3 + i;
    c.hue = 10 - i;
    c.sharpness = i;
    c.noisereduction = i % 4;
    c.exposuremode = (i % 2) == 1;
    c.shutter = 4 + i;
    c.iris = 5 + i;
    c.brightness = 2 + i;
    c.gain = i;
    c.gamma = i % 4;
    c.zoompos = 1000 * i;
    c.focuspos = 7000 + 500 * i;
    c.vflip = i == 4;
    c.hflip = i == 5;
    c.autoicr = i == 6;
    c.infrared = i == 1;
    c.wbleftsat = i == 3;
    c.expoleftgamma = i == 4;
    c.exporightalt = c.exposuremode || i == 6;  // automatic exposure has no gain for the right knob
    c.lenslefttilt = i == 0;
    return c;
}

Camera* const g_records[7] = {camA, camB, camC, camD, camE, camF, camG};

// Writes the seven records as their autosave files (and the memory names)
// into the temporary home, and leaves the process's records as a fresh
// process has them, so that a window built next knows them only from the
// files, as on the panel's every start. False when a file could not be
// written.
bool writeSevenAutosaves() {
    std::string error;
    if (!ensureFolders(paths(), &error)) {
        std::fprintf(stderr, "kdx-bench: %s\n", error.c_str());
        return false;
    }
    for (int n = 1; n <= 7; ++n) {
        if (!sevenCameras(n).writefile(paths().autosaveFile(n), &error)) {
            std::fprintf(stderr, "kdx-bench: %s\n", error.c_str());
            return false;
        }
        *g_records[n - 1] = Camera();
    }
    const std::array<std::string, 7> names = {"Stage", "Pulpit", "Choir", "Organ", "Wide", "Lectern", "Door"};
    if (!writenames(paths().namesFile(), names, &error)) {
        std::fprintf(stderr, "kdx-bench: %s\n", error.c_str());
        return false;
    }
    return true;
}

// What slot n's autosave file holds.
std::string readBack(int n) {
    std::string bytes;
    readFileCapped(paths().autosaveFile(n), kSettingsFileLimit, bytes);
    return bytes;
}

// The first slot whose record differs, in its file's fields, from the
// autosave file written for it; 0 when all seven came from their files.
int slotNotFromFile() {
    for (int n = 1; n <= 7; ++n)
        if (settingsText(*g_records[n - 1]) != settingsText(sevenCameras(n))) return n;
    return 0;
}

void stopTimers(QObject* window) {
    for (QTimer* t : window->findChildren<QTimer*>()) t->stop();
}

// Hands the posted layout and paint requests to their widgets, as the event
// loop does after a slot returns; offscreen this paints into the backing
// store, as on the panel.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
}

// A window over a pseudo-terminal that drops bytes nobody reads, so that no
// number of iterations can block it. Its timers are stopped: the benchmarks
// call the tick themselves.
// The window on `pty` (and the cameras file `cameras`, when given), shown,
// its timers stopped and its start-up push read off the line.
std::unique_ptr<MainWindow> openWindow(Pty& pty, const std::string& cameras = std::string(),
                                       const std::string& tally = std::string()) {
    PortChoice port;
    port.path = pty.slavePath();
    if (!cameras.empty()) {
        port.cameras = cameras;
        port.camerasGiven = true;
    }
    port.tally = tally;
    port.tallyGiven = !tally.empty();
    auto window = std::make_unique<MainWindow>(port);
    stopTimers(window.get());
    window->show();
    // Paints happen only in an exposed window; offscreen the exposure
    // arrives through the event loop.
    if (!QTest::qWaitForWindowExposed(window.get())) std::fprintf(stderr, "kdx-bench: window not exposed\n");
    settle();
    pty.discard();
    return window;
}

struct BenchWindow {
    BenchWindow() {
        installFontsOnce();
        writeSevenAutosaves();
        resetProcessWide();  // the knob counters and flags too, as a new process has them
        window = openWindow(pty);
    }
    // The link owns and closes its descriptor; the window goes before the
    // pseudo-terminal it writes to.
    ~BenchWindow() { window.reset(); }
    Pty pty;
    std::unique_ptr<MainWindow> window;
};

// Built on first use, destroyed in cleanupTestCase while the application
// object still exists.
std::unique_ptr<BenchWindow> g_shared;

BenchWindow& shared() {
    if (!g_shared) g_shared = std::make_unique<BenchWindow>();
    return *g_shared;
}

// Puts slot 1 (a Heron: every lens axis) on `page` with the knobs on the
// settings the tick figures name: red gain, shutter, focus and zoom,
// favourite 1; values away from their limits.
void showSlotOne(MainWindow& w, int page) {
    w.cameraSlots().select(1);
    Camera& c = w.cameraSlots().setcamera();
    c.model = Heron;
    c.wbmode = 1;
    c.wbleftsat = false;
    c.exposuremode = false;
    c.expoleftgamma = false;
    c.autofocus = false;
    c.lenslefttilt = false;
    c.lensrightpan = false;
    c.leftfav3 = false;
    // QtTest may run a benchmark function many times, each leaving a value
    // one detent further on; starting from the same values every time keeps
    // them from walking to a limit, where a detent changes nothing.
    c.redgain = 130;
    c.shutter = 10;
    c.focuspos = 20000;
    c.zoompos = 8000;
    w.stoptimer(1);  // a camera tap: full refresh of the slot
    w.sidenavigation(page);
    w.updateui(0, false);
    settle();
}

// The start-up measured by the start-up figures: build the window from the
// seven records, show it and draw its first frame.
__attribute__((noinline)) std::unique_ptr<MainWindow> firstFrame(const PortChoice& port) {
    installFontsOnce();
    auto w = std::make_unique<MainWindow>(port);
    w->show();
    QPixmap frame = w->grab();
    if (frame.isNull()) std::fprintf(stderr, "kdx-bench: the first frame is empty\n");
    return w;
}

// ---------------------------------------------------------------------------
// The line at the fastest turning: operations on private records writing to
// a recorder.

class ByteCounter : public PacketSink {
public:
    using PacketSink::send;
    void send(const std::uint8_t*, std::size_t length) override {
        bytes += length;
        ++packets;
    }
    std::size_t bytes = 0;
    std::size_t packets = 0;
};

struct LineRig {
    LineRig() : commands(cameraSlots, packets, sink, screen), dispatch(cameraSlots, commands, favourites, screen) {
        for (int n = 1; n <= 7; ++n) cameraSlots.initcamera(&records[n - 1], n);
        cameraSlots.select(1);
    }
    Camera records[7];
    CameraSlots cameraSlots;
    PacketSet packets;
    ByteCounter sink;
    NoScreen screen;
    FavouriteBindings favourites;
    Commands commands;
    KnobDispatch dispatch;
};

// One configuration of a page: the assignment flags and modes to set.
struct LineCase {
    int page;
    int model;
    int bits;          // the page's flags, one bit each (see applyBits)
    int leftCode = 0;  // favourites page: function of positions 1/3 and 2/4
    int rightCode = 0;
};

// The record fields each page's dispatch reads, as bits of LineCase::bits.
int pageBitCount(int page) {
    switch (page) {
    case 0: return 3;   // manual white balance, wbleftsat, wbrighthue
    case 3: return 1;   // detailleftgamma
    case 7: return 3;   // exposuremode, expoleftgamma, exporightalt
    case 11: return 3;  // autofocus, lenslefttilt, lensrightpan
    case 15: return 3;  // exposuremode, leftfav3, rightfav4
    case 22: return 2;  // steplefttilt, steprightpan
    default: return 0;
    }
}

void applyBits(Camera& c, int page, int bits) {
    auto bit = [bits](int k) { return ((bits >> k) & 1) != 0; };
    switch (page) {
    case Page::BalanceMenu:
        c.wbmode = bit(0) ? WbMode::Manual : WbMode::Auto;
        c.wbleftsat = bit(1);
        c.wbrighthue = bit(2);
        break;
    case Page::AdjustMenu: c.detailleftgamma = bit(0); break;
    case Page::Exposure:
        c.exposuremode = bit(0);
        c.expoleftgamma = bit(1);
        c.exporightalt = bit(2);
        break;
    case Page::ZFPTPage:
        c.autofocus = bit(0);
        c.lenslefttilt = bit(1);
        c.lensrightpan = bit(2);
        break;
    case Page::Favorites:
        c.exposuremode = bit(0);
        c.leftfav3 = bit(1);
        c.rightfav4 = bit(2);
        break;
    case Page::BLANK2:
        c.steplefttilt = bit(0);
        c.steprightpan = bit(1);
        break;
    default: break;
    }
}

const char* modelName(int model) {
    static const char* const names[kModelCount] = {"Vella", "Kite", "Wren", "Heron", "Generic", "Finch"};
    return (model >= 0 && model < kModelCount) ? names[model] : "?";
}

QString describeCase(const LineCase& lc) {
    auto bit = [&](int k) { return ((lc.bits >> k) & 1) != 0 ? 1 : 0; };
    QString flags;
    switch (lc.page) {
    case 0:
        flags = QStringLiteral("%1 white balance, wbleftsat %2, wbrighthue %3")
                    .arg(bit(0) ? "manual" : "auto")
                    .arg(bit(1))
                    .arg(bit(2));
        break;
    case 3: flags = QStringLiteral("detailleftgamma %1").arg(bit(0)); break;
    case 7:
        flags = QStringLiteral("%1 exposure, expoleftgamma %2, exporightalt %3")
                    .arg(bit(0) ? "auto" : "manual")
                    .arg(bit(1))
                    .arg(bit(2));
        break;
    case 11:
        flags = QStringLiteral("autofocus %1, lenslefttilt %2, lensrightpan %3").arg(bit(0)).arg(bit(1)).arg(bit(2));
        break;
    case 15:
        flags = QStringLiteral("%1 exposure, functions %2 left / %3 right")
                    .arg(bit(0) ? "auto" : "manual")
                    .arg(lc.leftCode)
                    .arg(lc.rightCode);
        break;
    case 22: flags = QStringLiteral("steplefttilt %1, steprightpan %2").arg(bit(0)).arg(bit(1)); break;
    default: break;
    }
    return flags.isEmpty() ? QString::fromLatin1(modelName(lc.model))
                           : QStringLiteral("%1, %2").arg(modelName(lc.model), flags);
}

// Bytes on the line over `ticks` ticks with both knobs one detent further on
// every tick, the first detent in direction `first`. Alternating directions
// keep the values inside their limits, where every detent is sent.
std::size_t lineBytes(const LineCase& lc, int ticks, int first) {
    LineRig rig;
    Camera& c = rig.cameraSlots.setcamera();
    c.model = lc.model;
    c.page = lc.page;
    applyBits(c, lc.page, lc.bits);
    if (lc.page == 15) {
        rig.favourites.bind(1, lc.leftCode);
        rig.favourites.bind(3, lc.leftCode);
        rig.favourites.bind(2, lc.rightCode);
        rig.favourites.bind(4, lc.rightCode);
    }
    infoflag = false;
    checkencoder = false;
    rig.dispatch.resync();
    int d = first;
    for (int t = 0; t < ticks; ++t) {
        cur1 += d;
        cur2 += d;
        d = -d;
        rig.dispatch.updateval();
    }
    return rig.sink.bytes;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? std::atoi(v) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------

class Bench : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;

private slots:
    void initTestCase() {
        // Whatever the panel saves goes to a throw-away folder.
        QVERIFY(home_.isValid());
        paths().home = home_.path().toStdString();
        paths().media = home_.path().toStdString() + "/media";
    }

    void cleanupTestCase() { g_shared.reset(); }

    // One 50 ms tick: no movement, one left-knob detent on a page, or one
    // detent on each knob (the most a tick can do on the lens page); with and
    // without the repaint that follows it.
    void tick_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("knobs");
        QTest::addColumn<bool>("repaint");
        const struct {
            const char* name;
            int page;
            int knobs;  // 0 none, 1 left, 2 both
        } rows[] = {
            {"idle", 0, 0},          {"colour (red gain)", 0, 1},     {"exposure (shutter)", 7, 1},
            {"lens (focus)", 11, 1}, {"favourites (shutter)", 15, 1}, {"lens, both knobs (focus, zoom)", 11, 2},
        };
        for (const auto& r : rows) {
            QTest::newRow(qPrintable(QStringLiteral("%1, dispatch only").arg(r.name))) << r.page << r.knobs << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, with repaint").arg(r.name))) << r.page << r.knobs << true;
        }
    }

    void tick() {
        QFETCH(int, page);
        QFETCH(int, knobs);
        QFETCH(bool, repaint);
        MainWindow& w = *shared().window;
        showSlotOne(w, page);
        int d = 1;
        auto step = [&] {
            if (knobs >= 1) cur1 += d;
            if (knobs >= 2) cur2 += d;
            d = -d;
            w.updateval();
            if (repaint) settle();
        };
        const WriteCounts counts = countWrites(step);
        report(QStringLiteral("counts: ") + describe(counts));
        // A figure "with repaint" that painted nothing would hide the larger
        // half of a tick (an unexposed window paints nothing).
        if (repaint && knobs > 0) QVERIFY2(counts.paints > 0, "the tick's repaint painted nothing");
        if (knobs > 0) QVERIFY2(counts.textCalls > 0, "the detent changed no text");
        QBENCHMARK { step(); }
        shared().pty.discard(0);
    }

    // The screen refresh on its own (the record changed behind it), with the
    // repaint of what it changed.
    void refresh_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("value refresh, exposure (3, true) after a shutter change") << 0;
        QTest::newRow("value refresh, colour (1, true) after a red gain change") << 1;
        QTest::newRow("full refresh (0), same camera unchanged") << 2;
        QTest::newRow("full refresh (0), another camera") << 3;
        QTest::newRow("camera tap (select + stoptimer(1)), another camera") << 4;
    }

    void refresh() {
        QFETCH(int, kind);
        MainWindow& w = *shared().window;
        showSlotOne(w, kind == 1 ? 0 : 7);
        int flip = 0;
        auto step = [&] {
            Camera& c = w.cameraSlots().setcamera();
            flip ^= 1;
            switch (kind) {
            case 0:
                c.shutter = 6 + flip;
                w.updateui(3, true);
                break;
            case 1:
                c.redgain = 130 + flip;
                w.updateui(1, true);
                break;
            case 2: w.updateui(0, false); break;
            case 3:
                w.cameraSlots().select(flip ? 2 : 1);
                w.updateui(0, false);
                break;
            default:
                w.cameraSlots().select(flip ? 2 : 1);
                w.stoptimer(1);
                break;
            }
            settle();
        };
        report(QStringLiteral("counts: ") + describe(countWrites(step)));
        QBENCHMARK { step(); }
        w.cameraSlots().select(1);
    }

    // block485 for all seven slots, as the start-up recall sends it.
    void push7() {
        BenchWindow& b = shared();
        MainWindow& w = *b.window;
        auto step = [&] {
            for (int n = 1; n <= 7; ++n) {
                w.cameraSlots().select(n);
                w.commands().block485();
            }
            w.cameraSlots().select(1);
            settle();
        };
        b.pty.discard(0);
        step();
        const std::size_t bytes = b.pty.discard();
        report(QStringLiteral("bytes on the line for seven cameras: %1").arg(bytes));
        QVERIFY2(bytes >= 7 * 100, "the push sent less than seven cameras' worth");
        QBENCHMARK { step(); }
        b.pty.discard(0);
    }

    // A tally change as the screen's tick sees it: the state moves (as the
    // receiver's thread moves it), the tick redraws the camera bar and
    // repaints; beside it one slot button's style set directly, the cost a
    // tally change should not exceed, and the tick with tally configured and
    // nothing changed.
    void tallyChange_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("tally change, slot 2 program/preview, no lamp") << 0;
        QTest::newRow("tally change, slot 3 program/off, red lamp on the line") << 1;
        QTest::newRow("one slot button's style set directly (slot 2, green/red frame)") << 2;
        QTest::newRow("idle tick, tally configured, nothing changed") << 3;
    }

    void tallyChange() {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const std::string file = dir.filePath(QStringLiteral("tally")).toStdString();
        {
            QFile f(QString::fromStdString(file));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                "cam 1 tsl 1\ncam 2 tsl 2\ncam 3 tsl 3 lamp red\ncam 4 tsl 4\n"
                "cam 5 tsl 5\ncam 6 tsl 6\ncam 7 tsl 7\n");
        }
        installFontsOnce();
        resetProcessWide();
        Pty pty;
        std::unique_ptr<MainWindow> window = openWindow(pty, std::string(), file);
        MainWindow& w = *window;
        QVERIFY(w.tally() != nullptr);
        showSlotOne(w, 0);
        // The start-up push written out, so that the serial writer's thread
        // has nothing left to do inside the measured block.
        QVERIFY(w.link().drain(5000));
        pty.discard(100);
        auto* button = w.findChild<QWidget*>(QStringLiteral("CameraB"));
        int flip = 0;
        auto step = [&] {
            flip ^= 1;
            switch (kind) {
            case 0: w.tally()->applyTsl(TallyReport{2, flip == 1, flip == 0}); break;
            case 1: w.tally()->applyTsl(TallyReport{3, flip == 1, false}); break;
            case 2:  // the same two styles the first row's slot 2 goes between
                button->setStyleSheet(flip ? kStyleCamera + kStyleProgramFrame : kStyleCamera + kStylePreviewFrame);
                break;
            default: break;
            }
            if (kind != 2) w.updateval();
            settle();
        };
        report(QStringLiteral("counts: ") + describe(countWrites(step)));
        QBENCHMARK { step(); }
        pty.discard(0);
        window.reset();
    }

    // Window construction, show and first frame with seven configured
    // records, after an earlier window paid the process's one-time costs
    // (fonts, style sheet caches). The cold figure comes from startupCold.
    void startup() {
        shared();
        QVERIFY(writeSevenAutosaves());
        Pty pty;
        PortChoice port;
        port.path = pty.slavePath();
        std::vector<std::unique_ptr<MainWindow>> built;
        const WriteCounts counts = countWrites([&] { built.push_back(firstFrame(port)); });
        report(QStringLiteral("counts: ") + describe(counts));
        // The figure includes reading the seven files only if they were read.
        QCOMPARE(slotNotFromFile(), 0);
        built.clear();
        // Building the form sets hundreds of texts and styles: none counted
        // means the link no longer routes the setters through the counters,
        // and every count this run prints would read 0.
        QVERIFY2(counts.styleCalls > 0 && counts.textCalls > 0, "the setter counters saw nothing");
        QBENCHMARK { built.push_back(firstFrame(port)); }
        built.clear();
    }

    // The same in a process that has drawn nothing yet, once. tools/bench.sh
    // runs it alone under callgrind, counting only firstFrame().
    void startupCold() {
        QVERIFY(writeSevenAutosaves());
        Pty pty;
        PortChoice port;
        port.path = pty.slavePath();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<MainWindow> w = firstFrame(port);
        const qint64 ns = clock.nsecsElapsed();
        qInfo().noquote()
            << QStringLiteral("start-up to first frame: %1 ms wall clock on this machine").arg(ns / 1e6, 0, 'f', 1);
        QCOMPARE(slotNotFromFile(), 0);
        w.reset();
    }

    // The longest time the screen's thread goes without running its event
    // loop while the 30 s autosave writes seven changed records and the
    // names: from the hand-over until the file thread is done, a 1 ms probe
    // timer notes every gap. tools/bench.sh runs it on the disk as it is and
    // again with every fsync delayed by the slow-disk preload
    // (tests/support/slowfsync.cpp, KDX_FSYNC_DELAY_MS).
    void autosaveStall() {
        QVERIFY(writeSevenAutosaves());
        resetProcessWide();
        Pty pty;
        std::unique_ptr<MainWindow> w = openWindow(pty);
        FileWriter& writer = w->fileWriter();
        for (int n = 1; n <= 7; ++n) w->cameraSlots().pull(n).redgain += 1;
        QElapsedTimer clock;
        qint64 last = 0, longest = 0;  // microseconds
        const auto note = [&] {
            const qint64 now = clock.nsecsElapsed() / 1000;
            longest = std::max(longest, now - last);
            last = now;
        };
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, note);
        QEventLoop loop;
        QTimer done;
        QObject::connect(&done, &QTimer::timeout, [&] {
            if (writer.pending() == 0 || clock.elapsed() > 600000) loop.quit();
        });
        probe.start(1);
        done.start(5);
        clock.start();
        w->autosave();
        loop.exec();
        note();
        const qint64 written = clock.elapsed();
        probe.stop();
        QVERIFY2(writer.pending() == 0, "the files were not written within 10 minutes");
        const bool slow = ::dlsym(RTLD_DEFAULT, "kdx_slowfsync_calls") != nullptr;
        const QString disk = slow ? QStringLiteral("every fsync delayed %1 ms")
                                        .arg(qEnvironmentVariable("KDX_FSYNC_DELAY_MS", QStringLiteral("1000")))
                                  : QStringLiteral("the disk as it is");
        qInfo().noquote() << QStringLiteral(
                                 "autosave of seven changed records (%1): longest screen-thread stall %2 ms, files "
                                 "written after %3 ms")
                                 .arg(disk)
                                 .arg(longest / 1000.0, 0, 'f', 1)
                                 .arg(written);
        for (int n = 1; n <= 7; ++n) QCOMPARE(readBack(n), settingsText(w->cameraSlots().pull(n)));
        w.reset();
    }

    // 4096 edges through the left knob's decoder: full cycles, 1024 detents.
    void decoderEdges4096() {
        static const unsigned char cycle[4] = {1, 3, 2, 0};
        resetDecoders();
        const std::int32_t before = cur1;
        QBENCHMARK {
            for (int i = 0; i < 4096; ++i) encoderA(cycle[i & 3]);
        }
        // Every fourth edge completes a detent: the edges measured are the
        // ones that count, not ones the decoder throws away.
        const std::int32_t moved = before - cur1;
        QVERIFY(moved > 0 && moved % 1024 == 0);
        QCOMPARE(int(decoderAccumulatorA()), 0);
    }

    // Bytes per second on the line with both knobs turned on every tick, on
    // every page with a knob entry, for every model and knob assignment.
    void lineRate() {
        const int ticks = 40;  // two simulated seconds
        const int pages[] = {0, 3, 7, 10, 11, 15, 20, 22, 24, 25, 26, 27, 28};
        std::map<int, std::pair<double, QString>> worst;  // page -> rate, case
        std::vector<LineCase> cases;
        for (int page : pages)
            for (int model = 0; model < kModelCount; ++model)
                for (int bits = 0; bits < (1 << pageBitCount(page)); ++bits) {
                    if (page != 15) {
                        cases.push_back({page, model, bits});
                        continue;
                    }
                    for (int left = 1; left <= 17; ++left)
                        for (int right = 1; right <= 17; ++right) cases.push_back({page, model, bits, left, right});
                }
        const std::int32_t saved1 = cur1, saved2 = cur2;
        for (const LineCase& lc : cases) {
            const std::size_t bytes = std::max(lineBytes(lc, ticks, 1), lineBytes(lc, ticks, -1));
            const double rate = bytes * 20.0 / ticks;
            auto& slot = worst[lc.page];
            if (slot.second.isEmpty() || rate > slot.first) slot = {rate, describeCase(lc)};
        }
        cur1 = saved1;
        cur2 = saved2;
        double top = 0;
        for (const auto& [page, entry] : worst) {
            qInfo().noquote() << QStringLiteral("line rate page %1: %2 bytes/s at most (first worst case: %3)")
                                     .arg(page, 2)
                                     .arg(entry.first, 0, 'f', 0)
                                     .arg(entry.second);
            top = std::max(top, entry.first);
        }
        QVERIFY2(top > 0, "no knob put anything on the line");
        qInfo().noquote() << QStringLiteral("line rate, worst page: %1 bytes/s (goal under 960, design 600); %2 cases")
                                 .arg(top, 0, 'f', 0)
                                 .arg(cases.size());
    }

    // From the decoder edge that completes a detent to the packet on the
    // line, with the window's own 50 ms timer and a blocking serial port.
    // Trials start at random phases of the tick.
    // Without tally, and with all seven cameras' tally changing 50 times a
    // second (TSL 3.1 datagrams over loopback; frames only: seven lamps
    // changing that often would fill a 9600 baud line on their own).
    void knobToLine_data() {
        QTest::addColumn<bool>("tally");
        QTest::newRow("no tally") << false;
        QTest::newRow("7 cameras changing tally 50 times a second") << true;
    }

    void knobToLine() {
        QFETCH(bool, tally);
        // Every trial turns the same way, so no two detents can cancel out
        // within one tick; focus has room for this many from mid-range.
        const int trials = std::clamp(envInt("KDX_BENCH_TRIALS", 200), 1, 10000);
        installFontsOnce();
        QVERIFY(writeSevenAutosaves());
        Pty pty;
        PortChoice port;
        port.path = pty.slavePath();
        QTemporaryDir tallyDir;
        int tallyPort = 0;
        if (tally) {
            const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof a;
            ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
            tallyPort = ntohs(a.sin_port);
            ::close(probe);
            port.tally = tallyDir.filePath(QStringLiteral("tally")).toStdString();
            QFile f(QString::fromStdString(port.tally));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("listen tsl3 udp 127.0.0.1:%1\n").arg(tallyPort).toLatin1());
            for (int n = 1; n <= 7; ++n) f.write(QStringLiteral("cam %1 tsl %1\n").arg(n).toLatin1());
        }
        auto window = std::make_unique<MainWindow>(port);
        window->show();
        showSlotOne(*window, 11);  // the left knob drives focus: two packets a detent
        // The start-up push, whole, so that the first trial's first byte is its own.
        QVERIFY(window->link().drain(5000));
        pty.discard(100);
        resetDecoders();
        window->dispatch().resync();

        // The tick's own times, taken just before the window's handler runs:
        // they split each delay into the wait for the tick (by design) and
        // the way from the tick to the line.
        using Clock = std::chrono::steady_clock;
        QTimer* tick = nullptr;
        for (QTimer* t : window->findChildren<QTimer*>())
            if (t->interval() == 50) tick = t;
        QVERIFY2(tick != nullptr, "the window has no 50 ms timer");
        const bool precise = tick->timerType() == Qt::PreciseTimer;
        std::vector<Clock::time_point> ticks;
        ticks.reserve(std::size_t(trials) * 4 + 100);
        QVERIFY(QObject::disconnect(tick, &QTimer::timeout, window.get(), &MainWindow::updateval));
        connect(tick, &QTimer::timeout, window.get(), [&ticks] { ticks.push_back(Clock::now()); });
        connect(tick, &QTimer::timeout, window.get(), &MainWindow::updateval);
        // When the UI thread goes to sleep in its event loop: a late tick
        // after the thread slept is a late wake-up, not work of the panel.
        std::vector<Clock::time_point> sleeps;
        sleeps.reserve(std::size_t(trials) * 16 + 100);
        connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, window.get(),
            [&sleeps] { sleeps.push_back(Clock::now()); }, Qt::DirectConnection);

        // A control beside the window: a plain thread that sleeps to 50 ms
        // deadlines on the same machine at the same time. Its lateness is
        // what the machine's load does to any thread's wake-up, Qt and the
        // panel apart.
        std::atomic<bool> trialsDone{false};
        std::vector<double> plainLate;  // ms past each deadline
        std::thread plain([&] {
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            while (!trialsDone) {
                next.tv_nsec += 50000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
                }
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const double late = double(now.tv_sec - next.tv_sec) * 1e3 + double(now.tv_nsec - next.tv_nsec) / 1e6;
                plainLate.push_back(late);
                if (late > 50.0) next = now;  // like the tick, no burst of catch-up wake-ups
            }
        });

        // The mixer: every 20 ms each of the seven cameras swaps program and preview.
        std::atomic<long> tallySent{0};
        std::thread mixer([&] {
            if (!tally) return;
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(std::uint16_t(tallyPort));
            auto next = Clock::now();
            for (bool on = false; !trialsDone; on = !on) {
                for (int n = 1; n <= 7; ++n) {
                    const std::vector<std::uint8_t> d = tsl3Datagram(TallyReport{n, on, !on}, "CAM");
                    ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
                }
                ++tallySent;
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
            }
            ::close(fd);
        });

        std::vector<Clock::time_point> edges, arrivals;  // per trial
        std::atomic<bool> failed{false};
        QEventLoop loop;
        std::thread turner([&] {
            std::mt19937 random(11);
            // A wait spread evenly over exactly one tick period puts the
            // detent at an even spread of phases against the timer, whatever
            // the previous trial's end.
            std::uniform_int_distribution<int> phase(0, 49999);  // microseconds
            static const unsigned char cycle[4] = {2, 3, 1, 0};  // one detent up
            const int packetsPerDetent = 2;                      // manual focus, focus position
            long ends = 0;                                       // packet ends (0xFF) read so far
            auto readSome = [&](int waitMs) {
                pollfd p{pty.masterFd(), POLLIN, 0};
                if (poll(&p, 1, waitMs) <= 0) return false;
                unsigned char buf[256];
                const ssize_t n = ::read(pty.masterFd(), buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i) ends += buf[i] == 0xFF;
                return n > 0;
            };
            for (int t = 0; t < trials && !failed; ++t) {
                std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
                for (int e = 0; e < 3; ++e) encoderA(cycle[e]);
                const auto t0 = Clock::now();
                encoderA(cycle[3]);  // this edge completes the detent
                // The previous trial's packets were read to their end, so
                // the first byte now is this detent's.
                if (!readSome(2000)) {
                    failed = true;
                    break;
                }
                edges.push_back(t0);
                arrivals.push_back(Clock::now());
                while (ends < long(packetsPerDetent) * (t + 1))
                    if (!readSome(2000)) {
                        failed = true;
                        break;
                    }
            }
            QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
        });
        loop.exec();
        turner.join();
        trialsDone = true;
        plain.join();
        mixer.join();
        QVERIFY2(!failed, "a detent never reached the line");
        if (tally) {
            QVERIFY2(window->tally()->generation() > 0, "no tally change reached the panel");
            qInfo().noquote() << QStringLiteral("tally: %1 rounds of seven changes sent, %2 changes seen by the state")
                                     .arg(tallySent.load())
                                     .arg(window->tally()->generation());
        }
        QVERIFY(!edges.empty());

        auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::vector<double> delays, waits, toLine, intervals;
        for (std::size_t t = 0; t < edges.size(); ++t) {
            delays.push_back(ms(arrivals[t] - edges[t]));
            // The tick that sent the detent: the last one begun before its
            // first byte arrived.
            auto after = std::lower_bound(ticks.begin(), ticks.end(), arrivals[t]);
            if (after == ticks.begin()) continue;
            const Clock::time_point sent = *(after - 1);
            waits.push_back(ms(sent - edges[t]));
            toLine.push_back(ms(arrivals[t] - sent));
        }
        // For each late tick, how long after the previous tick the UI thread
        // last went to sleep (the whole interval when it never did).
        std::vector<double> lateAwake;
        for (std::size_t i = 1; i < ticks.size(); ++i) {
            if (ticks[i] <= edges.front() || ticks[i] > arrivals.back()) continue;
            intervals.push_back(ms(ticks[i] - ticks[i - 1]));
            if (intervals.back() <= 52.5) continue;
            auto slept = std::lower_bound(sleeps.begin(), sleeps.end(), ticks[i]);
            const bool asleep = slept != sleeps.begin() && *(slept - 1) > ticks[i - 1];
            lateAwake.push_back(asleep ? ms(*(slept - 1) - ticks[i - 1]) : intervals.back());
        }
        QVERIFY2(!toLine.empty() && !intervals.empty(), "no tick seen during the trials");

        auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        auto at = [](const std::vector<double>& v, double q) {
            return v[std::min(v.size() - 1, std::size_t(q * v.size()))];
        };
        auto over = [](const std::vector<double>& v, double limit) {
            return std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; });
        };
        const std::vector<double> d = sorted(delays), w = sorted(waits), l = sorted(toLine), i = sorted(intervals);
        const std::vector<double> p = sorted(plainLate), a = sorted(lateAwake);
        qInfo().noquote() << QStringLiteral(
                                 "knob to line, %1 trials: min %2 ms, median %3 ms, 95th percentile %4 ms, max %5 ms; "
                                 "%6 over one tick (50 ms), %7 over 52.5 ms")
                                 .arg(d.size())
                                 .arg(d.front(), 0, 'f', 1)
                                 .arg(at(d, 0.5), 0, 'f', 1)
                                 .arg(at(d, 0.95), 0, 'f', 1)
                                 .arg(d.back(), 0, 'f', 1)
                                 .arg(over(d, 50.0))
                                 .arg(over(d, 52.5));
        qInfo().noquote() << QStringLiteral(
                                 "knob to line, split: wait for the tick median %1 ms, max %2 ms; "
                                 "tick to first byte median %3 ms, 95th percentile %4 ms, max %5 ms")
                                 .arg(at(w, 0.5), 0, 'f', 1)
                                 .arg(w.back(), 0, 'f', 1)
                                 .arg(at(l, 0.5), 0, 'f', 1)
                                 .arg(at(l, 0.95), 0, 'f', 1)
                                 .arg(l.back(), 0, 'f', 1);
        qInfo().noquote() << QStringLiteral(
                                 "tick timer (%1): %2 intervals, mean %3 ms, median %4 ms, min %5 ms, max %6 ms, "
                                 "%7 over 52.5 ms")
                                 .arg(precise ? "precise" : "not precise")
                                 .arg(i.size())
                                 .arg(std::accumulate(i.begin(), i.end(), 0.0) / double(i.size()), 0, 'f', 2)
                                 .arg(at(i, 0.5), 0, 'f', 2)
                                 .arg(i.front(), 0, 'f', 2)
                                 .arg(i.back(), 0, 'f', 2)
                                 .arg(over(i, 52.5));
        if (!a.empty())
            qInfo().noquote() << QStringLiteral(
                                     "late ticks: %1; the UI thread had gone back to sleep %2 to %3 ms after the tick "
                                     "before each of them")
                                     .arg(a.size())
                                     .arg(a.front(), 0, 'f', 2)
                                     .arg(a.back(), 0, 'f', 2);
        if (!p.empty())
            qInfo().noquote()
                << QStringLiteral(
                       "plain thread, 50 ms deadlines at the same time: %1 wake-ups, late by median %2 ms, "
                       "max %3 ms, %4 late by over 2.5 ms")
                       .arg(p.size())
                       .arg(at(p, 0.5), 0, 'f', 2)
                       .arg(p.back(), 0, 'f', 2)
                       .arg(over(p, 2.5));
        // Late ticks on a shared machine are mostly other processes' doing.
        QFile load(QStringLiteral("/proc/loadavg"));
        if (load.open(QIODevice::ReadOnly))
            qInfo().noquote() << "load average during the trials:" << QString::fromLatin1(load.readAll()).trimmed();
    }

    // ---- Cameras on the network: the same window with its cameras file
    // naming camera models on 127.0.0.1 (udp; camera 1 on the line for the
    // delay figure), with or without camera 7 an unreachable TCP camera.
private:
    struct NetRig {
        NetRig(bool lineOne, bool unreachableTcp, int execMs = 20) {
            installFontsOnce();
            writeSevenAutosaves();
            cur1 = 0;
            cur2 = 0;
            std::string text;
            for (int id = 1; id <= 7; ++id) {
                const bool tcp = unreachableTcp && id == 7;
                int port = 0;
                if (tcp) {
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    socklen_t length = sizeof a;
                    tcpfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    ::bind(tcpfd, reinterpret_cast<sockaddr*>(&a), length);  // bound, never listening: refused
                    ::getsockname(tcpfd, reinterpret_cast<sockaddr*>(&a), &length);
                    port = ntohs(a.sin_port);
                } else {
                    ModelOptions o;
                    o.execMs = execMs;
                    cams[id - 1] = std::make_unique<CameraModelServer>(Transport::Udp, o);
                    port = cams[id - 1]->port();
                }
                if (lineOne && id == 1) continue;
                text += std::to_string(id) + (tcp ? " tcp" : " udp") + " 127.0.0.1:" + std::to_string(port) + "\n";
            }
            const QString file = dir.filePath(QStringLiteral("cameras"));
            QFile f(file);
            if (f.open(QIODevice::WriteOnly)) f.write(text.c_str());
            f.close();
            window = openWindow(pty, file.toStdString());
            quiet();
        }
        ~NetRig() {
            window.reset();
            if (tcpfd >= 0) ::close(tcpfd);
        }
        std::size_t drainCameras() {
            std::size_t n = 0;
            for (const auto& c : cams)
                if (c) n += c->takeArrivals().size();
            return n;
        }
        // Until the start-up push has reached the cameras and been executed:
        // it could otherwise fall into a figure.
        void quiet() {
            for (int calm = 0, rounds = 0; calm < 3 && rounds < 200; ++rounds) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                calm = drainCameras() == 0 ? calm + 1 : 0;
            }
        }
        Pty pty;
        QTemporaryDir dir;
        std::unique_ptr<CameraModelServer> cams[7];
        int tcpfd = -1;
        std::unique_ptr<MainWindow> window;
    };

private slots:
    // One tick with a left-knob detent on the lens page (focus) when all
    // seven cameras are network cameras: the packet is queued for the
    // network loop instead of the serial writer.
    void tickNetwork_data() {
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("seven udp cameras, lens (focus), dispatch only") << false;
        QTest::newRow("six udp cameras and an unreachable tcp camera, lens (focus), dispatch only") << true;
    }

    void tickNetwork() {
        QFETCH(bool, unreachable);
        NetRig rig(false, unreachable);
        MainWindow& w = *rig.window;
        showSlotOne(w, 11);
        int d = 1;
        auto step = [&] {
            cur1 += d;
            d = -d;
            w.updateval();
        };
        QBENCHMARK { step(); }
        rig.drainCameras();
    }

    // From the tick that reads a detent to the packet's arrival: on the
    // line (camera 1, first byte on the pseudo-terminal) and at a UDP camera
    // (camera 2, the datagram on 127.0.0.1), each with and without an
    // unreachable TCP camera beside them. Wall-clock figures, printed.
    void knobToCamera() {
        const int trials = envInt("KDX_BENCH_TRIALS", 200);
        using Clock = std::chrono::steady_clock;
        auto sorted = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        auto at = [](const std::vector<double>& v, double q) { return v[std::size_t(q * double(v.size() - 1))]; };
        for (const bool unreachable : {false, true}) {
            NetRig rig(true, unreachable);
            MainWindow& w = *rig.window;
            for (const int slot : {1, 2}) {
                showSlotOne(w, 11);
                w.cameraSlots().select(slot);
                Camera& c = w.cameraSlots().setcamera();
                c.model = Heron;
                c.autofocus = false;
                c.focuspos = 20000;
                w.updateui(0, false);
                settle();
                rig.pty.discard(0);
                rig.drainCameras();
                std::vector<double> delays;
                int d = 1;
                for (int t = 0; t < trials; ++t) {
                    cur1 += d;
                    d = -d;
                    const Clock::time_point start = Clock::now();
                    w.updateval();
                    if (slot == 1) {
                        pollfd p{rig.pty.masterFd(), POLLIN, 0};
                        if (::poll(&p, 1, 1000) <= 0) continue;
                    } else {
                        // The camera's own thread records the arrival; looked at often.
                        while (rig.cams[1]->takeArrivals().empty() && Clock::now() - start < std::chrono::seconds(1))
                            std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                    delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                    if (slot == 1) {
                        rig.pty.discard(2);
                    } else {
                        // Its answer frees the camera for the next detent.
                        std::this_thread::sleep_for(std::chrono::milliseconds(25));
                        rig.drainCameras();
                    }
                }
                QVERIFY2(!delays.empty(), "no packet arrived");
                const std::vector<double> v = sorted(delays);
                qInfo().noquote() << QStringLiteral(
                                         "tick to %1%2, %3 trials: median %4 ms, 95th percentile %5 ms, max %6 ms")
                                         .arg(slot == 1 ? "line (first byte)" : "udp camera (datagram)")
                                         .arg(unreachable ? ", unreachable tcp camera beside" : "")
                                         .arg(v.size())
                                         .arg(at(v, 0.5), 0, 'f', 3)
                                         .arg(at(v, 0.95), 0, 'f', 3)
                                         .arg(v.back(), 0, 'f', 3);
            }
        }
    }

    // The focus knob turned at full speed (a new value every tick) for 5 s
    // against a udp camera taking 100 ms per command: from each tick to the
    // camera's executing that value or a newer one. Pacing sends the newest
    // value when the camera has room, so the delay stays about one execution
    // time instead of growing with a backlog. Wall-clock figures, printed.
    void knobToSlowCamera() {
        using Clock = std::chrono::steady_clock;
        NetRig rig(true, false, 100);
        MainWindow& w = *rig.window;
        showSlotOne(w, 11);
        w.cameraSlots().select(2);
        Camera& c = w.cameraSlots().setcamera();
        c.model = Heron;
        c.autofocus = false;
        c.lenslefttilt = false;
        c.focuspos = 0x1000;  // room to grow for every tick of the run
        w.stoptimer(2);       // a camera tap: slot 2 on the lens page
        w.sidenavigation(11);
        w.updateui(0, false);
        settle();
        CameraModelServer& cam = *rig.cams[1];
        const auto focusOf = [](const std::vector<std::uint8_t>& p) {
            return p.size() == 9 && p[3] == 0x48 ? p[4] << 12 | p[5] << 8 | p[6] << 4 | p[7] : -1;
        };
        std::vector<std::pair<Clock::time_point, int>> ticks, executed;
        std::size_t seen = cam.executed().size();
        const Clock::time_point end = Clock::now() + std::chrono::seconds(envInt("KDX_BENCH_TURN_S", 5));
        Clock::time_point nextTick = Clock::now();
        while (Clock::now() < end + std::chrono::seconds(1)) {
            if (Clock::now() >= nextTick && Clock::now() < end) {
                cur1 += 1;
                w.updateval();
                ticks.emplace_back(Clock::now(), c.focuspos & 0xFFFF);
                nextTick += std::chrono::milliseconds(50);
            }
            const std::vector<std::vector<std::uint8_t>> e = cam.executed();
            for (; seen < e.size(); ++seen)
                if (focusOf(e[seen]) >= 0) executed.emplace_back(Clock::now(), focusOf(e[seen]));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The focus only grows: a tick's delay runs to the first execution
        // of its value or a newer one.
        std::vector<double> delays;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            for (const auto& x : executed) {
                if (x.first < ticks[i].first || x.second < ticks[i].second) continue;
                delays.push_back(std::chrono::duration<double, std::milli>(x.first - ticks[i].first).count());
                break;
            }
        }
        QVERIFY2(!delays.empty(), qPrintable(QStringLiteral("nothing executed: %1 ticks, %2 focus commands, %3 in all")
                                                 .arg(ticks.size())
                                                 .arg(executed.size())
                                                 .arg(cam.executed().size())));
        std::sort(delays.begin(), delays.end());
        qInfo().noquote() << QStringLiteral(
                                 "full-speed knob to a camera taking 100 ms a command, %1 ticks, %2 commands "
                                 "executed: median %3 ms, worst %4 ms")
                                 .arg(ticks.size())
                                 .arg(executed.size())
                                 .arg(delays[delays.size() / 2], 0, 'f', 1)
                                 .arg(delays.back(), 0, 'f', 1);
    }
};

}  // namespace kdx::bench

QTEST_MAIN(kdx::bench::Bench)
#include "bench.moc"
