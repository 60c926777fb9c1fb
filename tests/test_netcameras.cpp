// Cameras on the network, against fake cameras on the loopback address: the
// bytes on the wire for each transport (the VISCA-over-IP header, RESET and
// the sequence), cameras that refuse, never answer, answer only errors or
// answer from elsewhere, names that resolve late or not at all, the routing
// by address, and the full state after a TCP camera comes back.
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "app/options.h"
#include "link/netcameras.h"
#include "link/router.h"
#include "link/viscaip.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "support/recordingsink.h"
#include "support/stderrcapture.h"

using namespace kdx;
using kdx::test::Bytes;
using kdx::test::hex;
using kdx::test::RecordingSink;
using kdx::test::StderrCapture;
using kdx::test::toHex;

namespace {

// Hang guards only: on a quiet machine everything here takes milliseconds.
constexpr int kGuardMs = 10000;

QString hexq(const Bytes& b) { return QString::fromStdString(toHex(b)); }

sockaddr_storage loopback(int family, int port, socklen_t& length) {
    sockaddr_storage a{};
    if (family == AF_INET6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        v6->sin6_port = htons(std::uint16_t(port));
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        v4->sin_port = htons(std::uint16_t(port));
        length = sizeof *v4;
    }
    return a;
}

int portOf(int fd) {
    sockaddr_storage a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
}

// A datagram camera: bound to a free loopback port; answers whoever last sent.
struct UdpCamera {
    int fd = -1;
    int port = 0;
    sockaddr_storage peer{};
    socklen_t peerLength = 0;

    explicit UdpCamera(int family = AF_INET) {
        fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Room for every datagram a test sends before it reads.
        const int room = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        socklen_t length = 0;
        const sockaddr_storage a = loopback(family, 0, length);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) != 0) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) port = portOf(fd);
    }
    ~UdpCamera() {
        if (fd >= 0) ::close(fd);
    }
    // The next datagram, or nothing within `ms`.
    std::optional<Bytes> receive(int ms = kGuardMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return std::nullopt;
        std::uint8_t buf[2048];
        peerLength = sizeof peer;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n < 0) return std::nullopt;
        return Bytes(buf, buf + n);
    }
    void reply(const Bytes& b) const {
        ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&peer), peerLength);
    }
};

// A stream camera: a bound socket that refuses until listen() is called.
struct TcpCamera {
    int fd = -1;
    int port = 0;
    int conn = -1;
    Bytes got;

    TcpCamera() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        socklen_t length = 0;
        const sockaddr_storage a = loopback(AF_INET, 0, length);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), length);
        port = portOf(fd);
    }
    ~TcpCamera() {
        if (conn >= 0) ::close(conn);
        ::close(fd);
    }
    void listenNow() const { ::listen(fd, 4); }
    bool accept(int ms = kGuardMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return conn >= 0;
    }
    // Reads what has arrived, without waiting.
    void collect() {
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::recv(conn, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) return;
            got.insert(got.end(), buf, buf + n);
        }
    }
    void hangUp() {
        ::close(conn);
        conn = -1;
        got.clear();
    }
};

CameraEntry entry(int id, Transport t, int port, bool seqZero = false, const std::string& host = "127.0.0.1") {
    CameraEntry e;
    e.id = id;
    e.transport = t;
    e.host = host;
    e.port = port;
    e.seqZero = seqZero;
    e.origin = "cams:" + std::to_string(id);
    return e;
}

// A VISCA packet for camera `id` that says which it was: 8i 01 04 47 0n 0n 0n 0n FF.
Bytes numbered(int id, int n) {
    return Bytes{std::uint8_t(0x80 + id),
                 0x01,
                 0x04,
                 0x47,
                 std::uint8_t(n >> 12 & 15),
                 std::uint8_t(n >> 8 & 15),
                 std::uint8_t(n >> 4 & 15),
                 std::uint8_t(n & 15),
                 0xFF};
}
Bytes onAddress1(Bytes b) {
    b[0] = 0x81;
    return b;
}

void send(NetworkCameras& net, int id, const Bytes& b) { QVERIFY(net.send(id, b.data(), b.size())); }

