// The panel's window on a line that misbehaves: a reader that stops for a
// while must not stop the screen, and an adapter unplugged and plugged back
// gets every camera's full state again.
#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "control/knobs.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "support/replugport.h"
#include "support/stderrcapture.h"
#include "ui/mainwindow.h"

using namespace kdx;
using kdx::test::Bytes;
using kdx::test::PtyLine;
using kdx::test::toHex;

namespace {

// Counts paint events anywhere in the application.
struct PaintCounter : QObject {
    std::atomic<int> paints{0};
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Restarts a stopped line if the test itself got stuck, so a screen that
// blocks on the line fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Watchdog() { stop(); }
    // True when the watchdog had to restart the line.
    bool stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return rescued_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) {
            rescued_ = true;
            tcflow(fd_, TCOON);
        }
    }
    int fd_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool rescued_ = false;
    std::thread thread_;
};

QStringList hexPackets(const std::vector<Bytes>& packets) {
    QStringList out;
    for (const Bytes& p : packets) out << QString::fromStdString(toHex(p));
    return out;
}

}  // namespace

class LineTest : public QObject {
    Q_OBJECT

private slots:
    void stoppedReaderKeepsTheScreenGoing();
    void replugPushesEveryCameraAgain();
};

// The line's output is stopped (a reader that stops for seconds) while the
// left knob turns red gain up detent by detent: the 50 ms tick keeps
// dispatching, the window keeps repainting, and when the line runs again
// every packet arrives whole and in order.
void LineTest::stoppedReaderKeepsTheScreenGoing() {
    kdx::test::WindowRig w;
    MainWindow& win = *w.window;
    QTimer* tick = nullptr;
    for (QTimer* t : win.findChildren<QTimer*>())
        if (t->interval() == 50) tick = t;
    QVERIFY(tick != nullptr && tick->isActive());
    QCOMPARE(tick->timerType(), Qt::PreciseTimer);

    Camera& cam = win.cameraSlots().setcamera();
    QCOMPARE(cam.page, 0);
    cam.wbmode = 1;  // manual white balance: the left knob is red gain
    cam.redgain = 10;
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    QTRY_COMPARE(win.dispatch().prev1, int(cur1));

    const int control = ::open(w.line.slavePath().c_str(), O_RDWR | O_NOCTTY);
    QVERIFY(control >= 0);
    QCOMPARE(tcflow(control, TCOOFF), 0);
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    Watchdog watchdog(control);
    constexpr int kDetents = 50;  // two and a half seconds of ticks
    for (int i = 1; i <= kDetents; ++i) {
        ++cur1;
        QTRY_COMPARE_WITH_TIMEOUT(cam.redgain, 10 + i, 30000);
        if (i == 1) counter.paints = 0;  // what is painted from here on shows the new values
    }
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints.load() > 0, 30000);
    qApp->removeEventFilter(&counter);
    const bool rescued = watchdog.stop();
    QVERIFY2(!rescued, "the screen waited for the line");

    QCOMPARE(tcflow(control, TCOON), 0);
    ::close(control);
    QStringList expected;
    for (int v = 11; v <= 10 + kDetents; ++v)
        expected << "81 01 04 35 05 FF"
                 << QStringLiteral("81 01 04 43 00 00 %1 %2 FF")
                        .arg(v / 16, 2, 16, QLatin1Char('0'))
                        .arg(v % 16, 2, 16, QLatin1Char('0'))
                        .toUpper();
    QCOMPARE(kdx::test::written(w.line), expected);
    QCOMPARE(win.link().dropped(), std::size_t(0));
}

// The adapter behind a fixed path (a udev link) is unplugged and plugged back,
// here a pseudo-terminal that closes and a new one behind the same link. The
// window pushes the full state of all seven slots again, exactly as at
// start-up, slot by slot, and keeps the selected slot; standard error says
// once that the line was lost and once that it is back.
void LineTest::replugPushesEveryCameraAgain() {
    kdx::test::resetPanelGlobals();
    kdx::test::ReplugPort adapter;
    const std::string& path = adapter.path();

    kdx::test::StderrCapture err;
    PortChoice port;
    port.path = path;
    MainWindow win(port);
    adapter.line().beforeTake = [&] { win.link().drain(20000); };
    const QStringList startup = hexPackets(adapter.line().takePackets());
    std::set<QString> addresses;
    for (const QString& p : startup) addresses.insert(p.left(2));
    QCOMPARE(addresses.size(), std::size_t(7));

    win.cameraSlots().select(3);
    adapter.unplug();
    const PacketSet set;
    win.link().send(set.ptstoppkt);  // the next packet finds the line gone
    QTRY_VERIFY_WITH_TIMEOUT(win.link().lost(), 20000);

    QVERIFY(adapter.plug());
    QTRY_VERIFY_WITH_TIMEOUT(!win.link().lost(), 20000);

    PtyLine& second = adapter.line();
    Bytes bytes;
    second.beforeTake = [&] { win.link().drain(20000); };
    for (int waits = 0; waits < 400 && PtyLine::packets(bytes).size() < std::size_t(startup.size()); ++waits) {
        QTest::qWait(50);  // the push runs on this thread's event loop
        const Bytes more = second.take();
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    QCOMPARE(hexPackets(PtyLine::packets(bytes)), startup);
    QCOMPARE(win.cameraSlots().selected(), 3);
    QCOMPARE(err.lines(QString::fromStdString(path) + " lost").size(), 1);
    QCOMPARE(err.lines(QString::fromStdString(path) + " is back").size(), 1);
}

QTEST_MAIN(LineTest)
#include "test_line.moc"
