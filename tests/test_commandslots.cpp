// The command pages' control slots on the real window: what a touch on each
// control sends and changes, in and out of help mode, and the one-push white
// balance hold timer.
#include <QAbstractButton>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "camera/panelflags.h"
#include "support/panelfixture.h"
#include "support/rows.h"

using namespace kdx;
using namespace kdx::test;

namespace {

// The window's repeating 2000 ms timers (the one-push white balance timer).
QList<QTimer*> repeating2000(MainWindow& w) {
    // Collects every QTimer under the window, at any depth, whose interval is 2000 ms and that
    // repeats. The tests use the count to tell whether a press made a new timer or reused the old
    // one.
    QList<QTimer*> out;
    for (QTimer* t : w.findChildren<QTimer*>())
        if (t->interval() == 2000 && !t->isSingleShot()) out << t;
    return out;
}

// These are the two packets one timeout of the hold timer is expected to write, in this order.
// onePushFiresOnlyWhileHeld compares against them after each firing.
const QStringList kOnePush = {"81 01 04 35 03 FF", "81 01 04 10 05 FF"};

}  // namespace

// Drives named buttons on a WindowRig's window, then checks the packets written to its line and
// the camera state left behind.
class TestCommandSlots : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function and after each data row, so a global such as infoflag, set by
    // one row, does not carry into the next.
    void cleanup() { resetPanelGlobals(); }

    void clicks_data();
    void clicks();
    void onePushUsesOneTimer();
    void onePushFiresOnlyWhileHeld();
};

