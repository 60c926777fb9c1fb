// The panel as a service: a stop signal saves what the panel holds and ends
// the process with status 0, a stalled line cannot hold the stop, more
// signals during the save cut no file; systemd's notify socket hears READY=1,
// the watchdog pings, which stop while the user-interface thread is blocked,
// and a status line that changes when a network camera stops answering. The
// stops run the real program.
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "app/options.h"
#include "app/servicenotify.h"
#include "camera/names.h"
#include "camera/paths.h"
#include "camera/settingsfile.h"
#include "persist_records.h"
#include "support/preparedhome.h"
#include "support/ptyline.h"

using namespace kdx;

namespace {

// Hang guards only: the stop itself takes at most the line's 2 s.
constexpr int kStartGuardMs = 60000;
constexpr int kStopGuardMs = 15000;

QString binary() { return QProcessEnvironment::systemEnvironment().value(QStringLiteral("KDX_BINARY")); }

bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

using kdx::test::PreparedHome;

// The real program, headless, on the simulation's knobs and GPIO.
class Panel {
public:
    explicit Panel(const QStringList& args, const QProcessEnvironment& extra = QProcessEnvironment()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        env.remove(QStringLiteral("WATCHDOG_USEC"));
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        p_.setProcessEnvironment(env);
        p_.setReadChannel(QProcess::StandardError);
        p_.start(binary(), QStringList{QStringLiteral("--simulate")} + args);
    }
    ~Panel() {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(kStopGuardMs);
        }
    }

    // Waits for the start-up line; empty when the program ended first.
    QString startLine() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < kStartGuardMs) {
            while (p_.canReadLine()) {
                const QString line = QString::fromLocal8Bit(p_.readLine()).trimmed();
                err_ += line + QLatin1Char('\n');
                if (line.contains(QLatin1String(" started: "))) return line;
            }
            if (p_.state() == QProcess::NotRunning) return QString();
            p_.waitForReadyRead(200);
        }
        return QString();
    }
    void signal(int number) { ::kill(static_cast<pid_t>(p_.processId()), number); }
    bool waitForEnd(int ms = kStopGuardMs) { return p_.waitForFinished(ms); }
    bool endedWell() const { return p_.exitStatus() == QProcess::NormalExit && p_.exitCode() == 0; }
    QString err() { return err_ += QString::fromLocal8Bit(p_.readAllStandardError()); }

private:
    QProcess p_;
    QString err_;
};

QStringList homeArgs(const PreparedHome& h) {
    return {QStringLiteral("--home"), h.home.path(), QStringLiteral("--media"), h.media.path()};
}

// A notify socket of our own, as systemd gives a Type=notify unit.
class NotifySocket {
public:
    NotifySocket() {
        path_ = dir_.filePath(QStringLiteral("notify"));
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path_.toLocal8Bit();
        std::memcpy(addr.sun_path, p.constData(), std::min<std::size_t>(p.size(), sizeof addr.sun_path - 1));
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~NotifySocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    QString path() const { return path_; }
    // The messages that have arrived, waiting up to `ms` for the first.
    QStringList receive(int ms) {
        QStringList got;
        pollfd pf{fd_, POLLIN, 0};
        if (::poll(&pf, 1, ms) <= 0) return got;
        char buffer[512];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0)
            got << QString::fromLocal8Bit(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return got;
    }

private:
    QTemporaryDir dir_;
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace

class TestService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stopSavesWhatThePanelHolds_data();
    void stopSavesWhatThePanelHolds();
    void stalledLineDoesNotHoldTheStop();
    void signalsDuringTheSaveCutNoFile();
    void notifySocketHearsReadyPingsAndStop();
    void watchdogPingsOnlyWhileTheLoopRuns();
    void watchdogStaysSilent_data();
    void watchdogStaysSilent();
    void statusText_data();
    void statusText();
    void statusIsSentWhenItChanges();
    void statusLineCountsCamerasThatDoNotAnswer();
    void cleanup();
};

void TestService::cleanup() {
    for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) qunsetenv(name);
}

void TestService::initTestCase() {
    QVERIFY2(QFileInfo(binary()).isExecutable(), "KDX_BINARY names the program under test");
}

