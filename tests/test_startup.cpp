// The program as a whole: its options (Qt's own among them), the fatal start
// on a port that is missing or no terminal or a home folder that takes no
// file, a GPIO chip that is no chip, and a simulated start whose VISCA stream
// is read from the pseudo-terminal it names.
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <set>

#include "app/options.h"
#include "support/ptyline.h"

using namespace kdx;

namespace {

QString binary() { return QProcessEnvironment::systemEnvironment().value(QStringLiteral("KDX_BINARY")); }

// Headless, untranslated messages, and never the machine's own GPIO chip.
QProcessEnvironment childEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

struct Run {
    int status = -1;
    QProcess::ExitStatus how = QProcess::CrashExit;
    QString out;
    QString err;
};

// Runs the program (or `program`, which runs it) to its end. Every argument
// list here either stops in the option parser or names its own port: nothing
// may reach /dev/ttyS0.
Run runToEnd(const QStringList& args, const QString& program = binary()) {
    Run r;
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitCode();
    r.how = p.exitStatus();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parseOptions_data();
    void parseOptions();
    void version();
    void help();
    void badArguments_data();
    void badArguments();
    void unusablePortIsFatalBeforeAnyWindow_data();
    void unusablePortIsFatalBeforeAnyWindow();
    void simulatedStartPushesEveryCamera();
    void qtArgumentsReachTheApplication();
    void fitScreenWithoutFramebufferDrawsAsItIs();
    void gpiochipThatIsNoChipIsNeverOpened_data();
    void gpiochipThatIsNoChipIsNeverOpened();
    void simulationWithoutDisplaySaysSo_data();
    void simulationWithoutDisplaySaysSo();
    void homeThatTakesNoFileStopsTheStart_data();
    void homeThatTakesNoFileStopsTheStart();
    void missingHomeIsMade_data();
    void missingHomeIsMade();
};

void TestStartup::initTestCase() {
    QVERIFY2(!binary().isEmpty(), "KDX_BINARY names the program under test");
    QVERIFY2(QFileInfo(binary()).isExecutable(), qPrintable(binary()));
}

void TestStartup::parseOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("serialGiven");
    QTest::addColumn<QString>("home");
    QTest::addColumn<bool>("homeGiven");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("gpiochip");
    QTest::addColumn<bool>("simulate");

    const int run = int(ParseResult::Run), ok = int(ParseResult::ExitOk), bad = int(ParseResult::ExitError);
    // No chip named: the header's chip is looked up by label when the pins are set up.
    const QString tty = QStringLiteral("/dev/ttyS0"), home = QStringLiteral("/home/pi"),
                  media = QStringLiteral("/media/pi"), chip;