// Waits (processing events) until `done`, up to the hang guard.
template <typename F>
bool waitFor(F done, int ms = kGuardMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

NetTiming quick() {
    NetTiming t;
    t.silenceMs = 300;
    t.retryMs = 100;
    t.resolveMs = 300;
    return t;
}

// The real window on `line`, reaching the cameras `file` names (none when empty).
std::unique_ptr<MainWindow> windowOn(const test::PtyLine& line, const QString& file = QString()) {
    PortChoice port;
    port.path = line.slavePath();
    if (!file.isEmpty()) {
        port.cameras = file.toStdString();
        port.camerasGiven = true;
    }
    return std::make_unique<MainWindow>(port);
}

}  // namespace

class NetCamerasTest : public QObject {
    Q_OBJECT

private slots:
    void viscaIpFramesResetAndSequence_data();
    void viscaIpFramesResetAndSequence();
    void viscaIpResetsAfterSilenceAndPushesWhenBack();
    void viscaIpSequenceErrorRestartsTheCount();
    void udpSendsPlainPacketsAndReadsOnlyTheCamera();
    void udpOverIpv6Loopback();
    void nothingListeningHoldsUpNoOne();
    void errorRepliesAreReportedOncePerKind();
    void tcpCameraThatKeepsHangingUp();
    void namesResolveOffTheLoopOrStayOnTheLine();
    void routesEveryPacketToItsCamera();
    void windowPushesStateWhenATcpCameraAccepts();
    void mixedCamerasGetWhatTheLineWouldHave();
    void camerasOption_data();
    void camerasOption();
    void panelStartsWhateverTheFile();
};

void NetCamerasTest::viscaIpFramesResetAndSequence_data() {
    QTest::addColumn<bool>("seqZero");
    QTest::newRow("counting") << false;
    QTest::newRow("seq=0") << true;
}

void NetCamerasTest::viscaIpFramesResetAndSequence() {
    QFETCH(bool, seqZero);
    UdpCamera cam;
    RecordingSink line;
    StderrCapture err;
    NetworkCameras net(line, {entry(3, Transport::ViscaIp, cam.port, seqZero)});
    const Bytes zoom = hex("83 01 04 47 01 02 03 04 FF");
    const Bytes stop = hex("83 01 06 01 05 05 03 03 FF");
    send(net, 3, zoom);
    send(net, 3, stop);
    send(net, 3, zoom);
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    const char* expected[2][3] = {
        {"01 00 00 09 00 00 00 01 81 01 04 47 01 02 03 04 FF", "01 00 00 09 00 00 00 02 81 01 06 01 05 05 03 03 FF",
         "01 00 00 09 00 00 00 03 81 01 04 47 01 02 03 04 FF"},
        {"01 00 00 09 00 00 00 00 81 01 04 47 01 02 03 04 FF", "01 00 00 09 00 00 00 00 81 01 06 01 05 05 03 03 FF",
         "01 00 00 09 00 00 00 00 81 01 04 47 01 02 03 04 FF"}};
    for (const char* e : expected[seqZero ? 1 : 0]) QCOMPARE(hexq(cam.receive().value_or(Bytes())), QString(e));
    // The answers: RESET's, then ACK and completion. One report, no push.
    int pushes = 0;
    net.setCameraBack([&](int) { ++pushes; });
    cam.reply(hex("02 01 00 01 00 00 00 00 01"));
    cam.reply(hex("01 11 00 03 00 00 00 01 90 41 FF"));
    cam.reply(hex("01 11 00 03 00 00 00 01 90 51 FF"));
    const QString label = QStringLiteral("camera 3 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !err.lines(label + ": answers").isEmpty(); }));
    send(net, 3, zoom);  // more traffic: no second RESET, the count goes on
    QCOMPARE(hexq(cam.receive().value_or(Bytes())).left(23),
             QString(seqZero ? "01 00 00 09 00 00 00 00" : "01 00 00 09 00 00 00 04"));
    QCOMPARE(err.lines(label).size(), 1);
    QCOMPARE(pushes, 0);
    QVERIFY(line.take().isEmpty());
}

void NetCamerasTest::viscaIpResetsAfterSilenceAndPushesWhenBack() {
    UdpCamera cam;
    RecordingSink line;
    StderrCapture err;
    std::atomic<int> pushed{0};
    NetworkCameras net(line, {entry(5, Transport::ViscaIp, cam.port)}, quick());
    net.setCameraBack([&](int id) { pushed = id; });
    const Bytes p = hex("85 01 04 07 02 FF");
    QCOMPARE(net.notAnswering(), 0);
    send(net, 5, p);
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("01 00 00 06 00 00 00 01 81 01 04 07 02 FF"));
    // No answer: reported once, and RESET goes out again on its own, again
    // and again while the silence lasts; the camera counts once as silent.
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(net.notAnswering(), 1);
    const QString label = QStringLiteral("camera 5 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QCOMPARE(err.lines(label).size(), 1);
    QVERIFY(err.lines(label).first().endsWith(QStringLiteral(": does not answer (no reply for 0.3 s after a packet)")));
    // The sequence starts again after a RESET.
    send(net, 5, p);
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("01 00 00 06 00 00 00 01 81 01 04 07 02 FF"));
    // The camera is back: it answers RESET. Its state is asked for.
    cam.reply(hex("02 01 00 01 00 00 00 00 01"));
    QVERIFY(waitFor([&] { return pushed == 5; }));
    QCOMPARE(err.lines(label + ": answers; sending its state").size(), 1);
    QCOMPARE(net.notAnswering(), 0);
}

