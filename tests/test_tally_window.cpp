// Tally on the real panel: TSL 3.1 and 5.0 datagrams over loopback reach the
// slot buttons' frames within one tick and the cameras' lamps on the line
// and at a network camera (the camera model on UDP), which hears "on" again
// while its lamp is on and its whole lamp state when it comes back.
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <thread>

#include "cameramodel/cameramodel.h"
#include "support/panelfixture.h"
#include "support/stderrcapture.h"
#include "support/tallybytes.h"
#include "support/waitfor.h"
#include "ui/styles.h"

using namespace kdx;
using namespace kdx::test;

namespace {

constexpr int kGuardMs = 10000;  // hang guard only

// A network camera as real ones behave (the camera model on a UDP socket):
// it answers and executes while on; switched off it is silent.
struct UdpCamera {
    CameraModelServer model;
    int port;
    explicit UdpCamera(bool on) : model(Transport::Udp, options(on)), port(model.port()) {}
    static ModelOptions options(bool on) {
        ModelOptions o;
        o.on = on;
        return o;
    }
    // The packets that arrived within `ms`, in order.
    QStringList packets(int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        QStringList out;
        for (const ModelBytes& p : model.takeArrivals())
            out << QString::fromStdString(toHex(Bytes(p.begin(), p.end())));
        return out;
    }
    // Only the tally lamp packets among them.
    QStringList lamps(int ms) { return packets(ms).filter(QStringLiteral(" 01 7E 01 0A ")); }
    // Switched on: it answers from now on.
    void answer() { model.setOn(true); }
};

using kdx::test::waitFor;

QStringList lampPackets(PtyLine& line) { return written(line).filter(QStringLiteral(" 01 7E 01 0A ")); }

SlotLook program() {
    SlotLook l;
    l.program = true;
    return l;
}
SlotLook preview() {
    SlotLook l;
    l.preview = true;
    return l;
}

}  // namespace

class TestTallyWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void slotStyles_data();
    void slotStyles();
    void framesAndLampsFollowTsl();
    void networkLampRepeats();
    void networkCameraBackGetsItsLamp();
    void frameMovesNothing();
    void withoutTallyFileNothingChanges();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UdpCamera> camera_;
    int tsl3Port_ = 0, tsl5Port_ = 0;
    std::unique_ptr<WindowRig> rig(int lampRepeatMs = TallyLamps::kRepeatMs);
};

void TestTallyWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Off until a test switches it on: the panel must not count on it.
    camera_ =
        std::make_unique<UdpCamera>(QTest::currentTestFunction() != QLatin1String("networkCameraBackGetsItsLamp"));
    tsl3Port_ = freePort(SOCK_DGRAM);
    tsl5Port_ = freePort(SOCK_DGRAM);
    std::ofstream(dir_->filePath(QStringLiteral("tally")).toStdString())
        << "listen tsl3 udp 127.0.0.1:" << tsl3Port_ << "\n"
        << "listen tsl5 udp 127.0.0.1:" << tsl5Port_ << "\n"
        << "cam 1 tsl 1 lamp red\ncam 2 tsl 2 lamp red+green\ncam 3 tsl 3\ncam 4 tsl 4 lamp red\n";
    std::ofstream(dir_->filePath(QStringLiteral("cameras")).toStdString())
        << "4 udp 127.0.0.1:" << camera_->port << "\n";
}

std::unique_ptr<WindowRig> TestTallyWindow::rig(int lampRepeatMs) {
    return std::make_unique<WindowRig>(std::function<void()>(), [&](PortChoice& port) {
        port.tally = dir_->filePath(QStringLiteral("tally")).toStdString();
        port.tallyGiven = true;
        port.cameras = dir_->filePath(QStringLiteral("cameras")).toStdString();
        port.camerasGiven = true;
        port.lampRepeatMs = lampRepeatMs;
    });
}

void TestTallyWindow::slotStyles_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("onProgram");
    QTest::addColumn<bool>("onPreview");
    QTest::addColumn<QString>("style");
    const QString red = QStringLiteral("border:4px solid rgb(235, 0, 0);");
    const QString green = QStringLiteral("border:4px solid rgb(0, 200, 0);");
    // Without tally the styles are the panel's own, to the letter.
    QTest::newRow("plain") << false << false << false << "font-size:20pt;";
    QTest::newRow("selected") << true << false << false
                              << "background-color:rgb(209, 203, 13);font-size:20pt;color: black;";
    QTest::newRow("program") << false << true << false << "font-size:20pt;" + red;
    QTest::newRow("preview") << false << false << true << "font-size:20pt;" + green;
    QTest::newRow("both: red") << false << true << true << "font-size:20pt;" + red;
    QTest::newRow("selected, program") << true << true << false
                                       << "background-color:rgb(209, 203, 13);font-size:20pt;color: black;" + red;
    QTest::newRow("selected, preview") << true << false << true
                                       << "background-color:rgb(209, 203, 13);font-size:20pt;color: black;" + green;
}