    QTest::newRow("none: the Pi's defaults")
        << QStringList{} << run << tty << false << home << false << media << chip << false;
    QTest::newRow("--serial") << QStringList{"--serial", "/dev/pts/9"} << run << "/dev/pts/9" << true << home << false
                              << media << chip << false;
    QTest::newRow("--serial=") << QStringList{"--serial=/tmp/line"} << run << "/tmp/line" << true << home << false
                               << media << chip << false;
    QTest::newRow("--home") << QStringList{"--home", "/tmp/h"} << run << tty << false << "/tmp/h" << true << media
                            << chip << false;
    QTest::newRow("--media") << QStringList{"--media", "/tmp/m"} << run << tty << false << home << false << "/tmp/m"
                             << chip << false;
    QTest::newRow("--gpiochip") << QStringList{"--gpiochip", "gpiochip4"} << run << tty << false << home << false
                                << media << "gpiochip4" << false;
    QTest::newRow("--gpiochip by label") << QStringList{"--gpiochip", "pinctrl-rp1"} << run << tty << false << home
                                         << false << media << "pinctrl-rp1" << false;
    QTest::newRow("--gpiochip by path") << QStringList{"--gpiochip", "/dev/gpiochip4"} << run << tty << false << home
                                        << false << media << "/dev/gpiochip4" << false;
    QTest::newRow("--serial '' is left to the port's own message")
        << QStringList{"--serial", ""} << run << "" << true << home << false << media << chip << false;
    // Qt's standard arguments belong to the application object.
    QTest::newRow("-platform linuxfb") << QStringList{"-platform", "linuxfb"} << run << tty << false << home << false
                                       << media << chip << false;
    QTest::newRow("Qt arguments among the panel's")
        << QStringList{"--platform",       "offscreen",   "--simulate",    "-plugin",  "evdevtouch:/dev/input/event0",
                       "-qwindowgeometry", "480x320+0+0", "-style=fusion", "-reverse", "--serial",
                       "/dev/pts/4"}
        << run << "/dev/pts/4" << true << home << false << media << chip << true;
    QTest::newRow("--simulate") << QStringList{"--simulate"} << run << tty << false << home << false << media << chip
                                << true;
    QTest::newRow("all together") << QStringList{"--simulate", "--serial", "/dev/pts/3", "--home",
                                                 "/tmp/h",     "--media",  "/tmp/m"}
                                  << run << "/dev/pts/3" << true << "/tmp/h" << true << "/tmp/m" << chip << true;
    QTest::newRow("--fit-screen") << QStringList{"--fit-screen"} << run << tty << false << home << false << media
                                  << chip << false;
    QTest::newRow("--version") << QStringList{"--version"} << ok << tty << false << home << false << media << chip
                               << false;
    QTest::newRow("-v") << QStringList{"-v"} << ok << tty << false << home << false << media << chip << false;
    QTest::newRow("--help") << QStringList{"--help"} << ok << tty << false << home << false << media << chip << false;
    QTest::newRow("-h") << QStringList{"-h"} << ok << tty << false << home << false << media << chip << false;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << bad << tty << false << home << false << media << chip
                                    << false;
    QTest::newRow("stray argument") << QStringList{"extra"} << bad << tty << false << home << false << media << chip
                                    << false;
    QTest::newRow("--serial without a path")
        << QStringList{"--serial"} << bad << tty << false << home << false << media << chip << false;
    QTest::newRow("unknown single-dash word")
        << QStringList{"-platformx"} << bad << tty << false << home << false << media << chip << false;
    QTest::newRow("empty --home") << QStringList{"--home", ""} << bad << tty << false << home << false << media << chip
                                  << false;
    QTest::newRow("empty --media") << QStringList{"--media="} << bad << tty << false << home << false << media << chip
                                   << false;
    QTest::newRow("empty --gpiochip") << QStringList{"--gpiochip", ""} << bad << tty << false << home << false << media
                                      << chip << false;
}

void TestStartup::parseOptions() {
    QFETCH(QStringList, args);
    QFETCH(int, result);
    Options o;
    args.prepend(QStringLiteral("kdx"));
    QCOMPARE(int(kdx::parseOptions(args, o)), result);
    if (result != int(ParseResult::Run)) return;
    QTEST(QString::fromStdString(o.serial), "serial");
    QTEST(o.serialGiven, "serialGiven");
    QTEST(QString::fromStdString(o.home), "home");
    QTEST(o.homeGiven, "homeGiven");
    QTEST(QString::fromStdString(o.media), "media");
    QTEST(QString::fromStdString(o.gpiochip), "gpiochip");
    QTEST(o.simulate, "simulate");
    QCOMPARE(o.fitScreen, args.contains(QStringLiteral("--fit-screen")));
}

void TestStartup::version() {
    const Run r = runToEnd({QStringLiteral("--version")});
    QCOMPARE(r.how, QProcess::NormalExit);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.trimmed(), QStringLiteral("KDX V1.08"));
}