void NetCamerasTest::viscaIpSequenceErrorRestartsTheCount() {
    UdpCamera cam;
    RecordingSink line;
    StderrCapture err;
    NetworkCameras net(line, {entry(2, Transport::ViscaIp, cam.port)});
    for (int n = 0; n < 3; ++n) send(net, 2, numbered(2, n));
    for (int n = 0; n < 4; ++n) QVERIFY(cam.receive());
    // Replies with sequence numbers never sent, a sequence error (twice),
    // and damaged frames: still a camera that answers, once reported.
    cam.reply(hex("01 11 00 03 00 00 03 E7 90 41 FF"));
    cam.reply(hex("02 01 00 02 00 00 00 09 0F 01"));
    cam.reply(hex("02 01 00 02 00 00 00 09 0F 01"));
    cam.reply(hex("01 11 00 09 00 00 00 01 90 41 FF"));
    cam.reply(hex("01 11"));
    const QString label = QStringLiteral("camera 2 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !err.lines(QStringLiteral("sequence number error")).isEmpty(); }));
    send(net, 2, numbered(2, 7));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())),
             QStringLiteral("01 00 00 09 00 00 00 01 ") + hexq(onAddress1(numbered(2, 7))));
    QCOMPARE(err.lines(label).size(), 2);  // answers; sequence number error
}

void NetCamerasTest::udpSendsPlainPacketsAndReadsOnlyTheCamera() {
    UdpCamera cam;
    UdpCamera stranger;
    RecordingSink line;
    StderrCapture err;
    NetworkCameras net(line, {entry(4, Transport::Udp, cam.port)}, quick());
    for (int n = 0; n < 20; ++n) send(net, 4, numbered(4, n));
    for (int n = 0; n < 20; ++n) QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(4, n)));
    // Answers from another port of the same machine are not the camera's.
    stranger.peer = cam.peer;
    stranger.peerLength = cam.peerLength;
    for (int n = 0; n < 5; ++n) stranger.reply(hex("90 41 FF 90 51 FF"));
    const QString label = QStringLiteral("camera 4 (udp 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !err.lines(label + ": does not answer").isEmpty(); }));
    QVERIFY(err.lines(label + ": answers").isEmpty());
    // The camera itself: two replies in one datagram, then one cut short.
    cam.reply(hex("90 41 FF 90 51 FF"));
    cam.reply(hex("90 41"));
    QVERIFY(waitFor([&] { return !err.lines(label + ": answers; sending its state").isEmpty(); }));
    QVERIFY(line.take().isEmpty());
}

void NetCamerasTest::udpOverIpv6Loopback() {
    UdpCamera cam(AF_INET6);
    if (cam.fd < 0) QSKIP("no IPv6 loopback here");
    RecordingSink line;
    NetworkCameras net(line, {entry(6, Transport::Udp, cam.port, false, "::1")});
    send(net, 6, numbered(6, 1));
    QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(6, 1)));
}

