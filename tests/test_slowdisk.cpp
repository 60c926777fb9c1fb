// The panel on a slow disk: with every fsync made to wait (the kdx_slowfsync
// preload, as a worn SD card or a cheap stick does), the screen's thread
// still pings systemd's watchdog well inside WatchdogSec, the knob tick keeps
// running, no fsync happens on the screen's thread, what the screen shows
// after a save comes once it is written, and every file ends with the last
// state.
#include <QtTest>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/names.h"
#include "camera/pages.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "control/knobs.h"
#include "control/memories.h"
#include "persist_records.h"
#include "support/memoryfiles.h"
#include "support/panelfixture.h"
#include "support/preparedhome.h"
#include "support/stderrcapture.h"

using namespace kdx;

namespace {

// The unit's WatchdogSec; a ping must come well inside it.
constexpr qint64 kWatchdogSecMs = 5000;
constexpr qint64 kLongestGapMs = kWatchdogSecMs / 2;
// Hang guards only.
constexpr int kStartGuardMs = 60000;
constexpr int kSaveGuardMs = 150000;
constexpr int kStopGuardMs = 90000;

QString binary() { return qEnvironmentVariable("KDX_BINARY"); }
QString shim() { return qEnvironmentVariable("KDX_SLOWFSYNC"); }
// CTest preloads the slow disk into this test as into the panel it starts.
// Under qemu-user the guest's LD_PRELOAD is qemu's own (QEMU_SET_ENV), so
// neither gets it there: then there is nothing to measure.
bool shimLoaded() { return ::dlsym(RTLD_DEFAULT, "kdx_slowfsync_calls") != nullptr; }
constexpr const char* kNoShim =
    "the slow-disk preload is not in this process (LD_PRELOAD replaced, as under qemu-user)";

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The threads that called fsync, one line per call.
QStringList fsyncThreads(const QString& log) {
    return QString::fromLocal8Bit(contents(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// systemd's side of the notify socket: the times the WATCHDOG=1 pings
// arrive, taken on a thread of its own so that they are the panel's.
class PingClock {
public:
    PingClock() {
        path_ = dir_.filePath(QStringLiteral("notify"));
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path_.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), std::min<std::size_t>(p.size(), sizeof addr.sun_path - 1));
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        clock_.start();
        reader_ = std::thread([this] { read(); });
    }
    ~PingClock() {
        running_ = false;
        reader_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    QString path() const { return path_; }
    qint64 now() const { return clock_.elapsed(); }
    std::vector<qint64> pings() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pings_;
    }
    // The longest time without a ping between the first ping and `until`.
    qint64 longestGap(qint64 until) const {
        const std::vector<qint64> at = pings();
        qint64 longest = 0;
        for (std::size_t i = 1; i < at.size() && at[i] <= until; ++i) longest = std::max(longest, at[i] - at[i - 1]);
        const auto last = std::upper_bound(at.begin(), at.end(), until);
        if (last != at.begin()) longest = std::max(longest, until - *std::prev(last));
        return longest;
    }

private:
    void read() {
        while (running_) {
            pollfd pf{fd_, POLLIN, 0};
            if (::poll(&pf, 1, 50) <= 0) continue;
            char buffer[512];
            ssize_t n;
            while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
                const qint64 at = clock_.elapsed();
                if (QByteArray(buffer, int(n)).split('\n').contains("WATCHDOG=1")) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    pings_.push_back(at);
                }
            }
        }
    }

    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
    QElapsedTimer clock_;
    std::atomic<bool> running_{true};
    mutable std::mutex mutex_;
    std::vector<qint64> pings_;
    std::thread reader_;
};

using kdx::test::PreparedHome;

bool waitFor(const std::function<bool()>& done, int guardMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > guardMs) return false;
        QTest::qWait(50);
    }
    return true;
}

}  // namespace

class TestSlowDisk : public QObject {
    Q_OBJECT

private slots:
    void realPanelPingsWhileItSavesAndStops();
    void tickAndScreenRunWhileTheDiskIsSlow();
    void fullCardKeepsTheLastWholeFiles();
};