void TestStartup::help() {
    const Run r = runToEnd({QStringLiteral("--help")});
    QCOMPARE(r.how, QProcess::NormalExit);
    QCOMPARE(r.status, 0);
    for (const char* option : {"--serial", "--home", "--media", "--simulate", "--gpiochip", "--cameras", "--fit-screen",
                               "--version", "--help"})
        QVERIFY2(r.out.contains(QLatin1String(option)), option);
    // Every status the program ends with, for scripts and the journal.
    const QString status = r.out.mid(r.out.indexOf(QLatin1String("\nExit status:\n")));
    for (const char* code : {"\n  0 ", "\n  2 ", "\n  73 ", "\n  255 "})
        QVERIFY2(status.contains(QLatin1String(code)), qPrintable(r.out));
}

void TestStartup::badArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("stray argument") << QStringList{"extra"} << "extra";
    QTest::newRow("missing value") << QStringList{"--serial"} << "serial";
    QTest::newRow("single-dash word, named whole") << QStringList{"-platformx"} << "'platformx'";
    QTest::newRow("empty --home") << QStringList{"--home", ""} << "--home";
    QTest::newRow("empty --media") << QStringList{"--media", ""} << "--media";
}

void TestStartup::badArguments() {
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const Run r = runToEnd(args);
    QCOMPARE(r.how, QProcess::NormalExit);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(mentions), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// The port is opened while the window is built, before it is shown: the
// process reports the path and exits with -1 and never gets to the window.
// A path that is no terminal is refused the same way, before a byte is
// written to it. The GPIO chip named here does not exist, so the machine's
// lines stay alone.
void TestStartup::unusablePortIsFatalBeforeAnyWindow_data() {
    QTest::addColumn<QString>("port");  // "FILE": a regular file made by the test
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "/no/such/port"
                             << "/no/such/port: No such file or directory";
    QTest::newRow("regular file") << "FILE"
                                  << "FILE: Not a terminal";
    QTest::newRow("empty path") << ""
                                << "'': No such file or directory";
}

void TestStartup::unusablePortIsFatalBeforeAnyWindow() {
    QFETCH(QString, port);
    QFETCH(QString, message);
    QTemporaryDir home, files;
    QVERIFY(home.isValid() && files.isValid());
    const QByteArray content(132, 'x');
    const QString file = files.path() + QStringLiteral("/camera-line.txt");
    if (port == QLatin1String("FILE")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        port = file;
        message.replace(QLatin1String("FILE"), file);
    }
    const Run r = runToEnd({QStringLiteral("--serial"), port, QStringLiteral("--home"), home.path(),
                            QStringLiteral("--gpiochip"), QStringLiteral("kdx-test-no-such-chip")});
    QCOMPARE(r.how, QProcess::NormalExit);
    QCOMPARE(r.status, 255);
    QVERIFY2(r.err.split(QLatin1Char('\n')).contains(message), qPrintable(r.err));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    // Nothing was written where the autosave files live.
    QVERIFY(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    if (port == file) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// A simulated start names its pseudo-terminal on standard output; reading it
// gives the start-up push, camera by camera from 0x81 to 0x87.
void TestStartup::simulatedStartPushesEveryCamera() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(binary(), {QStringLiteral("--simulate"), QStringLiteral("--home"), home.path()});
    QVERIFY(p.waitForStarted(30000));

    QString line;
    while (!line.contains(QLatin1Char('\n')) && p.state() == QProcess::Running) {
        p.waitForReadyRead(1000);
        line += QString::fromLocal8Bit(p.readAllStandardOutput());
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^VISCA stream on (/dev/pts/\\d+)\\b")).match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line + QString::fromLocal8Bit(p.readAllStandardError())));
    const QByteArray pts = m.captured(1).toLocal8Bit();

    const int fd = ::open(pts.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    QVERIFY2(fd >= 0, strerror(errno));
    kdx::test::Bytes bytes;
    std::set<int> addresses;
    // Read until the push has reached the last camera (a bound, not a timing).
    for (int waits = 0; waits < 600 && addresses.count(0x87) == 0; ++waits) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 100) > 0) {
            unsigned char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) bytes.insert(bytes.end(), buf, buf + n);
        }
        for (const auto& pkt : kdx::test::PtyLine::packets(bytes))
            if (!pkt.empty() && pkt.back() == 0xFF) addresses.insert(pkt.front());
        if (p.state() != QProcess::Running) break;
    }
    // A last short read picks up the rest of the final camera's packets.
    for (int more = 0; more < 5; ++more) {
        pollfd pf{fd, POLLIN, 0};
        if (poll(&pf, 1, 200) <= 0) break;
        unsigned char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    const bool stillRunning = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished(30000);
    QVERIFY2(stillRunning, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));

    const auto packets = kdx::test::PtyLine::packets(bytes);
    QVERIFY(packets.size() >= 7);
    int last = 0x81;
    for (const auto& pkt : packets) {
        QVERIFY2(pkt.size() >= 6 && pkt.size() <= 11, kdx::test::toHex(pkt).c_str());
        QCOMPARE(int(pkt.back()), 0xFF);
        QCOMPARE(int(pkt[1]), 0x01);  // every push packet is a command
        // Cameras are pushed in slot order, each one whole before the next.
        QVERIFY2(pkt.front() >= last && pkt.front() <= 0x87, kdx::test::toHex(pkt).c_str());
        last = pkt.front();
    }
    QCOMPARE(int(packets.front().front()), 0x81);
    for (int a = 0x81; a <= 0x87; ++a) QVERIFY2(addresses.count(a) == 1, qPrintable(QString::number(a, 16)));
}