void TestTallyWindow::slotStyles() {
    QFETCH(bool, selected);
    QFETCH(bool, onProgram);
    QFETCH(bool, onPreview);
    QFETCH(QString, style);
    SlotLook look;
    look.program = onProgram;
    look.preview = onPreview;
    QCOMPARE(cameraButtonStyle(selected, look), style);
}

void TestTallyWindow::framesAndLampsFollowTsl() {
    auto r = rig();
    MainWindow& w = *r->window;
    auto* a = r->find<QPushButton>("CameraA");
    auto* b = r->find<QPushButton>("CameraB");
    auto* c = r->find<QPushButton>("CameraC");
    QCOMPARE(a->styleSheet(), kStyleSelectedCamera);  // nothing on air yet

    // TSL 3.1: camera 1 on program. The receiver opens its sockets on its
    // own thread, so the datagram is sent until it is heard; the screen is
    // not ticked meanwhile, so one tick must do it all.
    QVERIFY(waitFor([&] {
        sendDatagram(tsl3Port_, tsl3(1, 0x01));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return w.tally()->lights()[1].program;
    }));
    w.updateval();
    QCOMPARE(a->styleSheet(), cameraButtonStyle(true, program()));
    QCOMPARE(lampPackets(r->line), QStringList{"81 01 7E 01 0A 00 02 FF"});

    // TSL 5.0: camera 2 on preview, camera 3 (no lamp) on program, in one packet.
    const unsigned before = w.tally()->generation();
    sendDatagram(tsl5Port_, tsl5({{2, tsl5Control(0, 2, 0)}, {3, tsl5Control(1, 0, 0)}}));
    QVERIFY(waitFor([&] { return w.tally()->generation() != before; }));
    QVERIFY(waitFor([&] { return w.tally()->lights()[3].program; }));
    w.updateval();
    QCOMPARE(b->styleSheet(), cameraButtonStyle(false, preview()));
    QCOMPARE(c->styleSheet(), cameraButtonStyle(false, program()));
    QCOMPARE(lampPackets(r->line), QStringList{"82 01 7E 01 0A 01 02 FF"});

    // Amber on camera 2: a red frame, the red lamp on and the green off.
    sendDatagram(tsl5Port_, tsl5({{2, tsl5Control(3, 0, 0)}, {3, tsl5Control(1, 0, 0)}}));
    QVERIFY(waitFor([&] { return b->styleSheet() == cameraButtonStyle(false, program()); }));
    QCOMPARE(lampPackets(r->line), (QStringList{"82 01 7E 01 0A 00 02 FF", "82 01 7E 01 0A 01 03 FF"}));

    // Selecting another slot keeps each frame with its camera.
    QTest::mousePress(b, Qt::LeftButton);
    QTest::mouseRelease(b, Qt::LeftButton);
    QCOMPARE(a->styleSheet(), cameraButtonStyle(false, program()));
    QCOMPARE(b->styleSheet(), cameraButtonStyle(true, program()));

    // Off again: plain buttons, to the letter.
    sendDatagram(tsl3Port_, tsl3(1, 0x00));
    sendDatagram(tsl5Port_, tsl5({{2, 0}, {3, 0}}));
    QVERIFY(waitFor([&] { return a->styleSheet() == kStyleCamera && c->styleSheet() == kStyleCamera; }));
    QVERIFY(waitFor([&] { return b->styleSheet() == kStyleSelectedCamera; }));
    QCOMPARE(lampPackets(r->line), (QStringList{"81 01 7E 01 0A 00 03 FF", "82 01 7E 01 0A 00 03 FF"}));
}