// Each row names a button by object name, prepares the camera, chooses help mode and a press
// count, and gives the exact packets expected plus a probe of the resulting state with its
// expected text.
void TestCommandSlots::clicks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QString>("expected");

    // Wraps QTest::newRow so each row fits one call. Expect lets the last argument be a number, as
    // in most rows, or a ready string such as "panrev=1 tiltrev=0", and only its text is stored.
    auto row = [](const char* name, const char* control, Setup setup, bool help, int presses, QStringList packets,
                  Probe probe, Expect expected) {
        QTest::newRow(name) << QString::fromLatin1(control) << setup << help << presses << packets << probe
                            << expected.text;
    };
    // Shared setup for the rows run against the Vella model; rows with SET() leave the model as
    // the rig starts, which some row names call Kite.
    const Setup vella = SET(c.model = Vella);

    // Colour and white balance
    row("ManualWB", "ManualWB", SET(c.wbmode = 2), false, 1,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 02 FF", "81 01 04 44 00 00 09 06 FF"}, FIELD(c.wbmode), 1);
    // Every help-mode row expects no packets. Here wbmode keeps the 2 that setup gave it, where
    // the non-help press above leaves it at 1.
    row("ManualWB in help mode", "ManualWB", SET(c.wbmode = 2), true, 1, {}, FIELD(c.wbmode), 2);
    row("BtAutoWB", "BtAutoWB", SET(), false, 1, {"81 01 04 35 00 FF"}, FIELD(c.wbmode), 2);
    row("BtIndoor", "BtIndoor", SET(), false, 1, {"81 01 04 35 01 FF"}, FIELD(c.wbmode), 6);
    row("BtOutdoor in help mode", "BtOutdoor", SET(), true, 1, {}, FIELD(c.wbmode), 1);
    // Unlike most help-mode rows, the red and blue flag buttons still change state: the flag that
    // setup made true reads 0 afterwards.
    row("BtWbRed acts in help mode", "BtWbRed", SET(c.wbleftsat = true), true, 1, {}, FIELD(c.wbleftsat), 0);
    // BtSat and BtHue raise their flag to 1 outside help mode but leave it at 0 in help mode.
    row("BtSat", "BtSat", SET(), false, 1, {}, FIELD(c.wbleftsat), 1);
    row("BtSat in help mode", "BtSat", SET(), true, 1, {}, FIELD(c.wbleftsat), 0);
    row("BtWbBlue acts in help mode", "BtWbBlue", SET(c.wbrighthue = true), true, 1, {}, FIELD(c.wbrighthue), 0);
    row("BtHue", "BtHue", SET(), false, 1, {}, FIELD(c.wbrighthue), 1);
    row("BtHue in help mode", "BtHue", SET(), true, 1, {}, FIELD(c.wbrighthue), 0);

    // Adjust
    row("BtGamma", "BtGamma", SET(), false, 1, {}, FIELD(c.detailleftgamma), 1);
    row("BtGamma in help mode", "BtGamma", SET(), true, 1, {}, FIELD(c.detailleftgamma), 0);
    // BtGamma and BtSharpness share detailleftgamma: gamma sets it and sharpness clears it.
    row("BtSharpness", "BtSharpness", SET(c.detailleftgamma = true), false, 1, {}, FIELD(c.detailleftgamma), 0);
    row("BtNR", "BtNR", SET(c.detailrightalt = true), false, 1, {}, FIELD(c.detailrightalt), 0);
    // In help mode BtNR leaves detailrightalt at the 1 setup gave it; outside help mode it clears
    // it.
    row("BtNR in help mode", "BtNR", SET(c.detailrightalt = true), true, 1, {}, FIELD(c.detailrightalt), 1);

    // Exposure
    row("BtAutoExposure", "BtAutoExposure", vella, false, 1,
        {"81 01 04 39 00 FF", "81 01 04 3E 02 FF", "81 01 04 33 03 FF"}, FIELD(c.exposuremode), 1);
    // Same Vella setup as the row above, but in help mode: no packets, and exposuremode reads 0.
    row("BtAutoExposure in help mode", "BtAutoExposure", vella, true, 1, {}, FIELD(c.exposuremode), 0);
    row("bigbright: left knob to gamma", "bigbright", vella, false, 1, {}, FIELD(c.expoleftgamma), 1);
    row("bigshutter: left knob to shutter", "bigshutter", SET(c.expoleftgamma = true), false, 1, {},
        FIELD(c.expoleftgamma), 0);
    row("bigiris: right knob to iris", "bigiris", vella, false, 1, {}, FIELD(c.exporightalt), 1);
    // With exposuremode already set, biggain writes a single packet and sets backlight; in help
    // mode, as the next row shows, neither happens.
    row("biggain automatic: back light", "biggain", SET(c.model = Vella; c.exposuremode = true), false, 1,
        {"81 01 04 33 02 FF"}, FIELD(c.backlight), 1);
    row("biggain in help mode", "biggain", SET(c.exposuremode = true), true, 1, {}, FIELD(c.backlight), 0);

    // Lens
    row("BtAutoFocus", "BtAutoFocus", vella, false, 1, {"81 01 04 38 02 FF"}, FIELD(c.autofocus), 1);
    // On Vella, BtFocus writes a packet and clears lenslefttilt; on the default model, as the next
    // row shows, it writes nothing and the flag stays 1.
    row("BtFocus", "BtFocus", SET(c.model = Vella; c.lenslefttilt = true), false, 1, {"81 01 04 38 03 FF"},
        FIELD(c.lenslefttilt), 0);
    row("BtFocus on Kite", "BtFocus", SET(c.lenslefttilt = true), false, 1, {}, FIELD(c.lenslefttilt), 1);
    row("Wide", "Wide", SET(c.model = Vella; c.lenslefttilt = true), false, 1, {"81 01 04 38 03 FF"},
        FIELD(c.lenslefttilt), 0);
    row("Wide in help mode", "Wide", SET(c.model = Vella; c.lenslefttilt = true), true, 1, {}, FIELD(c.lenslefttilt),
        1);
    row("Tele", "Tele", SET(c.model = Vella; c.lensrightpan = true), false, 1, {"81 01 04 06 02 FF"},
        FIELD(c.lensrightpan), 0);
    row("Tele in help mode", "Tele", SET(c.model = Vella; c.lensrightpan = true), true, 1, {}, FIELD(c.lensrightpan),
        1);
    row("BigTilt on Heron", "BigTilt", SET(c.model = Heron), false, 1, {}, FIELD(c.lenslefttilt), 1);
    row("BigPan on Vella", "BigPan", vella, false, 1, {}, FIELD(c.lensrightpan), 0);
    // BtAllStop writes one packet and zeroes panmove from the 4 that setup gave it.
    row("BtAllStop", "BtAllStop", SET(c.panmove = 4), false, 1, {"81 01 06 01 0C 0C 03 03 FF"}, FIELD(c.panmove), 0);
    row("BtDigiZoomRev", "BtDigiZoomRev", SET(), false, 1, {}, FIELD(c.dzoomrev), 1);
    // FIELDS joins several named values into one string, so both reverse flags are checked
    // together; each button sets only its own flag.
    row("BtPanRev", "BtPanRev", SET(), false, 1, {}, FIELDS(kv("panrev", c.panrev), kv("tiltrev", c.tiltrev)),
        "panrev=1 tiltrev=0");
    row("BtTiltRev", "BtTiltRev", SET(), false, 1, {}, FIELDS(kv("panrev", c.panrev), kv("tiltrev", c.tiltrev)),
        "panrev=0 tiltrev=1");
    row("BigTiltStep", "BigTiltStep", SET(), false, 1, {}, FIELD(c.steplefttilt), 1);
    row("BigFocusStep", "BigFocusStep", SET(c.steplefttilt = true), false, 1, {}, FIELD(c.steplefttilt), 0);
    row("BigPanStep", "BigPanStep", SET(), false, 1, {}, FIELD(c.steprightpan), 1);
    row("BigPanStep in help mode", "BigPanStep", SET(), true, 1, {}, FIELD(c.steprightpan), 0);
    row("BigZoomStep", "BigZoomStep", SET(c.steprightpan = true), false, 1, {}, FIELD(c.steprightpan), 0);

    // Advanced
    row("VFlip", "VFlip", SET(), false, 1, {"81 01 04 66 02 FF", "81 01 04 61 03 FF"}, FIELD(c.vflip), 1);
    row("VFlip in help mode", "VFlip", SET(), true, 1, {}, FIELD(c.vflip), 0);
    row("HFlip", "HFlip", SET(), false, 1, {"81 01 04 61 02 FF"}, FIELD(c.hflip), 1);
    row("HFlip in help mode", "HFlip", SET(), true, 1, {}, FIELD(c.hflip), 0);
    row("Infrared", "Infrared", SET(), false, 1, {"81 01 04 01 02 FF"}, FIELD(c.infrared), 1);
    // With infrared set, AutoICR writes one packet, sets autoicr and clears infrared.
    row("AutoICR", "AutoICR", SET(c.infrared = true), false, 1, {"81 01 04 51 02 FF"},
        FIELDS(kv("autoicr", c.autoicr), kv("infrared", c.infrared)), "autoicr=1 infrared=0");

    // On-screen menu
    row("BtUp", "BtUp", SET(), false, 1, {"81 01 06 06 11 FF"}, FIELD(0), 0);
    row("BtDown", "BtDown", SET(), false, 1, {"81 01 06 06 12 FF"}, FIELD(0), 0);
    row("BtLeft", "BtLeft", SET(), false, 1, {"81 01 06 06 14 FF"}, FIELD(0), 0);
    row("BtRight", "BtRight", SET(), false, 1, {"81 01 06 06 18 FF"}, FIELD(0), 0);
    row("BtEnter", "BtEnter", SET(), false, 1, {"81 01 06 06 00 FF"}, FIELD(0), 0);
    // Two presses give two different packets, so the button alternates between them.
    row("BtMenuOnOff twice", "BtMenuOnOff", SET(), false, 2, {"81 01 06 06 02 FF", "81 01 06 06 03 FF"}, FIELD(0), 0);
    row("ApplyVISCA sends nothing", "ApplyVISCA", SET(), false, 1, {}, FIELD(0), 0);

    // Output formats (Vella offers 1, 4, 9, 12, 19, 20, 27 to 30)
    row("BtNTSC", "BtNTSC", vella, false, 1, {"81 01 04 24 72 01 0B FF"}, FIELD(c.outputformat), 27);
    row("BtPAL", "BtPAL", vella, false, 1, {"81 01 04 24 72 01 0C FF"}, FIELD(c.outputformat), 28);
    row("Bt1080i50", "Bt1080i50", vella, false, 1, {"81 01 04 24 72 00 04 FF"}, FIELD(c.outputformat), 4);
    // This format is not in the Vella list, so no packet is written. outputformat stays at 1, the
    // same value the help-mode BtPAL row expects from the untouched Vella setup.
    row("Bt1080i60 refused on Vella", "Bt1080i60", vella, false, 1, {}, FIELD(c.outputformat), 1);
    row("Bt720p59", "Bt720p59", vella, false, 1, {"81 01 04 24 72 00 09 FF"}, FIELD(c.outputformat), 9);
    row("Bt1080p59", "Bt1080p59", vella, false, 1, {"81 01 04 24 72 01 03 FF"}, FIELD(c.outputformat), 19);
    row("Bt1080p50", "Bt1080p50", vella, false, 1, {"81 01 04 24 72 01 04 FF"}, FIELD(c.outputformat), 20);
    row("BtUHD29", "BtUHD29", vella, false, 1, {"81 01 04 24 72 01 0D FF"}, FIELD(c.outputformat), 29);
    row("BtUHD25", "BtUHD25", vella, false, 1, {"81 01 04 24 72 01 0E FF"}, FIELD(c.outputformat), 30);
    // The Wren rows store 17 and 15, numbers outside the Vella list.
    row("Bt720p25 on Wren", "Bt720p25", SET(c.model = Wren), false, 1, {"81 01 04 24 72 01 01 FF"},
        FIELD(c.outputformat), 17);
    row("Bt720p30 on Wren", "Bt720p30", SET(c.model = Wren), false, 1, {"81 01 04 24 72 00 0F FF"},
        FIELD(c.outputformat), 15);
    row("Bt1080p29 on Kite", "Bt1080p29", SET(), false, 1, {"81 01 04 24 72 00 06 FF"}, FIELD(c.outputformat), 6);
    row("Bt1080p60 on Kite", "Bt1080p60", SET(), false, 1, {"81 01 04 24 72 01 05 FF"}, FIELD(c.outputformat), 21);
    row("Bt108059", "Bt108059", vella, false, 1, {"81 01 04 24 72 00 01 FF"}, FIELD(c.outputformat), 1);
    // Bt108050 writes the same packet and stores the same 4 as Bt1080i50; likewise Bt72059 matches
    // Bt720p59.
    row("Bt108050", "Bt108050", vella, false, 1, {"81 01 04 24 72 00 04 FF"}, FIELD(c.outputformat), 4);
    row("Bt72059", "Bt72059", vella, false, 1, {"81 01 04 24 72 00 09 FF"}, FIELD(c.outputformat), 9);
    row("Bt72050", "Bt72050", vella, false, 1, {"81 01 04 24 72 00 0C FF"}, FIELD(c.outputformat), 12);
    row("BtPAL in help mode", "BtPAL", vella, true, 1, {}, FIELD(c.outputformat), 1);
}