// The real program with a 1 s fsync: its 30 s autosave rewrites eight files
// (16 fsyncs). The pings stay within half of WatchdogSec throughout, every
// fsync is on the file thread, and a stop in the middle of the round waits
// for it and leaves every file with what the panel holds.
void TestSlowDisk::realPanelPingsWhileItSavesAndStops() {
    if (!shimLoaded()) QSKIP(kNoShim);
    QVERIFY2(QFileInfo(binary()).isExecutable(), "KDX_BINARY names the program under test");
    QVERIFY2(QFileInfo(shim()).isFile(), "KDX_SLOWFSYNC names the slow-disk preload");
    PreparedHome h;
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("fsync.log"));
    PingClock clock;
    QVERIFY(clock.bound());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LD_PRELOAD"), shim());
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0"));
    env.insert(QStringLiteral("KDX_FSYNC_DELAY_MS"), QStringLiteral("1000"));
    env.insert(QStringLiteral("KDX_FSYNC_LOG"), log);
    env.insert(QStringLiteral("NOTIFY_SOCKET"), clock.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("1000000"));  // a ping every 0.5 s
    env.remove(QStringLiteral("WATCHDOG_PID"));
    QProcess panel;
    panel.setProcessEnvironment(env);
    panel.setProcessChannelMode(QProcess::MergedChannels);
    panel.start(binary(), {QStringLiteral("--simulate"), QStringLiteral("--home"), h.home.path(),
                           QStringLiteral("--media"), h.media.path()});
    QString output;
    const auto started = [&] {
        output += QString::fromLocal8Bit(panel.readAll());
        return output.contains(QLatin1String(" started: ")) || panel.state() == QProcess::NotRunning;
    };
    QVERIFY2(waitFor(started, kStartGuardMs) && panel.state() == QProcess::Running, qPrintable(output));

    h.staleOnDisk();
    // Half of the round written: the rest is still queued at the stop.
    QVERIFY2(waitFor([&] { return fsyncThreads(log).size() >= 8; }, kSaveGuardMs),
             qPrintable(QStringLiteral("fsyncs seen: %1").arg(fsyncThreads(log).size())));
    const qint64 stopAt = clock.now();
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    QVERIFY2(panel.waitForFinished(kStopGuardMs), "the panel did not stop");
    output += QString::fromLocal8Bit(panel.readAll());
    QVERIFY2(panel.exitStatus() == QProcess::NormalExit && panel.exitCode() == 0, qPrintable(output));

    const std::vector<qint64> pings = clock.pings();
    QVERIFY2(pings.size() >= 10, qPrintable(QStringLiteral("%1 pings").arg(pings.size())));
    const qint64 gap = clock.longestGap(stopAt);
    QVERIFY2(gap < kLongestGapMs, qPrintable(QStringLiteral("pings %1 ms apart while saving").arg(gap)));
    const QStringList threads = fsyncThreads(log);
    QVERIFY2(threads.size() >= 16, qPrintable(threads.join(QLatin1Char(' '))));
    QCOMPARE(threads.filter(QStringLiteral("kdx-files")).size(), threads.size());
    h.verifySaved();
}

// The real window in this process, fsync made to wait 300 ms: while an
// autosave of seven changed records is written, the knob tick keeps taking
// turns and the screen's thread never stalls long; a memory saved and loaded
// at once reads back what was saved; page 10 shows once the save is done;
// after the last autosave every file holds the records.
void TestSlowDisk::tickAndScreenRunWhileTheDiskIsSlow() {
    if (!shimLoaded()) QSKIP(kNoShim);
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("fsync.log"));
    qputenv("KDX_FSYNC_DELAY_MS", "300");
    qputenv("KDX_FSYNC_LOG", log.toLocal8Bit());
    test::WindowRig rig;
    MainWindow& w = *rig.window;
    FileWriter& writer = w.fileWriter();
    for (int n = 1; n <= 7; ++n) test::changeSettings(w.cameraSlots().pull(n), n);

    // A decoder thread turning the left knob while the records are written.
    std::atomic<bool> turning{true};
    std::thread knob([&] {
        while (turning) {
            cur1 += 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    int ticksWhileWriting = 0;
    int seen = w.dispatch().prev1;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 at = clock.elapsed();
        longest = std::max(longest, at - last);
        last = at;
        if (writer.pending() > 0 && w.dispatch().prev1 != seen) ++ticksWhileWriting;
        seen = w.dispatch().prev1;
    });
    probe.start(10);
    last = clock.elapsed();
    w.autosave();
    const bool handedOver = writer.pending() > 0;
    const bool written = waitFor([&] { return writer.pending() == 0; }, kSaveGuardMs);
    probe.stop();
    turning = false;
    knob.join();
    QVERIFY(handedOver);
    QVERIFY(written);
    QVERIFY2(ticksWhileWriting >= 5, qPrintable(QStringLiteral("%1 ticks while writing").arg(ticksWhileWriting)));
    QVERIFY2(longest < kLongestGapMs, qPrintable(QStringLiteral("the screen's thread stalled %1 ms").arg(longest)));

    // A memory saved, changed on the panel and loaded at once: the load
    // waits behind the save and brings back what was saved.
    test::ScriptedDialogs dialogs;
    dialogs.names.push_back(test::accept("wide"));
    w.setDialogs(&dialogs);
    auto* stack = rig.find<QStackedWidget>("stackedWidget");
    w.showPage(Page::LocalSave);
    w.memories().selectprofile(3);
    const std::string saved = settingsText(w.cameraSlots().setcamera());
    w.memories().nameprofile();
    QCOMPARE(stack->currentIndex(), int(Page::LocalSave));  // nothing written yet
    test::changeSettings(w.cameraSlots().setcamera(), 40);
    w.memories().load();
    test::settleFiles(w);
    QCOMPARE(stack->currentIndex(), int(Page::CamerID));
    QCOMPARE(contents(QString::fromStdString(paths().profileFile(3))), QByteArray::fromStdString(saved));
    QCOMPARE(test::settingsLines(w.cameraSlots().setcamera()), test::settingsLines([&] {
                 Camera c;
                 readSettingsText(c, saved, kReadFull);
                 return c;
             }()));
    QCOMPARE(w.profileName(3), QStringLiteral("wide"));

    w.autosave();
    test::settleFiles(w);
    for (int n = 1; n <= 7; ++n)
        QCOMPARE(contents(QString::fromStdString(paths().autosaveFile(n))),
                 QByteArray::fromStdString(settingsText(w.cameraSlots().pull(n))));
    QCOMPARE(contents(QString::fromStdString(paths().namesFile())),
             QByteArray::fromStdString(namesText(w.memories().names())));
    const QStringList threads = fsyncThreads(log);
    QVERIFY(!threads.isEmpty());
    QCOMPARE(threads.filter(QStringLiteral("kdx-files")).size(), threads.size());
    w.setDialogs(nullptr);
}

