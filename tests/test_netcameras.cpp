// Cameras on the network, on the loopback address. The bytes on the wire for
// each transport (the VISCA-over-IP header, RESET, the sequence and its
// repeats) against bare sockets that answer as the test says; the pacing and
// the recovery against the camera model (sockets, execution time, loss,
// switched off and on): full states that arrive whole, a fast knob on a slow
// camera, lost datagrams, a camera that goes silent, names that resolve late,
// the routing by address and the slot buttons of a camera that does not answer.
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
#include "camera/panelflags.h"
#include "cameramodel/cameramodel.h"
#include "link/netcameras.h"
#include "link/router.h"
#include "link/viscaip.h"
#include "support/panelfixture.h"
#include "support/ptyline.h"
#include "support/recordingsink.h"
#include "support/stderrcapture.h"
#include "support/waitfor.h"
#include "ui/styles.h"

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

using kdx::test::waitFor;

// The defaults scaled down about five times, so that silences, returns and
// the full state's ten seconds fit a test.
NetTiming quick() {
    NetTiming t;
    t.replyMs = 100;
    t.silenceMs = 1000;
    t.keepAliveMs = 1000;
    t.probeMs = 200;
    t.fullStateGapMs = 2000;
    t.retryMs = 100;
    t.resolveMs = 300;
    t.resolveRetryMs = 100;
    t.resolveRetryMaxMs = 400;
    return t;
}

// For the tests that answer by hand: a reply may take as long as the test
// needs on a loaded machine without the panel sending anything again.
NetTiming patient() {
    NetTiming t = quick();
    t.replyMs = kGuardMs;
    t.silenceMs = 2 * kGuardMs;
    t.keepAliveMs = 2 * kGuardMs;
    return t;
}

// Slot `slot`'s full state on fresh records, addressed to camera `id`.
std::vector<Bytes> fullState(int slot, int id) {
    test::RecordingRig rig;
    rig.select(slot);
    rig.cam().address = 0x80 + id;
    rig.commands.block485();
    std::vector<Bytes> out;
    for (const QString& p : rig.sink.take()) out.push_back(hex(p.toLatin1().constData()));
    return out;
}

std::vector<Bytes> onAddress1(std::vector<Bytes> packets) {
    for (Bytes& p : packets) p[0] = 0x81;
    return packets;
}

void sendAll(NetworkCameras& net, int id, const std::vector<Bytes>& packets) {
    for (const Bytes& p : packets) send(net, id, p);
}

QString settingsText(const CameraSettings& s) {
    QStringList out;
    for (const auto& kv : s) out << hexq(kv.second);
    return out.join(QLatin1Char('\n'));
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
    void viscaIpResendsWithTheSameSequence();
    void viscaIpSequenceErrorRestartsTheCount();
    void udpReadsOnlyTheCameraAndDoesNotResendBlindly();
    void udpOverIpv6Loopback();
    void errorRepliesAreReportedOncePerKind();
    void tcpCameraThatKeepsHangingUp();
    void fullStateArrivesWholeAndInOrder_data();
    void fullStateArrivesWholeAndInOrder();
    void fastKnobOnASlowCamera();
    void lossyCameraGetsEverySetting();
    void switchedOffLongGetsFullStateShortOnlyChanges();
    void cameraThatFallsSilentMidBurst();
    void unknownCommandIsNotResentInALoop();
    void coalescingKeepsModesBeforeValues();
    void nameThatResolvesLateNeverUsesTheLine();
    void waitingForACameraDoesNotSpin();
    void routesEveryPacketToItsCamera();
    void windowGreysTheSlotsOfASilentCamera();
    void mixedCamerasEndWithThePanelsRecords();
    void camerasOption_data();
    void camerasOption();
    void panelStartsWhateverTheFile();
};

void NetCamerasTest::viscaIpFramesResetAndSequence_data() {
    QTest::addColumn<bool>("seqZero");
    QTest::newRow("counting") << false;
    QTest::newRow("seq=0") << true;
}