void TestCommandSlots::clicks() {
    QFETCH(QString, control);
    QFETCH(Setup, setup);
    QFETCH(bool, help);
    QFETCH(int, presses);
    QFETCH(QStringList, packets);
    QFETCH(Probe, probe);
    QFETCH(QString, expected);

    // A fresh window is built for each row, so presses from one row never reach the next.
    WindowRig w;
    // The button is looked up by object name; QVERIFY2 prints the name when it is missing.
    auto* button = w.find<QAbstractButton>(control.toLatin1().constData());
    QVERIFY2(button != nullptr, qPrintable(control));
    // Setup is applied to the window's camera after the window is built, so the state set here is
    // what the slots see on the click.
    Camera& cam = w.window->cameraSlots().setcamera();
    setup(cam);
    // infoflag switches help mode globally. It is cleared straight after the presses so the probe
    // below runs outside help mode.
    infoflag = help;
    for (int i = 0; i < presses; ++i) button->click();
    infoflag = false;

    // written yields the packets sent since its previous call, in order, so count and order must
    // both match.
    QCOMPARE(written(w.line), packets);
    // The probe reads from the camera and the window's command object, and its text must equal the
    // row's expected value.
    QCOMPARE(probe(cam, w.window->commands()), expected);
}

// One timer for the window: made by the first press, re-armed by every later
// press, stopped by every release.
void TestCommandSlots::onePushUsesOneTimer() {
    WindowRig w;
    auto* button = w.find<QAbstractButton>("Bt1PWB");
    QVERIFY(button != nullptr);
    // Before the first press the window has no such timer, so the press is what creates it.
    QVERIFY(repeating2000(*w.window).isEmpty());

    emit button->pressed();
    const QList<QTimer*> first = repeating2000(*w.window);
    QCOMPARE(first.size(), 1);
    QTimer* timer = first.front();
    // The timer is parented to the window, so the window owns it and deletes it with itself.
    QCOMPARE(timer->parent(), static_cast<QObject*>(w.window.get()));
    QVERIFY(timer->isActive());
    // Total count of QTimer children of any interval, taken after the first press, to catch a
    // later press that creates an extra timer.
    const int children = w.window->findChildren<QTimer*>().size();

    emit button->released();
    QVERIFY(!timer->isActive());

    // Three press-release cycles: each must reuse the same timer, keep the child count, restart it
    // at 2000 ms and stop it on release.
    for (int i = 0; i < 3; ++i) {
        emit button->pressed();
        QCOMPARE(repeating2000(*w.window), QList<QTimer*>{timer});
        QCOMPARE(w.window->findChildren<QTimer*>().size(), children);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 2000);
        emit button->released();
        QVERIFY(!timer->isActive());
    }
    // A release without a press stops nothing and breaks nothing.
    emit button->released();
    QVERIFY(!timer->isActive());
}