void NetCamerasTest::nothingListeningHoldsUpNoOne() {
    // Ports with nothing behind them: a datagram port just closed (the
    // kernel answers with ICMP "port unreachable") and a stream port that
    // refuses; beside them a camera that listens and never answers.
    int closedPort = 0;
    {
        UdpCamera gone;
        closedPort = gone.port;
    }
    TcpCamera refusing;
    UdpCamera mute;
    RecordingSink line;
    StderrCapture err;
    NetworkCameras net(line,
                       {entry(1, Transport::Udp, closedPort), entry(2, Transport::Tcp, refusing.port),
                        entry(3, Transport::Udp, mute.port)},
                       quick());
    for (int n = 0; n < 200; ++n) {
        send(net, 1, numbered(1, n));
        send(net, 2, numbered(2, n));
        send(net, 3, numbered(3, n));
        if (n % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int n = 0; n < 200; ++n) QCOMPARE(mute.receive().value_or(Bytes()), onAddress1(numbered(3, n)));
    const QString udp = QStringLiteral("camera 1 (udp 127.0.0.1:%1)").arg(closedPort);
    const QString tcp = QStringLiteral("camera 2 (tcp 127.0.0.1:%1)").arg(refusing.port);
    const QString quiet = QStringLiteral("camera 3 (udp 127.0.0.1:%1)").arg(mute.port);
    QVERIFY(waitFor([&] {
        return !err.lines(udp + ": does not answer").isEmpty() && !err.lines(quiet + ": does not answer").isEmpty();
    }));
    QCOMPARE(err.lines(udp + ": cannot send (Connection refused)").size(), 1);
    QCOMPARE(err.lines(tcp + ": cannot connect (Connection refused); trying again every second").size(), 1);
    QCOMPARE(err.lines(udp).size(), 2);
    QCOMPARE(err.lines(tcp).size(), 1);  // retried every 100 ms, reported once
    QCOMPARE(err.lines(quiet).size(), 1);
    QVERIFY(net.dropped(2) >= 200);
    QVERIFY(line.take().isEmpty());
}

void NetCamerasTest::errorRepliesAreReportedOncePerKind() {
    UdpCamera cam;
    RecordingSink line;
    StderrCapture err;
    NetworkCameras net(line, {entry(7, Transport::Udp, cam.port)});
    const Bytes errors[] = {hex("90 60 02 FF"), hex("90 61 41 FF"), hex("90 60 03 FF"), hex("90 62 7E FF")};
    for (int n = 0; n < 40; ++n) {
        send(net, 7, numbered(7, n));
        QVERIFY(cam.receive());
        cam.reply(errors[n % 4]);
    }
    const QString label = QStringLiteral("camera 7 (udp 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return err.lines(label).size() == 5; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more comes
    QCOMPARE(err.lines(label), (QStringList{"kdx: " + label + ": answers", "kdx: " + label + ": answers syntax error",
                                            "kdx: " + label + ": answers not executable",
                                            "kdx: " + label + ": answers command buffer full",
                                            "kdx: " + label + ": answers unknown error"}));
}

// Every reconnection asks for the full state; the log says it once a minute.
void NetCamerasTest::tcpCameraThatKeepsHangingUp() {
    TcpCamera cam;
    cam.listenNow();
    RecordingSink line;
    StderrCapture err;
    std::atomic<int> pushes{0};
    NetworkCameras net(line, {entry(6, Transport::Tcp, cam.port)}, quick());
    net.setCameraBack([&](int id) { pushes += id == 6 ? 1 : 100; });
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(cam.accept());
        if (n == 1) QVERIFY(waitFor([&] { return !err.lines(QStringLiteral(": connected")).isEmpty(); }));
        if (n > 1) QVERIFY(waitFor([&] { return pushes == n - 1; }));
        // The connection carries packets until the camera hangs up.
        QVERIFY(waitFor([&] {
            send(net, 6, numbered(6, n));
            cam.collect();
            return cam.got.size() >= 9;
        }));
        QCOMPARE(hexq(Bytes(cam.got.begin(), cam.got.begin() + 9)), hexq(onAddress1(numbered(6, n))));
        cam.hangUp();
    }
    const QString label = QStringLiteral("kdx: camera 6 (tcp 127.0.0.1:%1): ").arg(cam.port);
    // The hang-up is abrupt: with a packet still unread the panel sees a
    // reset rather than an orderly close, and says which.
    QStringList lines = err.lines(label);
    lines.replaceInStrings(
        QRegularExpression(QStringLiteral("connection lost \\((closed by the camera|Connection reset by peer)\\)")),
        QStringLiteral("connection lost (why)"));
    QCOMPARE(lines, (QStringList{label + "connected", label + "connection lost (why); trying again every second",
                                 label + "connected again; sending its state"}));
    QVERIFY(line.take().isEmpty());
}

void NetCamerasTest::namesResolveOffTheLoopOrStayOnTheLine() {
    UdpCamera cam;
    RecordingSink line;
    StderrCapture err;
    // One name resolves at once, one fails, one takes longer than allowed.
    // The resolver thread may outlive this test: it shares what it reads.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const Resolver resolver = [release, port = cam.port](const std::string& host, int, sockaddr_storage& a,
                                                         socklen_t& length) -> std::string {
        if (host == "cam.test") {
            a = loopback(AF_INET, port, length);
            return std::string();
        }
        if (host == "slow.test") {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            a = loopback(AF_INET, port, length);
            return std::string();
        }
        return "Name or service not known";
    };
    auto net =
        std::make_unique<NetworkCameras>(line,
                                         std::vector<CameraEntry>{entry(1, Transport::Udp, 9, false, "nowhere.test"),
                                                                  entry(2, Transport::Udp, cam.port, false, "cam.test"),
                                                                  entry(3, Transport::Tcp, 9, false, "slow.test")},
                                         quick(), resolver);
    CameraRouter router(line);
    router.setNetwork(net.get());
    // Sent while the names are looked up: held, then sent where they belong,
    // in order, with what follows.
    for (int n = 0; n < 3; ++n)
        for (int id = 1; id <= 3; ++id) router.send(numbered(id, n).data(), 9);
    QVERIFY(waitFor([&] { return err.lines(QStringLiteral("slow.test")).size() == 1; }));
    for (int id = 1; id <= 3; ++id) router.send(numbered(id, 3).data(), 9);
    for (int n = 0; n < 4; ++n) QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(2, n)));
    // In order per camera; the two cameras' packets may interleave.
    std::map<QString, QStringList> got, expected;
    for (const QString& p : line.take()) got[p.left(2)] << p;
    for (int id : {1, 3})
        for (int n = 0; n < 4; ++n) expected[hexq(numbered(id, n)).left(2)] << hexq(numbered(id, n));
    QCOMPARE(got, expected);
    QCOMPARE(err.lines(QStringLiteral("kdx: cameras cams:")),
             (QStringList{"kdx: cameras cams:1: nowhere.test does not resolve (Name or service not known); camera 1 "
                          "stays on the line",
                          "kdx: cameras cams:3: slow.test does not resolve within 0.3 s; camera 3 stays on the line"}));
    // Nothing left to do for the names that failed: the loop sleeps.
    const std::size_t before = net->wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY2(net->wakeups() - before < 50, qPrintable(QString::number(net->wakeups() - before)));
    *release = true;  // a late answer changes nothing
    net.reset();
}