void TestTallyWindow::networkLampRepeats() {
    auto r = rig(300);
    MainWindow& w = *r->window;
    // At the start the camera is told its lamp is off, with its full state.
    QStringList start;
    QVERIFY(waitFor([&] {
        start += camera_->lamps(20);
        return !start.isEmpty();
    }));
    QCOMPARE(start, QStringList{"81 01 7E 01 0A 00 03 FF"});
    QVERIFY(waitFor([&] {
        sendDatagram(tsl3Port_, tsl3(4, 0x01));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return w.tally()->lights()[4].program;
    }));
    // "On", then again about every 300 ms while the screen ticks.
    QStringList heard;
    QVERIFY(waitFor([&] {
        heard += camera_->lamps(20);
        return heard.size() >= 3;
    }));
    QCOMPARE(heard.filter(QStringLiteral("81 01 7E 01 0A 00 02 FF")).size(), heard.size());
    QCOMPARE(lampPackets(r->line), QStringList());  // nothing of camera 4 on the line
    // "Off" goes once.
    sendDatagram(tsl3Port_, tsl3(4, 0x00));
    QVERIFY(waitFor([&] { return !w.tally()->lights()[4].program; }));
    heard.clear();
    QVERIFY(waitFor([&] {
        heard += camera_->lamps(20);
        return heard.contains(QStringLiteral("81 01 7E 01 0A 00 03 FF"));
    }));
    waitFor(
        [&] {  // a second of ticks
            heard += camera_->lamps(20);
            return false;
        },
        1000);
    QCOMPARE(heard.filter(QStringLiteral("0A 00 03")).size(), 1);
    QCOMPARE(heard.last(), QStringLiteral("81 01 7E 01 0A 00 03 FF"));
}

void TestTallyWindow::networkCameraBackGetsItsLamp() {
    StderrCapture err;
    auto r = rig();  // "on" again only after 10 s
    MainWindow& w = *r->window;
    QVERIFY(waitFor([&] {
        sendDatagram(tsl3Port_, tsl3(4, 0x01));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return w.tally()->lights()[4].program;
    }));
    // The camera has not answered since the start: the panel says so after 5 s.
    QVERIFY(waitFor([&] {
        camera_->packets(20);
        return !err.lines(QStringLiteral("does not answer")).isEmpty();
    }));
    // It answers: its full state goes out again, the lamp's "on" with it.
    camera_->answer();
    QStringList state;
    // Well before the 10 s repeat could bring it.
    QVERIFY(waitFor(
        [&] {
            state += camera_->packets(20);
            return state.contains(QStringLiteral("81 01 7E 01 0A 00 02 FF"));
        },
        8000));
    QVERIFY2(state.size() > 20, "the lamp came without the camera's full state");
}

void TestTallyWindow::frameMovesNothing() {
    auto r = rig();
    MainWindow& w = *r->window;
    w.resize(480, 320);
    auto* a = r->find<QPushButton>("CameraA");  // selected: yellow
    auto* d = r->find<QPushButton>("CameraD");
    const QRect geometryA = a->geometry(), geometryD = d->geometry();
    const QImage plainA = a->grab().toImage(), plainD = d->grab().toImage();
    sendDatagram(tsl3Port_, tsl3(1, 0x01));
    QVERIFY(waitFor([&] {
        sendDatagram(tsl3Port_, tsl3(1, 0x01));
        sendDatagram(tsl3Port_, tsl3(4, 0x02));
        return d->styleSheet() == cameraButtonStyle(false, preview()) &&
               a->styleSheet() == cameraButtonStyle(true, program());
    }));
    QCOMPARE(a->geometry(), geometryA);
    QCOMPARE(d->geometry(), geometryD);
    const QImage framedA = a->grab().toImage(), framedD = d->grab().toImage();
    // Inside the frame every pixel is as it was: text and background stay put.
    const QRect inside = QRect(QPoint(0, 0), plainA.size()).adjusted(4, 4, -4, -4);
    QCOMPARE(framedA.copy(inside), plainA.copy(inside));
    QCOMPARE(framedD.copy(inside), plainD.copy(inside));
    // The frame is the tally's colour all round, on yellow as on black.
    for (const QPoint p : {QPoint(1, 20), QPoint(40, 1), QPoint(78, 20), QPoint(40, 38)}) {
        QCOMPARE(framedA.pixelColor(p), QColor(235, 0, 0));
        QCOMPARE(framedD.pixelColor(p), QColor(0, 200, 0));
    }
}

void TestTallyWindow::withoutTallyFileNothingChanges() {
    StderrCapture err;
    // The default file may be absent: no tally, no socket, not a word.
    auto r = std::make_unique<WindowRig>(std::function<void()>(), [&](PortChoice& port) {
        port.tally = dir_->filePath(QStringLiteral("absent")).toStdString();
    });
    QVERIFY(r->window->tally() == nullptr);
    QVERIFY(err.text().isEmpty());
    r.reset();
    // A file with a bad line: one line about it, and the rest works.
    std::ofstream(dir_->filePath(QStringLiteral("tally")).toStdString(), std::ios::app) << "cam 9 tsl 9\n";
    r = rig();
    QCOMPARE(err.lines(QStringLiteral("kdx: tally ")).size(), 1);
    QVERIFY(err.text().contains(QStringLiteral(":7: camera id must be 1 to 7, not '9'")));
    QVERIFY(r->window->tally() != nullptr);
}

QTEST_MAIN(TestTallyWindow)
#include "test_tally_window.moc"