void TestService::stopSavesWhatThePanelHolds_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM (systemctl stop)") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl-C)") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The start-up line tells what the panel runs on; the files on disk are
// then made stale, and the stop writes back what the panel holds.
void TestService::stopSavesWhatThePanelHolds() {
    QFETCH(int, number);
    PreparedHome h;
    QVERIFY(h.home.isValid() && h.media.isValid());
    Panel panel(homeArgs(h));
    const QString start = panel.startLine();
    QVERIFY2(!start.isEmpty(), qPrintable(panel.err()));
    const QRegularExpression expected(QStringLiteral("^kdx: %1 started: line /dev/pts/\\d+ \\(simulation\\), home %2, "
                                                     "media %3, GPIO simulated, screen offscreen$")
                                          .arg(QRegularExpression::escape(QLatin1String(kVersionLabel)),
                                               QRegularExpression::escape(h.home.path()),
                                               QRegularExpression::escape(h.media.path())));
    QVERIFY2(expected.match(start).hasMatch(), qPrintable(start));

    h.staleOnDisk();
    panel.signal(number);
    QVERIFY2(panel.waitForEnd(), "the panel did not stop");
    QVERIFY2(panel.endedWell(), qPrintable(panel.err()));
    h.verifySaved();
    QVERIFY2(panel.err().contains(QStringLiteral(": saving and stopping")), qPrintable(panel.err()));
}

// Nobody reads the line and it is full to the brim (whatever room the
// kernel frees, a stuck writer on the same line takes at once): the stop
// still saves, gives the line its 2 s, says the rest was dropped and ends
// with status 0.
void TestService::stalledLineDoesNotHoldTheStop() {
    PreparedHome h;
    kdx::test::PtyLine line;
    const int slave = ::open(line.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY(slave >= 0);
    std::atomic<bool> jam{true};
    std::atomic<long> filled{0};
    std::thread jammer([&] {
        const char block[256] = {};
        while (jam) {
            for (ssize_t n; (n = ::write(slave, block, sizeof block)) > 0;) filled += n;
            QThread::msleep(2);
        }
    });
    struct Stop {
        std::atomic<bool>& jam;
        std::thread& t;
        int fd;
        ~Stop() {
            jam = false;
            t.join();
            ::close(fd);
        }
    } stopJammer{jam, jammer, slave};
    while (filled == 0) QThread::msleep(10);

    Panel panel(homeArgs(h) + QStringList{QStringLiteral("--serial"), QString::fromStdString(line.slavePath())});
    QVERIFY2(!panel.startLine().isEmpty(), qPrintable(panel.err()));
    h.staleOnDisk();
    panel.signal(SIGTERM);
    QVERIFY2(panel.waitForEnd(), "a stalled line held the stop");
    QVERIFY2(panel.endedWell(), qPrintable(panel.err()));
    QVERIFY2(panel.err().contains(QStringLiteral("the rest is dropped")), qPrintable(panel.err()));
    h.verifySaved();
}

// Signal after signal from the first until the process is gone (an
// impatient operator, systemd and a reboot at once): the save finishes,
// every file is whole, the status stays 0.
void TestService::signalsDuringTheSaveCutNoFile() {
    PreparedHome h;
    Panel panel(homeArgs(h));
    QVERIFY2(!panel.startLine().isEmpty(), qPrintable(panel.err()));
    h.staleOnDisk();
    const int numbers[] = {SIGTERM, SIGINT, SIGHUP};
    int sent = 0;
    QElapsedTimer t;
    t.start();
    bool ended = false;
    while (!ended && t.elapsed() < kStopGuardMs) {
        panel.signal(numbers[sent++ % 3]);
        ended = panel.waitForEnd(1);
    }
    QVERIFY2(ended, "the panel did not stop");
    QVERIFY(sent > 1);
    QVERIFY2(panel.endedWell(), qPrintable(panel.err()));
    h.verifySaved();
}

// The real program on a notify socket: READY=1 once its window has been
// drawn, then WATCHDOG=1 about every half of WATCHDOG_USEC, and STOPPING=1
// on the way out.
void TestService::notifySocketHearsReadyPingsAndStop() {
    PreparedHome h;
    NotifySocket socket;
    QVERIFY(socket.bound());
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), socket.path());
    env.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("300000"));
    Panel panel(homeArgs(h), env);
    QVERIFY2(!panel.startLine().isEmpty(), qPrintable(panel.err()));

    QStringList heard;
    for (int waits = 0; waits < 300 && heard.count(QStringLiteral("WATCHDOG=1")) < 3; ++waits)
        heard += socket.receive(100);
    QVERIFY2(heard.count(QStringLiteral("READY=1")) == 1, qPrintable(heard.join(QLatin1Char(' '))));
    QVERIFY2(heard.count(QStringLiteral("WATCHDOG=1")) >= 3, qPrintable(heard.join(QLatin1Char(' '))));
    // The status line names the simulation's line and its seven cameras, once.
    const QStringList status = heard.filter(QRegularExpression(QStringLiteral("^STATUS=")));
    QCOMPARE(status.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^STATUS=Line /dev/pts/\\d+ \\(simulation\\): 7 cameras$"))
                 .match(status.first())
                 .hasMatch(),
             qPrintable(status.first()));
    for (const QString& message : heard)
        QVERIFY2(message == QLatin1String("READY=1") || message == QLatin1String("WATCHDOG=1") ||
                     message.startsWith(QLatin1String("STATUS=")),
                 qPrintable(message));

    panel.signal(SIGTERM);
    QVERIFY(panel.waitForEnd());
    QVERIFY2(panel.endedWell(), qPrintable(panel.err()));
    for (int waits = 0; waits < 10 && !heard.contains(QStringLiteral("STOPPING=1")); ++waits)
        heard += socket.receive(100);
    QVERIFY2(heard.contains(QStringLiteral("STOPPING=1")), qPrintable(heard.join(QLatin1Char(' '))));
}