// One packet at a time: the next goes when the last is answered.
void NetCamerasTest::viscaIpFramesResetAndSequence() {
    QFETCH(bool, seqZero);
    UdpCamera cam;
    StderrCapture err;
    NetworkCameras net({entry(3, Transport::ViscaIp, cam.port, seqZero)}, patient());
    int pushes = 0;
    net.setCameraBack([&](int) { ++pushes; });
    const Bytes zoom = hex("83 01 04 47 01 02 03 04 FF");
    const Bytes stop = hex("83 01 06 01 05 05 03 03 FF");
    const Bytes focus = hex("83 01 04 48 01 02 03 04 FF");
    send(net, 3, zoom);
    send(net, 3, stop);
    send(net, 3, focus);
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    const char* expected[2][3] = {
        {"01 00 00 09 00 00 00 01 81 01 04 47 01 02 03 04 FF", "01 00 00 09 00 00 00 02 81 01 06 01 05 05 03 03 FF",
         "01 00 00 09 00 00 00 03 81 01 04 48 01 02 03 04 FF"},
        {"01 00 00 09 00 00 00 00 81 01 04 47 01 02 03 04 FF", "01 00 00 09 00 00 00 00 81 01 06 01 05 05 03 03 FF",
         "01 00 00 09 00 00 00 00 81 01 04 48 01 02 03 04 FF"}};
    cam.reply(hex("02 01 00 01 00 00 00 00 01"));
    for (int n = 0; n < 3; ++n) {
        const Bytes got = cam.receive().value_or(Bytes());
        QCOMPARE(hexq(got), QString(expected[seqZero ? 1 : 0][n]));
        QVERIFY(!cam.receive(30));  // nothing more before the answer
        Bytes ack = hex("01 11 00 03 00 00 00 00 90 41 FF");
        std::copy(got.begin() + 4, got.begin() + 8, ack.begin() + 4);
        cam.reply(ack);
        ack[9] = 0x51;
        cam.reply(ack);
    }
    const QString label = QStringLiteral("camera 3 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !err.lines(label + ": answers").isEmpty(); }));
    QCOMPARE(err.lines(label).size(), 1);
    QCOMPARE(pushes, 0);
    QVERIFY(net.answering(3));
}

// A lost datagram goes again with its own sequence number, a few times;
// then only RESET, until the camera answers; then the packet once more.
void NetCamerasTest::viscaIpResendsWithTheSameSequence() {
    UdpCamera cam;
    StderrCapture err;
    NetTiming t = quick();
    NetworkCameras net({entry(5, Transport::ViscaIp, cam.port)}, t);
    const Bytes p = hex("85 01 04 07 02 FF");
    QCOMPARE(net.notAnswering(), 0);
    send(net, 5, p);
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    for (int n = 0; n <= t.resends; ++n)
        QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("01 00 00 06 00 00 00 01 81 01 04 07 02 FF"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    const QString label = QStringLiteral("camera 5 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !net.answering(5); }));
    QCOMPARE(net.notAnswering(), 1);
    QVERIFY(err.lines(label).first().endsWith(QStringLiteral(": does not answer (no reply for 1 s after a packet)")));
    // Back: it answers RESET, and the packet that never arrived goes again
    // in a new count.
    while (cam.receive(50)) {
    }
    cam.reply(hex("02 01 00 01 00 00 00 00 01"));
    QVERIFY(waitFor([&] { return net.answering(5); }));
    Bytes next;
    do next = cam.receive().value_or(Bytes());
    while (next.size() == 9 && next[0] == 0x02);  // RESETs already on the way
    QCOMPARE(hexq(next), QStringLiteral("01 00 00 06 00 00 00 01 81 01 04 07 02 FF"));
    QCOMPARE(err.lines(label + ": answers").size(), 1);
    QCOMPARE(net.notAnswering(), 0);
}

void NetCamerasTest::viscaIpSequenceErrorRestartsTheCount() {
    UdpCamera cam;
    StderrCapture err;
    NetworkCameras net({entry(2, Transport::ViscaIp, cam.port)}, patient());
    send(net, 2, numbered(2, 1));
    QVERIFY(cam.receive());  // RESET
    QCOMPARE(hexq(cam.receive().value_or(Bytes())).left(23), QStringLiteral("01 00 00 09 00 00 00 01"));
    // Replies to sequence numbers never sent and damaged frames change
    // nothing; a sequence error sends the refused packet again after RESET.
    cam.reply(hex("01 11 00 03 00 00 03 E7 90 41 FF"));
    cam.reply(hex("01 11"));
    cam.reply(hex("02 01 00 02 00 00 00 01 0F 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("02 00 00 01 00 00 00 00 01"));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())),
             QStringLiteral("01 00 00 09 00 00 00 01 ") + hexq(onAddress1(numbered(2, 1))));
    const QString label = QStringLiteral("camera 2 (visca-ip 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return err.lines(label).size() == 2; }));  // answers; sequence number error
    QCOMPARE(err.lines(QStringLiteral("sequence number error; resetting the sequence")).size(), 1);
}

// Plain datagrams carry no sequence number: an unanswered one is not sent
// blindly again. The camera is asked whether it is there (the power
// inquiry); the packet waits for its answer.
void NetCamerasTest::udpReadsOnlyTheCameraAndDoesNotResendBlindly() {
    UdpCamera cam;
    UdpCamera stranger;
    StderrCapture err;
    NetworkCameras net({entry(4, Transport::Udp, cam.port)}, quick());
    send(net, 4, numbered(4, 1));
    QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(4, 1)));
    QCOMPARE(hexq(cam.receive().value_or(Bytes())), QStringLiteral("81 09 04 00 FF"));
    // Answers from another port of the same machine are not the camera's.
    stranger.peer = cam.peer;
    stranger.peerLength = cam.peerLength;
    for (int n = 0; n < 5; ++n) stranger.reply(hex("90 50 02 FF"));
    const QString label = QStringLiteral("camera 4 (udp 127.0.0.1:%1)").arg(cam.port);
    QVERIFY(waitFor([&] { return !err.lines(label + ": does not answer").isEmpty(); }));
    QVERIFY(err.lines(label + ": answers").isEmpty());
    // The camera itself answers the inquiry (with a cut reply beside it).
    cam.reply(hex("90 41"));
    cam.reply(hex("90 50 02 FF"));
    Bytes next;
    do next = cam.receive().value_or(Bytes());
    while (hexq(next) == QStringLiteral("81 09 04 00 FF"));
    QCOMPARE(next, onAddress1(numbered(4, 1)));
    QVERIFY(waitFor([&] { return net.answering(4); }));
    QCOMPARE(err.lines(label + ": answers").size(), 1);
}

void NetCamerasTest::udpOverIpv6Loopback() {
    UdpCamera cam(AF_INET6);
    if (cam.fd < 0) QSKIP("no IPv6 loopback here");
    NetworkCameras net({entry(6, Transport::Udp, cam.port, false, "::1")});
    send(net, 6, numbered(6, 1));
    QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(6, 1)));
}

// Each kind once a minute; "command buffer full" is pacing, not a fault: the
// packet goes again.
void NetCamerasTest::errorRepliesAreReportedOncePerKind() {
    UdpCamera cam;
    StderrCapture err;
    NetworkCameras net({entry(7, Transport::Udp, cam.port)}, patient());
    const Bytes errors[] = {hex("90 60 02 FF"), hex("90 61 41 FF"), hex("90 62 7E FF")};
    for (int n = 0; n < 12; ++n) {
        send(net, 7, numbered(7, n));
        QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(7, n)));
        cam.reply(errors[n % 3]);
    }
    send(net, 7, numbered(7, 99));
    QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(7, 99)));
    cam.reply(hex("90 60 03 FF"));
    QCOMPARE(cam.receive().value_or(Bytes()), onAddress1(numbered(7, 99)));
    const QString label = QStringLiteral("camera 7 (udp 127.0.0.1:%1)").arg(cam.port);
    QCOMPARE(err.lines(label),
             (QStringList{"kdx: " + label + ": answers", "kdx: " + label + ": answers syntax error",
                          "kdx: " + label + ": answers not executable", "kdx: " + label + ": answers unknown error"}));
}