// A full card (every fsync fails with ENOSPC): the autosave and an export
// say so once each, every file keeps its last whole state and no temporary
// file is left; once there is room again, the autosave says so and writes.
void TestSlowDisk::fullCardKeepsTheLastWholeFiles() {
    if (!shimLoaded()) QSKIP(kNoShim);
    qputenv("KDX_FSYNC_DELAY_MS", "0");
    qunsetenv("KDX_FSYNC_LOG");
    test::WindowRig rig;
    MainWindow& w = *rig.window;
    w.autosave();
    test::settleFiles(w);
    QByteArray before[7];
    for (int n = 1; n <= 7; ++n) before[n - 1] = contents(QString::fromStdString(paths().autosaveFile(n)));
    for (int n = 1; n <= 7; ++n) test::changeSettings(w.cameraSlots().pull(n), n);
    const std::string stick = paths().media + "/STICK";
    QVERIFY(QDir().mkpath(QString::fromStdString(stick)));
    test::ScriptedDialogs dialogs;
    dialogs.exportFolders.push_back(stick);
    dialogs.names.push_back(test::accept("cam"));
    w.setDialogs(&dialogs);
    auto* stack = rig.find<QStackedWidget>("stackedWidget");
    w.showPage(Page::Save);

    qputenv("KDX_FSYNC_FAIL", QByteArray::number(ENOSPC));
    {
        test::StderrCapture err;
        w.autosave();
        w.autosave();
        w.memories().usbsaveload(UsbTransfer::Export);
        test::settleFiles(w);
        const QStringList lines = err.lines(QStringLiteral("kdx:"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QString::fromStdString("kdx: autosave " + paths().autosaveFile(1) + ": ")) &&
                     lines.at(0).endsWith(QLatin1String("No space left on device")),
                 qPrintable(lines.at(0)));
        QCOMPARE(lines.at(1), QString::fromStdString("kdx: export " + stick + "/cam.kdx: No space left on device"));
    }
    QCOMPARE(stack->currentIndex(), int(Page::Save));
    QCOMPARE(QDir(QString::fromStdString(stick)).entryList(QDir::Files | QDir::Hidden), QStringList());
    for (int n = 1; n <= 7; ++n) QCOMPARE(contents(QString::fromStdString(paths().autosaveFile(n))), before[n - 1]);
    QCOMPARE(QDir(QString::fromStdString(paths().autosaveDir()))
                 .entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden),
             QStringList());

    qunsetenv("KDX_FSYNC_FAIL");
    test::StderrCapture err;
    w.autosave();
    test::settleFiles(w);
    QCOMPARE(err.lines(QStringLiteral("kdx:")),
             QStringList{QString::fromStdString("kdx: autosave " + paths().autosaveDir() + ": working again")});
    for (int n = 1; n <= 7; ++n)
        QCOMPARE(contents(QString::fromStdString(paths().autosaveFile(n))),
                 QByteArray::fromStdString(settingsText(w.cameraSlots().pull(n))));
    w.setDialogs(nullptr);
}

QTEST_MAIN(TestSlowDisk)
#include "test_slowdisk.moc"
