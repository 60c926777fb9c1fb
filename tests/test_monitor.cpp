// kdx-monitor as installers run it: on standard input, on a recorded file and
// on a pseudo-terminal the panel writes to; one line per packet, damage
// flagged, and a clear word when it cannot read. As a network camera on
// 127.0.0.1: what arrives, who sent it, and the answers byte for byte.
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

#include "app/options.h"
#include "support/ptyline.h"

using kdx::test::Bytes;
using kdx::test::hex;

namespace {

QString monitor() { return QProcessEnvironment::systemEnvironment().value(QStringLiteral("KDX_MONITOR")); }

// The packet lines without their time stamps ("12:00:01.250  ").
QStringList packetLines(const QByteArray& out) {
    static const QRegularExpression stamp(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    QStringList lines;
    for (const QString& line : QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!stamp.match(line).hasMatch()) return {QStringLiteral("no time stamp: ") + line};
        lines << line.mid(14);
    }
    return lines;
}

QByteArray bytesOf(const char* text) {
    const Bytes b = hex(text);
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

const char* const kStream =
    "83 01 04 43 00 00 08 03 FF 81 01 04 4B 00 00 00 81 01 04 35 05 FF 87 01 06 01 0C 03 03 01 FF 82 01";
const QStringList kLines{"cam 3  red gain 131", "cam 1  ?  81 01 04 4B 00 00 00  ! no terminator",
                         "cam 1  white balance manual", "cam 7  tilt up speed 3 (pan 12)",
                         "cam 2  ?  82 01  ! no terminator"};

// Long enough to catch only a hang.
constexpr int kPatience = 10000;

// A socket of the test's own on 127.0.0.1: the sender the monitor must name
// and answer. A datagram socket is connected, so it hears only the monitor.
class Client {
public:
    explicit Client(int type) : fd_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connectTo(quint16 port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool send(const char* text) {
        const QByteArray b = bytesOf(text);
        return ::send(fd_, b.constData(), size_t(b.size()), MSG_NOSIGNAL) == b.size();
    }
    // One datagram (or what a stream holds now) as "90 41 FF"; empty when
    // nothing comes.
    QString receive() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, kPatience) != 1) return QString();
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? hexOf(QByteArray(buf, int(n))) : QString();
    }
    // A stream's next `count` bytes, however they were cut.
    QString receiveStream(int count) {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kPatience) != 1) break;
            char buf[256];
            const ssize_t n = ::recv(fd_, buf, size_t(count - got.size()), 0);
            if (n <= 0) break;
            got.append(buf, int(n));
        }
        return hexOf(got);
    }
    // "127.0.0.1:PORT", as the monitor names this sender.
    QString name() const {
        sockaddr_in a{};
        socklen_t length = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        return QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    static QString hexOf(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }
    int fd_;
};

// The monitor listening on a free port of 127.0.0.1, which it names on
// standard error.
class Listening {
public:
    explicit Listening(const QStringList& args) {
        p.start(monitor(), args);
        static const QRegularExpression bound(QStringLiteral("listening on \\S+ 127\\.0\\.0\\.1:(\\d+)\n"));
        for (int waited = 0; waited < kPatience && port == 0; waited += 50) {
            p.waitForReadyRead(50);
            err += p.readAllStandardError();
            const QRegularExpressionMatch m = bound.match(QString::fromLatin1(err));
            if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
        }
    }
    ~Listening() {
        if (p.state() != QProcess::NotRunning) p.kill();
        p.waitForFinished(kPatience);
    }
    // The first `count` packet lines, without their time stamps.
    QStringList lines(int count) {
        for (int waited = 0; waited < kPatience && out.count('\n') < count; waited += 50) {
            p.waitForReadyRead(50);
            out += p.readAllStandardOutput();
        }
        return packetLines(out);
    }
    // SIGTERM, as systemd or a script stops it: the exit status.
    int stop() {
        p.terminate();
        return end();
    }
    // Waits for the monitor to end by itself: the exit status.
    int end() {
        if (!p.waitForFinished(kPatience)) return -1;
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    QProcess p;
    quint16 port = 0;
    QByteArray out;
    QByteArray err;
};

}  // namespace

class MonitorTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(!monitor().isEmpty(), "KDX_MONITOR names the tool"); }

    void recordedStream_data() {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("summary");
        QTest::newRow("standard input, damage")
            << false << bytesOf(kStream) << kLines << 1 << QByteArray("5 packets, 2 flagged");
        QTest::newRow("file, damage") << true << bytesOf(kStream) << kLines << 1 << QByteArray("5 packets, 2 flagged");
        QTest::newRow("file, every packet whole") << true << bytesOf("83 01 04 43 00 00 08 03 FF 81 01 04 35 05 FF")
                                                  << QStringList{"cam 3  red gain 131", "cam 1  white balance manual"}
                                                  << 0 << QByteArray("2 packets, 0 flagged");
        // Only the last packet is cut: a script must still see a failure.
        QTest::newRow("standard input, only the end cut")
            << false << bytesOf("81 01 04 35 05 FF 81 01 04")
            << QStringList{"cam 1  white balance manual", "cam 1  ?  81 01 04  ! no terminator"} << 1
            << QByteArray("2 packets, 1 flagged");
        QTest::newRow("empty file") << true << QByteArray() << QStringList() << 0 << QByteArray("0 packets, 0 flagged");
    }

    void recordedStream() {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, lines);
        QFETCH(int, status);
        QFETCH(QByteArray, summary);
        QTemporaryDir dir;
        QProcess p;
        if (fromFile) {
            QFile f(dir.filePath(QStringLiteral("capture.bin")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(stream);
            f.close();
            p.start(monitor(), {f.fileName()});
        } else {
            p.start(monitor(), QStringList());
            QVERIFY(p.waitForStarted());
            p.write(stream);
            p.closeWriteChannel();
        }
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), status);
        QCOMPARE(packetLines(p.readAllStandardOutput()), lines);
        QVERIFY(p.readAllStandardError().contains(summary));
    }

    // --hex puts the bytes beside the words, for whole and damaged packets.
    void hexBesideWords() {
        QProcess p;
        p.start(monitor(), {QStringLiteral("--hex")});
        QVERIFY(p.waitForStarted());
        p.write(bytesOf("83 01 04 43 00 00 08 03 FF 81 01 04 4B 00 00 00"));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(packetLines(p.readAllStandardOutput()),
                 (QStringList{"cam 3  red gain 131  [83 01 04 43 00 00 08 03 FF]",
                              "cam 1  ?  81 01 04 4B 00 00 00  ! no terminator  [81 01 04 4B 00 00 00]"}));
        QCOMPARE(p.exitCode(), 1);
    }

    // A watch on a stream that never ends: --count ends it after N packets,
    // SIGTERM at any time; both still give the summary and the status.
    void endsByCountOrSignal() {
        QProcess counted;
        counted.start(monitor(), {QStringLiteral("--count"), QStringLiteral("2")});
        QVERIFY(counted.waitForStarted());
        counted.write(bytesOf("84 01 04 38 02 FF 81 01 04 35 05 FF 81 01 04 4B 00 00"));
        QVERIFY(counted.waitForFinished(kPatience));
        QCOMPARE(counted.exitCode(), 0);
        QCOMPARE(packetLines(counted.readAllStandardOutput()),
                 (QStringList{"cam 4  auto focus", "cam 1  white balance manual"}));
        QVERIFY(counted.readAllStandardError().contains("2 packets, 0 flagged"));

        QProcess signalled;
        signalled.start(monitor(), QStringList());
        QVERIFY(signalled.waitForStarted());
        signalled.write(bytesOf("84 01 04 38 02 FF"));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += signalled.readAllStandardOutput()).contains('\n'), kPatience);
        signalled.terminate();
        QVERIFY(signalled.waitForFinished(kPatience));
        QCOMPARE(signalled.exitStatus(), QProcess::NormalExit);
        QCOMPARE(signalled.exitCode(), 0);
        QVERIFY(signalled.readAllStandardError().contains("1 packets, 0 flagged"));
    }

    // The manual page is made from these by help2man: usage, options, the
    // exit status, and a version line naming the release.
    void helpAndVersion() {
        QProcess help;
        help.start(monitor(), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(kPatience));
        QCOMPARE(help.exitCode(), 0);
        const QByteArray text = help.readAllStandardOutput();
        QVERIFY(text.startsWith("Usage: kdx-monitor "));
        for (const char* part :
             {"\n  --listen KIND:[HOST:]PORT  ", "\n  --hex  ", "\n  --count N  ", "\n  -h, --help  ",
              "\n  -v, --version  ", "\nExit status:\n", "\n  1  a packet was flagged"})
            QVERIFY2(text.contains(part), part);

        QProcess version;
        version.start(monitor(), {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(kPatience));
        QCOMPARE(version.exitCode(), 0);
        QCOMPARE(version.readAllStandardOutput(), QByteArray("kdx-monitor (") + kdx::kVersionLabel + ")\n");
    }

    // The simulation's case: the panel writes to the master side, the monitor
    // reads the terminal; packets show as they come, and the monitor ends
    // when the panel's side closes.
    void pseudoTerminal() {
        auto line = std::make_unique<kdx::test::PtyLine>();
        // The monitor must not inherit the panel's side of the line, or it
        // would keep it open itself.
        fcntl(line->masterFd(), F_SETFD, FD_CLOEXEC);
        QProcess p;
        p.start(monitor(), {QString::fromStdString(line->slavePath())});
        QVERIFY(p.waitForStarted());

        const QByteArray first = bytesOf("84 01 04 38 02 FF");
        QCOMPARE(::write(line->masterFd(), first.constData(), first.size()), ssize_t(first.size()));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).contains('\n'), 10000);
        QCOMPARE(packetLines(out), QStringList{"cam 4  auto focus"});

        // Bytes that a cooked terminal would eat or change (0x03, 0x11, 0x0D)
        // must arrive as they are.
        const QByteArray second = bytesOf("81 01 06 06 11 FF 81 01 04 48 00 03 0D 0D FF");
        QCOMPARE(::write(line->masterFd(), second.constData(), second.size()), ssize_t(second.size()));
        QTRY_VERIFY_WITH_TIMEOUT((out += p.readAllStandardOutput()).count('\n') == 3, 10000);
        line.reset();
        QVERIFY(p.waitForFinished(10000));
        out += p.readAllStandardOutput();
        QCOMPARE(packetLines(out), (QStringList{"cam 4  auto focus", "cam 1  menu up", "cam 1  focus position 989"}));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardError().contains("the line closed"));
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing path") << QStringList{"/nonexistent/tty"} << 1
                                      << "kdx-monitor: /nonexistent/tty: No such file or directory";
        QTest::newRow("empty path") << QStringList{""} << 2 << "kdx-monitor: '': the path is empty";
        QTest::newRow("unknown option") << QStringList{"--baud"} << 2 << "kdx-monitor: unknown option --baud";
        QTest::newRow("two paths") << QStringList{"a", "b"} << 2 << "kdx-monitor: one PATH at most";
        QTest::newRow("unknown kind") << QStringList{"--listen", "serial:1259"} << 2
                                      << "kdx-monitor: --listen serial:1259: 'serial' is no kind of listening";
        QTest::newRow("no port") << QStringList{"--listen", "udp"} << 2
                                 << "kdx-monitor: --listen udp: the port is missing";
        QTest::newRow("port too large") << QStringList{"--listen", "tcp:65536"} << 2
                                        << "kdx-monitor: --listen tcp:65536: bad port '65536'";
        QTest::newRow("empty host") << QStringList{"--listen", "visca-ip::52381"} << 2
                                    << "kdx-monitor: --listen visca-ip::52381: no host in ':52381'";
        QTest::newRow("no port after host") << QStringList{"--listen", "udp:127.0.0.1"} << 2
                                            << "kdx-monitor: --listen udp:127.0.0.1: the port is missing";
        QTest::newRow("too many sockets")
            << QStringList{"--listen", "udp:0", "--sockets", "0"} << 2 << "kdx-monitor: --sockets: '0' is not 1 to 16";
        QTest::newRow("path and listen") << QStringList{"--listen", "udp:0", "/dev/null"} << 2
                                         << "kdx-monitor: PATH or --listen, not both";
        QTest::newRow("count zero") << QStringList{"--count", "0"} << 2 << "kdx-monitor: --count: '0' is no number";
        QTest::newRow("count missing") << QStringList{"--count"} << 2 << "kdx-monitor: --count needs a value";
    }

    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(monitor(), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), status);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.startsWith(message), qPrintable(err));
        QVERIFY(p.readAllStandardOutput().isEmpty());
    }

    // Plain packets in datagrams: a command answered ACK then completion, to
    // its own sender; a datagram of several packets only for its first (no
    // reflector); one that cannot be read gets a syntax error and is flagged.
    void listenUdp() {
        Listening m({QStringLiteral("--listen"), QStringLiteral("udp:0")});
        QVERIFY2(m.port != 0, m.err.constData());
        Client a(SOCK_DGRAM);
        Client b(SOCK_DGRAM);
        QVERIFY(a.connectTo(m.port) && b.connectTo(m.port));

        QVERIFY(a.send("81 01 04 38 02 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 41 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 51 FF"));
        // Two packets in one datagram: both shown, the first answered.
        QVERIFY(a.send("81 01 04 43 00 00 08 03 FF 81 01 04 35 05 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 41 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 51 FF"));
        // A datagram is whole: a packet without its terminator stays damaged.
        QVERIFY(b.send("81 01 04 43 00 00 08"));
        QCOMPARE(b.receive(), QStringLiteral("90 60 02 FF"));
        // The answers went to b alone: a's next datagram answers a's packet.
        QVERIFY(a.send("81 01 04 35 05 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 41 FF"));

        const QString at = a.name() + "  ";
        QCOMPARE(m.lines(5),
                 (QStringList{at + "cam 1  auto focus", at + "cam 1  red gain 131", at + "cam 1  white balance manual",
                              b.name() + "  cam 1  ?  81 01 04 43 00 00 08  ! no terminator",
                              at + "cam 1  white balance manual"}));
        QCOMPARE(m.stop(), 1);
        QVERIFY(m.err.contains("5 packets, 1 flagged"));
    }

    // A datagram of a hundred commands draws the answers to its first: the
    // monitor is no reflector. The next answer is the inquiry's.
    void listenAnswersOncePerDatagram() {
        Listening m({QStringLiteral("--listen"), QStringLiteral("udp:0")});
        QVERIFY2(m.port != 0, m.err.constData());
        Client a(SOCK_DGRAM);
        QVERIFY(a.connectTo(m.port));
        QByteArray many;
        for (int i = 0; i < 100; ++i) many += "81 01 04 38 02 FF ";
        QVERIFY(a.send(many.trimmed().constData()));
        QCOMPARE(a.receive(), QStringLiteral("90 41 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 51 FF"));
        QVERIFY(a.send("81 09 04 00 FF"));
        QCOMPARE(a.receive(), QStringLiteral("90 50 02 FF"));
        QCOMPARE(m.lines(101).size(), 101);
    }

    // Framed datagrams: RESET gets its control reply, a command its ACK and
    // completion in the reply framing with the command's sequence number; a
    // damaged header is flagged and left unanswered.
    void listenViscaIp() {
        Listening m({QStringLiteral("--listen"), QStringLiteral("visca-ip:0"), QStringLiteral("--hex")});
        QVERIFY2(m.port != 0, m.err.constData());
        Client cam(SOCK_DGRAM);
        QVERIFY(cam.connectTo(m.port));
        const QString at = cam.name() + "  ";

        QVERIFY(cam.send("02 00 00 01 00 00 00 00 01"));
        QCOMPARE(cam.receive(), QStringLiteral("02 01 00 01 00 00 00 00 01"));
        QVERIFY(cam.send("01 00 00 06 00 00 00 1F 81 01 04 38 02 FF"));
        QCOMPARE(cam.receive(), QStringLiteral("01 11 00 03 00 00 00 1F 90 41 FF"));
        QCOMPARE(cam.receive(), QStringLiteral("01 11 00 03 00 00 00 1F 90 51 FF"));
        QStringList expected{at + "seq 0  RESET", at + "seq 31  cam 1  auto focus  [81 01 04 38 02 FF]"};

        // clang-format off
        const struct { const char* datagram; const char* what; } damaged[] = {
            {"01 00 00 06 00 00",                               "damaged header"},  // shorter than a header
            {"01 00 00 00 00 00 00 09",                         "damaged header"},  // no payload
            {"01 00 00 07 00 00 00 0A 81 01 04 38 02 FF",       "damaged header"},  // length says more
            {"01 00 00 05 00 00 00 0B 81 01 04 38 02 FF",       "damaged header"},  // length says less
            {"01 00 00 11 00 00 00 0C 81 01 04 47 00 00 00 00 00 00 00 00 00 00 00 00 FF",
                                                                "damaged header"},  // longer than any packet
        };
        // clang-format on
        std::uint32_t sequence = 0x20;
        for (const auto& d : damaged) {
            QVERIFY(cam.send(d.datagram));
            // Nothing answered the damage: the next reply is the next command's.
            const QByteArray next = QStringLiteral("01 00 00 06 00 00 00 %1 81 01 04 38 03 FF")
                                        .arg(sequence, 2, 16, QLatin1Char('0'))
                                        .toUpper()
                                        .toLatin1();
            QVERIFY(cam.send(next.constData()));
            QCOMPARE(cam.receive(), QStringLiteral("01 11 00 03 00 00 00 %1 90 41 FF").arg(sequence, 2, 16).toUpper());
            QCOMPARE(cam.receive(), QStringLiteral("01 11 00 03 00 00 00 %1 90 51 FF").arg(sequence, 2, 16).toUpper());
            const QString bytes = QString::fromLatin1(d.datagram);
            expected << at + "?  " + bytes + "  ! " + d.what + "  [" + bytes + "]"
                     << at + QStringLiteral("seq %1  cam 1  manual focus  [81 01 04 38 03 FF]").arg(sequence);
            ++sequence;
        }
        // A camera's own reply sent to the camera is no command.
        QVERIFY(cam.send("01 11 00 03 00 00 00 05 90 41 FF"));
        expected << at + "seq 5  ?  01 11 00 03 00 00 00 05 90 41 FF  ! unknown payload type 01 11  [01 11 00 03 00 00 "
                         "00 05 90 41 FF]";

        QCOMPARE(m.lines(expected.size()), expected);
        QCOMPARE(m.stop(), 1);
        QVERIFY(m.err.contains("12 packets, 6 flagged"));
    }

    // A stream: each connection read through its own decoder whatever the
    // cuts, answered on itself; several at once and one after another. All
    // whole, so the status is 0.
    void listenTcp() {
        Listening m({QStringLiteral("--listen"), QStringLiteral("tcp:0")});
        QVERIFY2(m.port != 0, m.err.constData());
        Client first(SOCK_STREAM);
        Client second(SOCK_STREAM);
        QVERIFY(first.connectTo(m.port));
        QVERIFY(first.send("81 01 04 43 00"));
        QVERIFY(second.connectTo(m.port));
        QVERIFY(second.send("81 01 04 35 05 FF"));
        QCOMPARE(second.receiveStream(6), QStringLiteral("90 41 FF 90 51 FF"));
        // Two commands at once take the camera's two sockets.
        QVERIFY(first.send("00 08 03 FF 81 01 04 38 02 FF"));
        QCOMPARE(first.receiveStream(12), QStringLiteral("90 41 FF 90 42 FF 90 51 FF 90 52 FF"));
        const QString firstName = first.name();
        const QString secondName = second.name();
        first.close();
        second.close();

        Client third(SOCK_STREAM);
        QVERIFY(third.connectTo(m.port));
        QVERIFY(third.send("87 01 06 01 0C 03 03 01 FF"));
        QCOMPARE(third.receiveStream(6), QStringLiteral("90 41 FF 90 51 FF"));

        QCOMPARE(m.lines(4),
                 (QStringList{secondName + "  cam 1  white balance manual", firstName + "  cam 1  red gain 131",
                              firstName + "  cam 1  auto focus", third.name() + "  cam 7  tilt up speed 3 (pan 12)"}));
        QCOMPARE(m.stop(), 0);
        QVERIFY(m.err.contains("4 packets, 0 flagged"));
    }

    // A port already taken: one line naming it, status 1, no watch.
    void listenPortTaken() {
        const int taken = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        QVERIFY(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        QVERIFY(getsockname(taken, reinterpret_cast<sockaddr*>(&a), &length) == 0);
        const QString where = QStringLiteral("udp:127.0.0.1:%1").arg(ntohs(a.sin_port));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(monitor(), {QStringLiteral("--listen"), where});
        const bool finished = p.waitForFinished(kPatience);
        ::close(taken);
        QVERIFY(finished);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(p.readAllStandardError(), "kdx-monitor: " + where.toLatin1() + ": Address already in use\n");
    }

    // A connection closed in the middle of a packet: the half is flagged,
    // and --count ends the watch by itself.
    void listenTcpCutPacket() {
        Listening m(
            {QStringLiteral("--listen"), QStringLiteral("tcp:0"), QStringLiteral("--count"), QStringLiteral("1")});
        QVERIFY2(m.port != 0, m.err.constData());
        Client c(SOCK_STREAM);
        QVERIFY(c.connectTo(m.port));
        QVERIFY(c.send("81 01 04 43 00 00"));
        const QString name = c.name();
        c.close();
        QCOMPARE(m.end(), 1);
        QCOMPARE(packetLines(m.out), QStringList{name + "  cam 1  ?  81 01 04 43 00 00  ! no terminator"});
    }
};

QTEST_MAIN(MonitorTest)
#include "test_monitor.moc"