// One-push is taken each time the hold timer runs out, never by the press
// itself, and not at all once the button is released. The timer is fired by
// hand so the test does not depend on the machine's speed.
void TestCommandSlots::onePushFiresOnlyWhileHeld() {
    WindowRig w;
    auto* button = w.find<QAbstractButton>("Bt1PWB");
    QVERIFY(button != nullptr);

    emit button->pressed();
    // invokeMethod on the timeout signal below emits it directly, so the connected slots run at
    // once without waiting on the event loop.
    const QList<QTimer*> timers = repeating2000(*w.window);
    QCOMPARE(timers.size(), 1);
    QTimer* timer = timers.front();
    QCOMPARE(written(w.line), QStringList());  // a press alone does nothing

    QMetaObject::invokeMethod(timer, "timeout");  // 2 s into the hold
    QCOMPARE(written(w.line), kOnePush);
    // After one firing the camera's wbmode reads 4.
    QCOMPARE(w.window->cameraSlots().setcamera().wbmode, 4);
    QMetaObject::invokeMethod(timer, "timeout");  // and again every 2 s while held
    // Because written returns only the packets since its previous call, the second firing shows
    // the same two packets again rather than four accumulated.
    QCOMPARE(written(w.line), kOnePush);

    emit button->released();
    QVERIFY(!timer->isActive());  // a stopped timer never runs out
    // After the release nothing further has been written to the line.
    QCOMPARE(written(w.line), QStringList());
}

// QTEST_MAIN supplies main: it creates the application object and runs each private slot, running
// clicks once for each row of clicks_data.
QTEST_MAIN(TestCommandSlots)
#include "test_commandslots.moc"