// The watchdog's timer belongs to the thread's event loop: while the thread
// is held (a hung screen), nothing is sent; once it runs again, pings come.
void TestService::watchdogPingsOnlyWhileTheLoopRuns() {
    NotifySocket socket;
    QVERIFY(socket.bound());
    qputenv("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    qputenv("WATCHDOG_USEC", "200000");
    Watchdog watchdog;
    qunsetenv("WATCHDOG_USEC");  // read once, at the start
    QVERIFY(watchdog.active());
    QCOMPARE(watchdog.intervalMs(), 100);

    QStringList heard;
    for (int waits = 0; waits < 100 && heard.size() < 2; ++waits) {
        QTest::qWait(50);
        heard += socket.receive(0);
    }
    QVERIFY(heard.size() >= 2);
    QCOMPARE(heard.count(QStringLiteral("WATCHDOG=1")), heard.size());

    QThread::msleep(800);  // the loop is blocked for eight intervals
    QCOMPARE(socket.receive(0), QStringList());

    heard.clear();
    for (int waits = 0; waits < 100 && heard.isEmpty(); ++waits) {
        QTest::qWait(50);
        heard += socket.receive(0);
    }
    QVERIFY(heard.contains(QStringLiteral("WATCHDOG=1")));
}

void TestService::watchdogStaysSilent_data() {
    QTest::addColumn<bool>("socket");
    QTest::addColumn<QByteArray>("usec");
    QTest::addColumn<QByteArray>("pid");  // "OTHER": a process that is not this one
    QTest::newRow("no NOTIFY_SOCKET") << false << QByteArray("200000") << QByteArray();
    QTest::newRow("no WATCHDOG_USEC") << true << QByteArray() << QByteArray();
    QTest::newRow("WATCHDOG_USEC 0") << true << QByteArray("0") << QByteArray();
    QTest::newRow("WATCHDOG_USEC garbage") << true << QByteArray("soon") << QByteArray();
    QTest::newRow("meant for another process") << true << QByteArray("200000") << QByteArray("OTHER");
}

void TestService::watchdogStaysSilent() {
    QFETCH(bool, socket);
    QFETCH(QByteArray, usec);
    QFETCH(QByteArray, pid);
    NotifySocket listener;
    QVERIFY(listener.bound());
    if (socket) qputenv("NOTIFY_SOCKET", listener.path().toLocal8Bit());
    if (!usec.isEmpty()) qputenv("WATCHDOG_USEC", usec);
    if (pid == "OTHER") qputenv("WATCHDOG_PID", QByteArray::number(int(::getppid())));
    Watchdog watchdog;
    notifyService("READY=1");  // only where a socket is named
    QVERIFY(!watchdog.active());
    QTest::qWait(300);
    QCOMPARE(listener.receive(0), socket ? QStringList{"READY=1"} : QStringList());
}

void TestService::statusText_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<QList<int>>("slotIds");
    QTest::addColumn<QList<int>>("networkIds");
    QTest::addColumn<int>("notAnswering");
    QTest::addColumn<QString>("text");
    const QList<int> seven{1, 2, 3, 4, 5, 6, 7};
    QTest::newRow("all on the line") << "/dev/ttyS0" << false << seven << QList<int>{} << 0
                                     << "Line /dev/ttyS0: 7 cameras";
    QTest::newRow("two slots, one id: one camera") << "/dev/ttyS0" << false << QList<int>{1, 1, 1, 1, 1, 1, 2}
                                                   << QList<int>{} << 0 << "Line /dev/ttyS0: 2 cameras";
    QTest::newRow("mixed, one silent") << "/dev/ttyUSB0" << false << seven << QList<int>{3, 6} << 1
                                       << "Line /dev/ttyUSB0: 5 cameras; network: 2 cameras, 1 not answering";
    QTest::newRow("one network camera no slot uses")
        << "/dev/ttyS0" << false << QList<int>{1, 1, 1, 1, 1, 1, 1} << QList<int>{5} << 0
        << "Line /dev/ttyS0: 1 camera; network: 1 camera, 0 not answering";
    QTest::newRow("all on the network") << "/dev/ttyS0" << false << seven << seven << 7
                                        << "Line /dev/ttyS0: no cameras; network: 7 cameras, 7 not answering";
    QTest::newRow("adapter unplugged") << "/dev/ttyUSB0" << true << seven << QList<int>{} << 0
                                       << "Line /dev/ttyUSB0 (lost, reopening): 7 cameras";
}