// Every reconnection asks for the full state; the log says it once a minute.
// What was sent while the connection was down waits for it.
void NetCamerasTest::tcpCameraThatKeepsHangingUp() {
    TcpCamera cam;
    cam.listenNow();
    StderrCapture err;
    std::atomic<int> pushes{0};
    NetTiming t = quick();
    t.fullStateGapMs = 0;  // here every connection may have it
    NetworkCameras net({entry(6, Transport::Tcp, cam.port)}, t);
    net.setCameraBack([&](int id) { pushes += id == 6 ? 1 : 100; });
    for (int n = 1; n <= 4; ++n) {
        send(net, 6, numbered(6, n));
        QVERIFY(cam.accept());
        if (n > 1) QVERIFY(waitFor([&] { return pushes == n - 1; }));
        QVERIFY(waitFor([&] {
            cam.collect();
            return cam.got.size() >= 9;
        }));
        QCOMPARE(hexq(Bytes(cam.got.begin(), cam.got.begin() + 9)), hexq(onAddress1(numbered(6, n))));
        cam.hangUp();
    }
    const QString label = QStringLiteral("kdx: camera 6 (tcp 127.0.0.1:%1): ").arg(cam.port);
    QStringList lines = err.lines(label).filter(QStringLiteral("connect"));
    lines.replaceInStrings(
        QRegularExpression(QStringLiteral("connection lost \\((closed by the camera|Connection reset by peer)\\)")),
        QStringLiteral("connection lost (why)"));
    QCOMPARE(lines, (QStringList{label + "connected", label + "connection lost (why); trying again every second",
                                 label + "connected again; sending its state"}));
}