// Reads a line's master until every camera's address has been seen: proof
// that the panel got through its start-up push. False if it never did.
bool seesFullPush(int master, QProcess& p) {
    kdx::test::Bytes bytes;
    std::set<int> addresses;
    for (int waits = 0; waits < 600 && addresses.count(0x87) == 0 && p.state() == QProcess::Running; ++waits) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 100) <= 0) continue;
        unsigned char buf[4096];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0) bytes.insert(bytes.end(), buf, buf + n);
        for (const auto& pkt : kdx::test::PtyLine::packets(bytes))
            if (!pkt.empty() && pkt.back() == 0xFF) addresses.insert(pkt.front());
    }
    return addresses.count(0x87) == 1;
}

// "-platform offscreen" must reach the application object: with a platform
// that does not exist in the environment the panel still starts.
void TestStartup::qtArgumentsReachTheApplication() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    kdx::test::PtyLine line;
    QProcess p;
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("kdx-test-no-such-platform"));
    p.setProcessEnvironment(env);
    p.start(binary(), {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--simulate"),
                       QStringLiteral("--serial"), QString::fromStdString(line.slavePath()), QStringLiteral("--home"),
                       home.path()});
    QVERIFY(p.waitForStarted(30000));
    const bool pushed = seesFullPush(line.masterFd(), p);
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished(30000);
    QVERIFY2(pushed && running, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
}

// --fit-screen asks the frame buffer for its size before Qt starts; on any
// other screen it says so once and the panel starts as it always does.
void TestStartup::fitScreenWithoutFramebufferDrawsAsItIs() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    kdx::test::PtyLine line;
    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(binary(), {QStringLiteral("--fit-screen"), QStringLiteral("--serial"),
                       QString::fromStdString(line.slavePath()), QStringLiteral("--home"), home.path(),
                       QStringLiteral("--gpiochip"), QStringLiteral("kdx-test-no-such-chip")});
    QVERIFY(p.waitForStarted(30000));
    const bool pushed = seesFullPush(line.masterFd(), p);
    const bool running = p.state() == QProcess::Running;
    p.terminate();
    p.waitForFinished(30000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(pushed && running, qPrintable(err));
    QCOMPARE(
        err.split(QLatin1Char('\n')).filter(QStringLiteral("--fit-screen works on the linuxfb screen only")).size(), 1);
}

// A --gpiochip that is not a GPIO chip (a file, a terminal, a folder) is
// looked at, never opened: one line on standard error, and the panel runs
// without knobs.
void TestStartup::gpiochipThatIsNoChipIsNeverOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("regular file") << "file";
    QTest::newRow("terminal") << "tty";
    QTest::newRow("folder") << "dir";
}