void TestService::statusText() {
    QFETCH(QString, line);
    QFETCH(bool, lost);
    QFETCH(QList<int>, slotIds);
    QFETCH(QList<int>, networkIds);
    QFETCH(int, notAnswering);
    QFETCH(QString, text);
    ServiceFacts facts;
    facts.line = line.toStdString();
    facts.lineLost = lost;
    facts.slotIds.assign(slotIds.begin(), slotIds.end());
    facts.networkIds.assign(networkIds.begin(), networkIds.end());
    facts.notAnswering = notAnswering;
    QCOMPARE(QString::fromStdString(kdx::statusText(facts)), text);
}

// At once, then only when the text changes; nothing without a socket.
void TestService::statusIsSentWhenItChanges() {
    NotifySocket socket;
    QVERIFY(socket.bound());
    ServiceFacts facts;
    facts.line = "/dev/ttyS0";
    facts.slotIds = {1, 2};
    qunsetenv("NOTIFY_SOCKET");
    {
        ServiceStatus silent([&facts] { return facts; }, 20);
        QVERIFY(!silent.active());
    }
    qputenv("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    ServiceStatus status([&facts] { return facts; }, 20);
    QVERIFY(status.active());
    QCOMPARE(socket.receive(0), QStringList{"STATUS=Line /dev/ttyS0: 2 cameras"});
    QTest::qWait(200);  // ten looks, nothing new to say
    QCOMPARE(socket.receive(0), QStringList());
    facts.lineLost = true;
    QStringList heard;
    for (int waits = 0; waits < 100 && heard.isEmpty(); ++waits) {
        QTest::qWait(20);
        heard += socket.receive(0);
    }
    QCOMPARE(heard, QStringList{"STATUS=Line /dev/ttyS0 (lost, reopening): 2 cameras"});
}

// The real program with a network camera that never answers: the status
// line counts it on the network, then, once its silence is noticed (5 s
// after a packet), as not answering.
void TestService::statusLineCountsCamerasThatDoNotAnswer() {
    PreparedHome h;
    NotifySocket socket;
    QVERIFY(socket.bound());
    // A camera that takes datagrams and never replies.
    const int camera = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    QVERIFY(camera >= 0 && ::bind(camera, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(camera, reinterpret_cast<sockaddr*>(&addr), &length) == 0);
    QTemporaryDir files;
    const QString cameras = files.filePath(QStringLiteral("cameras"));
    QVERIFY(put(cameras, QStringLiteral("3 udp 127.0.0.1:%1\n").arg(ntohs(addr.sin_port)).toUtf8()));
    QProcessEnvironment env;
    env.insert(QStringLiteral("NOTIFY_SOCKET"), socket.path());
    Panel panel(homeArgs(h) + QStringList{QStringLiteral("--cameras"), cameras}, env);
    QVERIFY2(!panel.startLine().isEmpty(), qPrintable(panel.err()));

    const QString prefix = QStringLiteral("STATUS=Line /dev/pts/");
    const QString counts = QStringLiteral(" (simulation): 6 cameras; network: 1 camera, %1 not answering");
    QStringList status;
    for (int waits = 0; waits < 300 && !status.join(QLatin1Char('|')).contains(counts.arg(1)); ++waits)
        status += socket.receive(100).filter(QRegularExpression(QStringLiteral("^STATUS=")));
    ::close(camera);
    QCOMPARE(status.size(), 2);
    QVERIFY2(status[0].startsWith(prefix) && status[0].endsWith(counts.arg(0)), qPrintable(status[0]));
    QVERIFY2(status[1].startsWith(prefix) && status[1].endsWith(counts.arg(1)), qPrintable(status[1]));
    panel.signal(SIGTERM);
    QVERIFY(panel.waitForEnd());
    QVERIFY2(panel.endedWell(), qPrintable(panel.err()));
}

QTEST_GUILESS_MAIN(TestService)
#include "test_service.moc"