void NetCamerasTest::fullStateArrivesWholeAndInOrder_data() {
    QTest::addColumn<int>("transport");
    QTest::newRow("visca-ip") << int(Transport::ViscaIp);
    QTest::newRow("udp") << int(Transport::Udp);
    QTest::newRow("tcp") << int(Transport::Tcp);
}

// A two-socket camera taking 20 ms per command: the full state arrives
// complete and in order, though the camera refuses what comes too early.
void NetCamerasTest::fullStateArrivesWholeAndInOrder() {
    QFETCH(int, transport);
    CameraModelServer cam{Transport(transport)};
    QVERIFY(cam.ok());
    NetworkCameras net({entry(3, Transport(transport), cam.port())});
    const std::vector<Bytes> state = fullState(3, 3);
    QVERIFY(state.size() >= 20);
    sendAll(net, 3, state);
    const CameraSettings expected = CameraModel::settingsAfter(state);
    QVERIFY(waitFor([&] { return cam.settings() == expected; }));
    QCOMPARE(settingsText(cam.settings()), settingsText(expected));
    QCOMPARE(cam.executed(), onAddress1(state));
    QCOMPARE(cam.counts().syntax, std::size_t(0));
}

// Turned at full speed (a detent every 10 ms) for 5 s against a camera
// taking 100 ms per command: nothing piles up, and the camera ends on the
// record's value.
void NetCamerasTest::fastKnobOnASlowCamera() {
    ModelOptions o;
    o.execMs = 100;
    CameraModelServer cam(Transport::ViscaIp, o);
    NetworkCameras net({entry(2, Transport::ViscaIp, cam.port())});
    std::size_t mostWaiting = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int value = 0;
    while (std::chrono::steady_clock::now() < end) {
        send(net, 2, numbered(2, ++value));
        mostWaiting = std::max(mostWaiting, net.waiting(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QVERIFY2(mostWaiting <= 1, qPrintable(QString::number(mostWaiting)));
    const Bytes last = onAddress1(numbered(2, value));
    QVERIFY(waitFor([&] {
        const auto e = cam.executed();
        return !e.empty() && e.back() == last;
    }));
    // Commands went as the camera took them, not one per detent.
    const std::size_t executed = cam.executed().size();
    QVERIFY2(executed < std::size_t(value), qPrintable(QString::number(executed)));
}

// 10 % of the datagrams lost each way: resent with their sequence numbers
// (see viscaIpResendsWithTheSameSequence), every setting arrives.
void NetCamerasTest::lossyCameraGetsEverySetting() {
    ModelOptions o;
    o.lossPercent = 10;
    o.seed = 7;
    CameraModelServer cam(Transport::ViscaIp, o);
    NetworkCameras net({entry(4, Transport::ViscaIp, cam.port())}, quick());
    std::vector<Bytes> sent = fullState(4, 4);
    for (int slot : {1, 2}) {
        std::vector<Bytes> more = fullState(slot, 4);
        sent.insert(sent.end(), more.begin(), more.end());
    }
    sendAll(net, 4, sent);
    const CameraSettings expected = CameraModel::settingsAfter(sent);
    QVERIFY(waitFor([&] { return cam.settings() == expected; }, 30000));
    QVERIFY(cam.counts().lost > 0);
}

// Off long (past the full state's gap): everything again on its return.
// Off briefly: only what was changed meanwhile.
void NetCamerasTest::switchedOffLongGetsFullStateShortOnlyChanges() {
    CameraModelServer cam(Transport::ViscaIp);
    const NetTiming t = quick();
    StderrCapture err;
    NetworkCameras net({entry(5, Transport::ViscaIp, cam.port())}, t);
    std::atomic<int> pushes{0};
    net.setCameraBack([&](int) { ++pushes; });
    sendAll(net, 5, fullState(5, 5));
    QVERIFY(waitFor([&] { return cam.settings() == CameraModel::settingsAfter(fullState(5, 5)); }));

    cam.setOn(false);
    send(net, 5, numbered(5, 1));
    QVERIFY(waitFor([&] { return !net.answering(5); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(t.fullStateGapMs));
    cam.setOn(true);
    QVERIFY(waitFor([&] { return pushes == 1; }));
    QVERIFY(net.answering(5));
    QVERIFY(waitFor([&] { return cam.settings().size() == 1; }));  // what waited; the push is the window's

    cam.setOn(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(t.silenceMs / 3));
    send(net, 5, numbered(5, 2));
    cam.setOn(true);
    QVERIFY(waitFor([&] { return cam.settings().size() == 1; }));
    QCOMPARE(settingsText(cam.settings()), hexq(onAddress1(numbered(5, 2))));
    std::this_thread::sleep_for(std::chrono::milliseconds(t.keepAliveMs));
    QCOMPARE(int(pushes), 1);
}

// Answers the first five packets of a burst, then nothing: found silent,
// and answering again once it does.
void NetCamerasTest::cameraThatFallsSilentMidBurst() {
    CameraModelServer cam(Transport::Udp);
    cam.answerOnly(5);
    StderrCapture err;
    const NetTiming t = quick();
    NetworkCameras net({entry(6, Transport::Udp, cam.port())}, t);
    std::atomic<int> changes{0};
    net.setAnsweringChanged([&](int id) { changes += id == 6 ? 1 : 100; });
    sendAll(net, 6, fullState(6, 6));
    const QString label = QStringLiteral("camera 6 (udp 127.0.0.1:%1)").arg(cam.port());
    QVERIFY(waitFor([&] { return !net.answering(6); }));
    QCOMPARE(net.notAnswering(), 1);
    QCOMPARE(int(changes), 1);
    QVERIFY(!err.lines(label + ": stopped answering (no reply for 1 s after a packet)").isEmpty());
    cam.answerOnly(-1);
    QVERIFY(waitFor([&] { return net.answering(6); }));
    QCOMPARE(net.notAnswering(), 0);
    QCOMPARE(int(changes), 2);
    QVERIFY(waitFor([&] { return cam.settings() == CameraModel::settingsAfter(fullState(6, 6)); }));
}

void NetCamerasTest::unknownCommandIsNotResentInALoop() {
    CameraModelServer cam(Transport::ViscaIp);
    StderrCapture err;
    NetworkCameras net({entry(1, Transport::ViscaIp, cam.port())}, quick());
    const Bytes unknown = hex("81 01 04 7F 01 FF");
    send(net, 1, unknown);
    send(net, 1, numbered(1, 1));
    QVERIFY(waitFor([&] { return cam.executed().size() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    QCOMPARE(cam.counts().syntax, std::size_t(1));
    for (int n = 0; n < 5; ++n) send(net, 1, unknown);
    QVERIFY(waitFor([&] { return cam.counts().syntax >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QVERIFY(cam.counts().syntax <= 6);
    QCOMPARE(err.lines(QStringLiteral(": answers syntax error")).size(), 1);
}

// What a busy camera's queue makes of a burst: the newest value of a command
// in the place the command first took, a mode before the values after it,
// and every menu key press.
void NetCamerasTest::coalescingKeepsModesBeforeValues() {
    UdpCamera cam;
    NetworkCameras net({entry(2, Transport::Udp, cam.port)}, patient());
    const char* burst[] = {
        "82 01 04 47 00 00 00 01 FF",  // zoom (goes at once, then waits for its answer)
        "82 01 04 43 00 00 01 00 FF",  // red gain
        "82 01 04 44 00 00 02 00 FF",  // blue gain
        "82 01 04 43 00 00 01 05 FF",  // red gain again: in its first place
        "82 01 04 4A 00 00 00 03 FF",  // shutter
        "82 01 04 39 03 FF",           // exposure manual
        "82 01 04 4A 00 00 00 07 FF",  // shutter again: after the mode
        "82 01 06 06 11 FF",           // menu up
        "82 01 06 06 11 FF",           // menu up: each press counts
        "82 01 06 01 0C 0C 01 03 FF",  // pan left
        "82 01 06 01 0C 0C 03 03 FF",  // stop: the same command
    };
    for (const char* p : burst) send(net, 2, hex(p));
    const char* expected[] = {"81 01 04 47 00 00 00 01 FF", "81 01 04 43 00 00 01 05 FF", "81 01 04 44 00 00 02 00 FF",
                              "81 01 04 39 03 FF",          "81 01 04 4A 00 00 00 07 FF", "81 01 06 06 11 FF",
                              "81 01 06 06 11 FF",          "81 01 06 01 0C 0C 03 03 FF"};
    for (const char* e : expected) {
        const Bytes got = cam.receive().value_or(Bytes());
        QCOMPARE(hexq(got), QString(e));
        cam.reply(hex("90 41 FF"));
        cam.reply(hex("90 51 FF"));
    }
    QVERIFY(!cam.receive(200));
}

// A name that does not resolve at boot: looked up again and again with a
// growing wait; its packets wait (never on the line) and go with its full
// state once it resolves.
void NetCamerasTest::nameThatResolvesLateNeverUsesTheLine() {
    CameraModelServer cam(Transport::Udp);
    RecordingSink line;
    StderrCapture err;
    const auto attempts = std::make_shared<std::vector<std::chrono::steady_clock::time_point>>();
    const auto mutex = std::make_shared<std::mutex>();
    const auto release = std::make_shared<std::atomic<bool>>(false);
    const Resolver resolver = [=, port = cam.port()](const std::string&, int, sockaddr_storage& a,
                                                     socklen_t& length) -> std::string {
        {
            std::lock_guard<std::mutex> guard(*mutex);
            attempts->push_back(std::chrono::steady_clock::now());
        }
        if (!*release) return "Temporary failure in name resolution";
        a = loopback(AF_INET, port, length);
        return std::string();
    };
    const NetTiming t = quick();
    NetworkCameras net({entry(3, Transport::Udp, 9, false, "late.test")}, t, resolver);
    std::atomic<int> pushes{0};
    net.setCameraBack([&](int id) { pushes += id == 3 ? 1 : 100; });
    CameraRouter router(line);
    router.setNetwork(&net);
    for (const Bytes& p : fullState(3, 3)) router.send(p.data(), p.size());
    QVERIFY(waitFor([&] {
        std::lock_guard<std::mutex> guard(*mutex);
        return attempts->size() >= 5;
    }));
    QVERIFY(waitFor([&] { return !net.answering(3); }));
    for (int n = 0; n < 3; ++n) router.send(numbered(3, n).data(), 9);
    QVERIFY(line.take().isEmpty());
    {
        // The waits grow (100, 200, 400, 400 ms), never below the first.
        std::lock_guard<std::mutex> guard(*mutex);
        const auto gap = [&](std::size_t i) {
            return std::chrono::duration_cast<std::chrono::milliseconds>((*attempts)[i + 1] - (*attempts)[i]).count();
        };
        QVERIFY(gap(0) >= t.resolveRetryMs);
        QVERIFY(gap(3) >= t.resolveRetryMaxMs);
    }
    QCOMPARE(err.lines(QStringLiteral("late.test")).size(), 1);
    *release = true;
    QVERIFY(waitFor([&] { return pushes == 1; }));
    std::vector<Bytes> all = fullState(3, 3);
    for (int n = 0; n < 3; ++n) all.push_back(numbered(3, n));
    QVERIFY(waitFor([&] { return cam.settings() == CameraModel::settingsAfter(all); }));
    QVERIFY(waitFor([&] { return net.answering(3); }));
    QVERIFY(line.take().isEmpty());
    QCOMPARE(
        err.lines(QStringLiteral("kdx: cameras cams:3: late.test resolves now; sending camera 3 its state")).size(), 1);
}

// Packets waiting for a TCP camera that refuses, a name that does not
// resolve and a camera that does not answer: the loop sleeps between its
// attempts and probes.
void NetCamerasTest::waitingForACameraDoesNotSpin() {
    TcpCamera refusing;
    UdpCamera mute;
    const Resolver never = [](const std::string&, int, sockaddr_storage&, socklen_t&) {
        return std::string("Name or service not known");
    };
    StderrCapture err;
    NetworkCameras net({entry(1, Transport::Tcp, refusing.port), entry(2, Transport::Udp, 9, false, "nowhere.test"),
                        entry(3, Transport::Udp, mute.port)},
                       quick(), never);
    for (int id = 1; id <= 3; ++id) sendAll(net, id, fullState(id, id));
    QVERIFY(waitFor([&] { return net.notAnswering() == 3; }));
    const std::size_t before = net.wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Connection attempts every 100 ms, look-ups every 400 ms, probes every 200 ms.
    QVERIFY2(net.wakeups() - before < 60, qPrintable(QString::number(net.wakeups() - before)));
    QVERIFY(net.waiting(1) > 0 && net.waiting(2) > 0 && net.waiting(3) > 0);
}

void NetCamerasTest::routesEveryPacketToItsCamera() {
    CameraModelServer framed(Transport::ViscaIp), plain(Transport::Udp), stream(Transport::Tcp);
    RecordingSink line;
    NetworkCameras net({entry(2, Transport::ViscaIp, framed.port()), entry(4, Transport::Udp, plain.port()),
                        entry(5, Transport::Tcp, stream.port())});
    CameraRouter router(line);
    // Without network cameras the router is the line itself.
    router.send(numbered(4, 1).data(), 9);
    QCOMPARE(line.take(), QStringList{hexq(numbered(4, 1))});
    router.setNetwork(&net);
    std::map<int, std::vector<Bytes>> sent;
    for (int slot = 1; slot <= 7; ++slot)
        for (int id = 1; id <= 7; ++id)
            for (const Bytes& p : fullState(slot, id)) {
                router.send(p.data(), p.size());
                sent[id].push_back(p);
            }
    const Bytes broadcast = {0x88, 0x01, 0x00, 0x01, 0xFF};
    router.send(broadcast.data(), broadcast.size());
    QVERIFY(waitFor([&] { return framed.settings() == CameraModel::settingsAfter(sent[2]); }));
    QVERIFY(waitFor([&] { return plain.settings() == CameraModel::settingsAfter(sent[4]); }));
    QVERIFY(waitFor([&] { return stream.settings() == CameraModel::settingsAfter(sent[5]); }));
    QStringList expectedLine;
    for (int id : {1, 3, 6, 7})
        for (const Bytes& p : sent[id]) expectedLine << hexq(p);
    expectedLine << hexq(broadcast);
    QStringList got = line.take();
    std::map<QString, QStringList> perAddress, expectedPer;
    for (const QString& p : got) perAddress[p.left(2)] << p;
    for (const QString& p : expectedLine) expectedPer[p.left(2)] << p;
    QCOMPARE(perAddress, expectedPer);
}

// The real window: slots 2 and 5 share id 2, a camera that starts late.
// Their buttons are grey while it does not answer (the selected one keeps
// its yellow), the others never change; it answers: back to normal, and it
// ends with the records' state.
void NetCamerasTest::windowGreysTheSlotsOfASilentCamera() {
    ModelOptions o;
    o.on = false;
    CameraModelServer cam(Transport::Udp, o);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cameras"));
    {
        std::ofstream out(file.toStdString());
        out << "2 udp 127.0.0.1:" << cam.port() << "\n";
    }
    test::resetPanelGlobals();
    test::PtyLine line;
    StderrCapture err;
    auto window = windowOn(line, file);
    window->cameraSlots().pull(5).address = 0x82;
    window->cameraSlots().select(2);
    window->updateui(RefreshArea::CameraBar, false);
    auto* two = window->findChild<QWidget*>(QStringLiteral("CameraB"));
    auto* five = window->findChild<QWidget*>(QStringLiteral("CameraE"));
    auto* one = window->findChild<QWidget*>(QStringLiteral("CameraA"));
    QVERIFY(two && five && one);
    const QRect before = two->geometry();
    QVERIFY(waitFor([&] { return two->styleSheet() == kStyleSelectedAbsentCamera; }, 20000));
    QCOMPARE(five->styleSheet(), kStyleAbsentCamera);
    QCOMPARE(one->styleSheet(), kStyleCamera);
    QCOMPARE(two->geometry(), before);
    // In help mode the bar stays blue when the camera comes back; leaving
    // help mode shows it answering.
    infoflag = true;
    window->updateui(RefreshArea::Help, false);
    cam.setOn(true);
    QVERIFY(waitFor([&] { return window->network()->answering(2); }, 20000));
    waitFor([] { return false; }, 200);  // the queued refresh lands
    QCOMPARE(two->styleSheet(), kStyleHelpCamera);
    infoflag = false;
    window->updateui(RefreshArea::Help, false);
    QVERIFY(waitFor([&] { return two->styleSheet() == kStyleSelectedCamera; }, 20000));
    QCOMPARE(five->styleSheet(), kStyleCamera);
    window->pushCamera(2);
    std::vector<Bytes> expected = fullState(2, 2);
    const std::vector<Bytes> five2 = fullState(5, 2);
    expected.insert(expected.end(), five2.begin(), five2.end());
    QVERIFY(waitFor([&] { return cam.settings() == CameraModel::settingsAfter(expected); }));
    window->link().drain(kGuardMs);
    for (const QString& p : test::written(line)) QVERIFY2(!p.startsWith(QStringLiteral("82")), qPrintable(p));
    window.reset();
}

// Seven cameras mixed (three on the line, two visca-ip, one udp, one tcp):
// after a few rounds of changes each network camera ends with the records
// of its slots, and the line carries only its own cameras' packets.
void NetCamerasTest::mixedCamerasEndWithThePanelsRecords() {
    CameraModelServer framed2(Transport::ViscaIp), framed5(Transport::ViscaIp), plain3(Transport::Udp),
        stream7(Transport::Tcp);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cameras"));
    {
        std::ofstream out(file.toStdString());
        out << "1 line\n2 visca-ip 127.0.0.1:" << framed2.port() << "\n3 udp 127.0.0.1:" << plain3.port()
            << "\n5 visca-ip 127.0.0.1:" << framed5.port() << " seq=0\n7 tcp 127.0.0.1:" << stream7.port() << "\n";
    }
    test::resetPanelGlobals();
    test::PtyLine line;
    auto window = windowOn(line, file);
    for (int round = 0; round < 3; ++round) {
        for (int slot = 1; slot <= 7; ++slot) {
            window->cameraSlots().select(slot);
            Camera& c = window->cameraSlots().setcamera();
            c.redgain = 100 + 10 * round + slot;
            c.gain = (round + slot) % 8;
            c.gamma = round;
        }
        window->pushAllSlots();
    }
    // What each camera should end with: its slot's full state now.
    test::RecordingRig rig;
    const auto recordsOf = [&](int id) {
        std::vector<Bytes> out;
        for (int slot = 1; slot <= 7; ++slot) {
            if (window->cameraSlots().pull(slot).address != 0x80 + id) continue;
            rig.records[slot - 1] = window->cameraSlots().pull(slot);
            rig.select(slot);
            rig.commands.block485();
            for (const QString& p : rig.sink.take()) out.push_back(hex(p.toLatin1().constData()));
        }
        return out;
    };
    const std::pair<CameraModelServer*, int> cams[] = {{&framed2, 2}, {&plain3, 3}, {&framed5, 5}, {&stream7, 7}};
    for (const auto& c : cams)
        QVERIFY2(waitFor([&] { return c.first->settings() == CameraModel::settingsAfter(recordsOf(c.second)); }),
                 qPrintable(QString::number(c.second)));
    window->link().drain(kGuardMs);
    for (const QString& p : test::written(line)) {
        const int id = hex(p.toLatin1().constData())[0] - 0x80;
        QVERIFY2(id == 1 || id == 4 || id == 6, qPrintable(p));
    }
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