void TestStartup::gpiochipThatIsNoChipIsNeverOpened() {
    QFETCH(QString, kind);
    QTemporaryDir home, files;
    QVERIFY(home.isValid() && files.isValid());
    kdx::test::PtyLine line, other;
    QString chip = files.path();
    if (kind == QLatin1String("file")) {
        chip += QStringLiteral("/gpiochip0");
        QFile f(chip);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("tty")) {
        chip = QString::fromStdString(other.slavePath());
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, chip.toLocal8Bit().constData(), IN_OPEN) >= 0);

    QProcess p;
    p.setProcessEnvironment(childEnvironment());
    p.start(binary(), {QStringLiteral("--serial"), QString::fromStdString(line.slavePath()), QStringLiteral("--home"),
                       home.path(), QStringLiteral("--gpiochip"), chip});
    QVERIFY(p.waitForStarted(30000));
    const bool pushed = seesFullPush(line.masterFd(), p);
    const bool running = p.state() == QProcess::Running;
    p.terminate();  // a stop saves and ends the process, so stderr is whole
    p.waitForFinished(30000);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(pushed && running, qPrintable(err));
    QCOMPARE(
        err.split(QLatin1Char('\n')).filter(QStringLiteral("kdx: GPIO chip ") + chip + QStringLiteral(": ")).size(), 1);
    // The start-up line tells the journal the knobs are off.
    QVERIFY2(err.contains(QStringLiteral(" started: line ") + QString::fromStdString(line.slavePath()) +
                          QStringLiteral(", home ") + home.path() + QStringLiteral(", media /media/pi, GPIO none, ")),
             qPrintable(err));

    char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    ::close(watch);
    QVERIFY2(n <= 0, "the program opened what --gpiochip named");
}

// A simulation with no display at all stops with one line saying what to
// do, instead of Qt's abort; Qt's own -platform counts as a display.
void TestStartup::simulationWithoutDisplaySaysSo_data() {
    QTest::addColumn<QStringList>("qtArgs");
    QTest::addColumn<bool>("starts");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("-platform=offscreen is not Qt's form") << QStringList{"-platform=offscreen"} << false;
    QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen"} << true;
    QTest::newRow("--platform offscreen") << QStringList{"--platform", "offscreen"} << true;
}

void TestStartup::simulationWithoutDisplaySaysSo() {
    QFETCH(QStringList, qtArgs);
    QFETCH(bool, starts);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    kdx::test::PtyLine line;
    QProcessEnvironment env = childEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QLatin1String(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary(),
            qtArgs + QStringList{QStringLiteral("--simulate"), QStringLiteral("--serial"),
                                 QString::fromStdString(line.slavePath()), QStringLiteral("--home"), home.path()});
    QVERIFY(p.waitForStarted(30000));
    if (starts) {
        const bool pushed = seesFullPush(line.masterFd(), p);
        p.terminate();
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(pushed, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        return;
    }
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 2);
    const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QLatin1String("kdx: no display")) &&
                 lines[0].contains(QLatin1String("-platform offscreen")) &&
                 lines[0].contains(QLatin1String("tools/simulate.sh")),
             qPrintable(err));
    QVERIFY(QDir(home.path()).isEmpty());
}

// A home folder that cannot take a file stops the start with one line naming
// the folder and the reason, status 73, before the line is touched. A
// read-only mount (what a sandbox's ProtectSystem= gives) is made in a mount
// namespace of the test's own: the permission bits say "writable" there, so
// only a real attempt finds it.
void TestStartup::homeThatTakesNoFileStopsTheStart_data() {
    QTest::addColumn<QString>("home");      // below HOME, the test's folder
    QTest::addColumn<QString>("readOnly");  // mounted read-only, below HOME; empty: none
    QTest::addColumn<QString>("message");
    QTest::newRow("missing, below a file")
        << "HOME/file/home"
        << ""
        << "kdx: cannot make the home folder HOME/file/home: HOME/file: not a folder";
    QTest::newRow("read-only mount") << "HOME/home"
                                     << "HOME/home"
                                     << "kdx: cannot save in HOME/home: Read-only file system";
    QTest::newRow("its autosave folder read-only") << "HOME/home"
                                                   << "HOME/home/Autosave"
                                                   << "kdx: cannot save in HOME/home/Autosave: Read-only file system";
    QTest::newRow("its names folder read-only")
        << "HOME/home"
        << "HOME/home/Profiles/Names"
        << "kdx: cannot save in HOME/home/Profiles/Names: Read-only file system";
}