void NetCamerasTest::routesEveryPacketToItsCamera() {
    UdpCamera framed, plain;
    TcpCamera stream;
    stream.listenNow();
    RecordingSink line;
    NetworkCameras net(line, {entry(2, Transport::ViscaIp, framed.port), entry(4, Transport::Udp, plain.port),
                              entry(5, Transport::Tcp, stream.port)});
    QVERIFY(stream.accept());
    CameraRouter router(line);
    // Without network cameras the router is the line itself.
    router.send(numbered(4, 1).data(), 9);
    QCOMPARE(line.take(), QStringList{hexq(numbered(4, 1))});
    router.setNetwork(&net);
    // Wait for the connection to count as up before a packet is sent to it.
    QVERIFY(waitFor([&] {
        const Bytes probe = numbered(5, 0);
        router.send(probe.data(), probe.size());
        stream.collect();
        return !stream.got.empty();
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stream.collect();
    stream.got.clear();
    // Interleaved packets of all seven ids, and addresses no camera has.
    constexpr int kCount = 150;
    for (int n = 0; n < kCount; ++n) {
        for (int id = 1; id <= 7; ++id) router.send(numbered(id, n).data(), 9);
        const Bytes broadcast = {0x88, 0x01, 0x00, 0x01, 0xFF};
        if (n == 0) router.send(broadcast.data(), broadcast.size());
        if (n % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCOMPARE(hexq(framed.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    for (int n = 0; n < kCount; ++n) {
        const Bytes f = framed.receive().value_or(Bytes());
        QCOMPARE(Bytes(f.begin() + std::min<std::size_t>(8, f.size()), f.end()), onAddress1(numbered(2, n)));
        QCOMPARE(plain.receive().value_or(Bytes()), onAddress1(numbered(4, n)));
    }
    Bytes expectedStream;
    for (int n = 0; n < kCount; ++n) {
        const Bytes p = onAddress1(numbered(5, n));
        expectedStream.insert(expectedStream.end(), p.begin(), p.end());
    }
    QVERIFY(waitFor([&] {
        stream.collect();
        return stream.got.size() >= expectedStream.size();
    }));
    QCOMPARE(hexq(stream.got), hexq(expectedStream));
    QStringList expectedLine{hexq({0x88, 0x01, 0x00, 0x01, 0xFF})};
    for (int n = 0; n < kCount; ++n)
        for (int id : {1, 3, 6, 7}) expectedLine << hexq(numbered(id, n));
    QStringList got = line.take();
    QCOMPARE(got.size(), expectedLine.size());
    // Whole and in order per camera; the broadcast went out with the first round.
    std::map<QString, QStringList> perAddress, expectedPer;
    for (const QString& p : got) perAddress[p.left(2)] << p;
    for (const QString& p : expectedLine) expectedPer[p.left(2)] << p;
    QCOMPARE(perAddress, expectedPer);
}

void NetCamerasTest::windowPushesStateWhenATcpCameraAccepts() {
    // The real window: slot 2 is a TCP camera that refuses at first and
    // accepts three seconds later; the rest are on the line.
    TcpCamera cam;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cameras"));
    {
        std::ofstream out(file.toStdString());
        out << "# test\n2 tcp 127.0.0.1:" << cam.port << "\n";
    }
    // What slot 2's full state is, from a rig on fresh records.
    test::RecordingRig rig;
    rig.select(2);
    rig.commands.block485();
    Bytes expected;
    for (const QString& p : rig.sink.take()) {
        QVERIFY(p.startsWith(QStringLiteral("82 ")));
        const Bytes b = onAddress1(hex(p.toLatin1().constData()));
        expected.insert(expected.end(), b.begin(), b.end());
    }

    test::resetPanelGlobals();
    test::PtyLine line;
    StderrCapture err;
    auto window = windowOn(line, file);
    window->link().drain(kGuardMs);
    // The start-up push: slot 2's packets are not on the line.
    const QStringList startup = test::written(line);
    QVERIFY(!startup.isEmpty());
    for (const QString& p : startup) QVERIFY2(!p.startsWith(QStringLiteral("82")), qPrintable(p));

    std::this_thread::sleep_for(std::chrono::seconds(3));
    cam.listenNow();
    QVERIFY(cam.accept());
    QVERIFY(waitFor([&] {
        cam.collect();
        return cam.got.size() >= expected.size();
    }));
    QCOMPARE(hexq(cam.got), hexq(expected));
    const QString label = QStringLiteral("camera 2 (tcp 127.0.0.1:%1)").arg(cam.port);
    QCOMPARE(err.lines(label + ": connected; sending its state").size(), 1);

    // The camera hangs up and comes back: the state again, still not on the line.
    cam.hangUp();
    QVERIFY(cam.accept());
    QVERIFY(waitFor([&] {
        cam.collect();
        return cam.got.size() >= expected.size();
    }));
    QCOMPARE(hexq(cam.got), hexq(expected));
    QVERIFY(waitFor([&] { return !err.lines(label + ": connected again; sending its state").isEmpty(); }));
    window->link().drain(kGuardMs);
    for (const QString& p : test::written(line)) QVERIFY2(!p.startsWith(QStringLiteral("82")), qPrintable(p));
    window.reset();
}

namespace {

// Packets grouped by camera address, each camera's in order.
using PerAddress = std::map<int, QStringList>;

void addPackets(PerAddress& out, const Bytes& stream, int id = 0) {
    for (Bytes p : test::PtyLine::packets(stream)) {
        if (id != 0) p[0] = std::uint8_t(0x80 + id);  // a network camera sees address 1
        out[p[0]] << hexq(p);
    }
}

// Three rounds of new values pushed to every slot.
void operate(MainWindow& w) {
    for (int round = 0; round < 3; ++round) {
        for (int slot = 1; slot <= 7; ++slot) {
            w.cameraSlots().select(slot);
            Camera& c = w.cameraSlots().setcamera();
            c.redgain = 100 + 10 * round + slot;
            c.gain = (round + slot) % 8;
            c.gamma = round;
        }
        w.pushAllSlots();
    }
}

}  // namespace

// Seven cameras mixed (three on the line, two visca-ip, one udp, one tcp):
// each camera gets exactly the packets a line-only panel puts on the line
// for its address, whole and in order; the line gets only its own cameras'.
void NetCamerasTest::mixedCamerasGetWhatTheLineWouldHave() {
    PerAddress lineOnly;
    {
        test::resetPanelGlobals();
        test::PtyLine line;
        auto window = windowOn(line);
        line.beforeTake = [&] { window->link().drain(kGuardMs); };
        line.take();
        operate(*window);
        addPackets(lineOnly, line.take());
    }
    QCOMPARE(int(lineOnly.size()), 7);

    UdpCamera framed2, framed5, plain3;
    TcpCamera stream7;
    stream7.listenNow();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cameras"));
    {
        std::ofstream out(file.toStdString());
        out << "1 line\n2 visca-ip 127.0.0.1:" << framed2.port << "\n3 udp 127.0.0.1:" << plain3.port
            << "\n5 visca-ip 127.0.0.1:" << framed5.port << " seq=0\n7 tcp 127.0.0.1:" << stream7.port << "\n";
    }
    test::resetPanelGlobals();
    test::PtyLine line;
    StderrCapture err;
    auto window = windowOn(line, file);
    line.beforeTake = [&] { window->link().drain(kGuardMs); };
    QVERIFY(stream7.accept());
    // Connected before or after the start-up push (then it gets the push on
    // connecting): let that pass, then start from nothing.
    QVERIFY(waitFor([&] { return !err.lines(QStringLiteral("(tcp 127.0.0.1")).isEmpty(); }));
    const auto drainAll = [&] {
        for (UdpCamera* c : {&framed2, &framed5, &plain3})
            while (c->receive(100)) {
            }
        stream7.collect();
        stream7.got.clear();
        line.take();
    };
    QTest::qWait(200);
    drainAll();

    operate(*window);
    PerAddress mixed, onLine;
    addPackets(onLine, line.take());
    mixed = onLine;
    const auto fromFramed = [&](UdpCamera& c, int id) {
        Bytes stream;
        while (auto d = c.receive(300)) {
            const auto f = viscaip::parse(d->data(), d->size());
            QVERIFY(f);
            if (f->type == viscaip::kControl) continue;  // RESET
            QCOMPARE(f->type, viscaip::kCommand);
            stream.insert(stream.end(), f->payload.begin(), f->payload.end());
        }
        addPackets(mixed, stream, id);
    };
    fromFramed(framed2, 2);
    fromFramed(framed5, 5);
    Bytes plain;
    while (auto d = plain3.receive(300)) plain.insert(plain.end(), d->begin(), d->end());
    addPackets(mixed, plain, 3);
    QVERIFY(waitFor([&] {
        stream7.collect();
        return stream7.got.size() >= std::size_t(lineOnly[0x87].join(QLatin1Char(' ')).size() + 1) / 3;
    }));
    addPackets(mixed, stream7.got, 7);

    QCOMPARE(int(onLine.size()), 3);
    for (int a : {0x81, 0x84, 0x86}) QVERIFY(onLine.count(a) == 1);
    for (int a = 0x81; a <= 0x87; ++a) QCOMPARE(mixed[a], lineOnly[a]);
    window.reset();
}

void NetCamerasTest::camerasOption_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("cameras");
    QTest::addColumn<bool>("given");
    const int run = int(ParseResult::Run), bad = int(ParseResult::ExitError);
    QTest::newRow("default") << QStringList{} << run << "/etc/kdx/cameras" << false;
    QTest::newRow("given") << QStringList{"--cameras", "/tmp/c"} << run << "/tmp/c" << true;
    QTest::newRow("given=") << QStringList{"--cameras=/tmp/c"} << run << "/tmp/c" << true;
    QTest::newRow("empty") << QStringList{"--cameras", ""} << bad << "" << false;
    QTest::newRow("no value") << QStringList{"--cameras"} << bad << "" << false;
}

void NetCamerasTest::camerasOption() {
    QFETCH(QStringList, args);
    QFETCH(int, result);
    Options o;
    args.prepend(QStringLiteral("kdx"));
    StderrCapture err;  // the refusals' one line each
    QCOMPARE(int(parseOptions(args, o)), result);
    if (result != int(ParseResult::Run)) return;
    QTEST(QString::fromStdString(o.cameras), "cameras");
    QTEST(o.camerasGiven, "given");
}

// The program itself, as installers run it: a cameras file with a bad line,
// or one that is no file at all, never stops the panel; the line keeps every
// camera the file does not take.
void NetCamerasTest::panelStartsWhateverTheFile() {
    const QString binary = QProcessEnvironment::systemEnvironment().value(QStringLiteral("KDX_BINARY"));
    if (binary.isEmpty()) QSKIP("KDX_BINARY names the program under test");
    QTemporaryDir dir;
    UdpCamera cam;
    const QString good = dir.filePath(QStringLiteral("cameras"));
    {
        std::ofstream out(good.toStdString());
        out << "3 udp 127.0.0.1:" << cam.port << "\n9 line\n";
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const struct {
        QString file;
        QString report;
        std::set<int> onLine;
    } runs[] = {
        {good, "kdx: cameras " + good + ":2: camera id must be 1 to 7, not '9'", {0x81, 0x82, 0x84, 0x85, 0x86, 0x87}},
        {fifo,
         "kdx: cameras " + fifo + ": not a regular file; every camera on the line",
         {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}}};
    for (const auto& r : runs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(binary, {QStringLiteral("--simulate"), QStringLiteral("--home"), dir.filePath(QStringLiteral("home")),
                         QStringLiteral("--cameras"), r.file});
        QVERIFY(p.waitForStarted(kGuardMs));
        QString out;
        while (!out.contains(QLatin1Char('\n')) && p.state() == QProcess::Running && p.waitForReadyRead(kGuardMs))
            out += QString::fromLocal8Bit(p.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^VISCA stream on (/dev/pts/\\d+)\\b")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        const int fd = ::open(m.captured(1).toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        Bytes bytes;
        std::set<int> seen;
        // Until the push reached the last camera, or the hang guard.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
        while (seen.count(0x87) == 0 && std::chrono::steady_clock::now() < end) {
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, 100) <= 0) continue;
            std::uint8_t buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) bytes.insert(bytes.end(), buf, buf + n);
            for (const Bytes& pkt : test::PtyLine::packets(bytes)) seen.insert(pkt.front());
        }
        ::close(fd);
        if (r.file == good) QCOMPARE(cam.receive().value_or(Bytes()).at(0), std::uint8_t(0x81));
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(kGuardMs);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(running, qPrintable(err));
        QStringList seenText, wanted;
        for (int a : seen) seenText << QString::number(a, 16);
        for (int a : r.onLine) wanted << QString::number(a, 16);
        QCOMPARE(seenText.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')));
        QVERIFY2(err.split(QLatin1Char('\n')).contains(r.report), qPrintable(err));
    }
}

QTEST_MAIN(NetCamerasTest)
#include "test_netcameras.moc"