void TestStartup::homeThatTakesNoFileStopsTheStart() {
    QFETCH(QString, home);
    QFETCH(QString, readOnly);
    QFETCH(QString, message);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    for (QString* s : {&home, &readOnly, &message}) s->replace(QLatin1String("HOME"), top.path());
    QVERIFY(QDir().mkpath(top.path() + QStringLiteral("/home/Autosave")));
    QVERIFY(QDir().mkpath(top.path() + QStringLiteral("/home/Profiles/Names")));
    QFile file(top.path() + QStringLiteral("/file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    kdx::test::PtyLine line;
    const QStringList panel{
        binary(), QStringLiteral("--serial"),   QString::fromStdString(line.slavePath()), QStringLiteral("--home"),
        home,     QStringLiteral("--gpiochip"), QStringLiteral("kdx-test-no-such-chip")};
    const Run r = readOnly.isEmpty()
                      ? runToEnd(panel.mid(1))
                      : runToEnd(QStringList{QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                                             QStringLiteral("mount --bind \"$1\" \"$1\" && "
                                                            "mount -o remount,bind,ro \"$1\" || exit 99; "
                                                            "shift; exec \"$@\""),
                                             QStringLiteral("sh"), readOnly} +
                                     panel,
                                 QStringLiteral("unshare"));
    if (r.status == 99) QSKIP("no read-only mount in a mount namespace here (not privileged)");
    QCOMPARE(r.how, QProcess::NormalExit);
    QCOMPARE(r.status, 73);
    QCOMPARE(r.err, message + QLatin1Char('\n'));
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    QVERIFY(line.take().empty());
    // The attempts left nothing behind.
    QDirIterator it(top.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList found;
    while (it.hasNext()) found << it.next().mid(top.path().size());
    found.sort();
    QCOMPARE(found, (QStringList{"/file", "/home", "/home/Autosave", "/home/Profiles", "/home/Profiles/Names"}));
}

// A home folder that is missing but can be made is made, with the panel's
// folders below it and no trace of the write test; a simulation without
// --home uses the user's data folder, made the same way.
void TestStartup::missingHomeIsMade_data() {
    QTest::addColumn<bool>("homeGiven");
    QTest::addColumn<QString>("expected");  // below the test's folder
    QTest::newRow("--home, two levels missing") << true << "/a/b";
    QTest::newRow("simulation's default") << false << "/data/kdx/home";
}

void TestStartup::missingHomeIsMade() {
    QFETCH(bool, homeGiven);
    QFETCH(QString, expected);
    QTemporaryDir top;
    QVERIFY(top.isValid());
    kdx::test::PtyLine line;
    QProcessEnvironment env = childEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), top.path() + QStringLiteral("/data"));
    QStringList args{QStringLiteral("--simulate"), QStringLiteral("--serial"),
                     QString::fromStdString(line.slavePath())};
    if (homeGiven) args << QStringLiteral("--home") << top.path() + expected;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary(), args);
    QVERIFY(p.waitForStarted(30000));
    const bool pushed = seesFullPush(line.masterFd(), p);
    p.terminate();
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(pushed, qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
    QCOMPARE(p.exitCode(), 0);
    const QDir home(top.path() + expected);
    QCOMPARE(home.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"Autosave", "Profiles"}));
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("Profiles/Names"))).isDir());
    QCOMPARE(QDir(home.filePath(QStringLiteral("Autosave"))).entryList(QDir::Hidden | QDir::Files).size(), 7);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
