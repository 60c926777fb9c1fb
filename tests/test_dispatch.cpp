// The 50 ms knob dispatch: which operation each page and assignment reaches,
// how movement is counted, discarded and consumed, and the exposure page's
// frame selection.
#include <QStringList>
#include <QtTest>
#include <functional>
#include <vector>

#include "camera/pages.h"
#include "camera/panelflags.h"
#include "control/dispatch.h"
#include "control/favourites.h"
#include "control/knobs.h"
#include "support/panelfixture.h"
#include "support/rows.h"

using namespace kdx;
using namespace kdx::test;

namespace {

// Turns the recorded refreshes into one string: each entry is its number followed by "t" or "f"
// for its flag, joined by spaces. For example, entries (2, true) and (3, false) become "2t 3f",
// and no refreshes give an empty string.
QString refreshLog(const RecordingScreen& s) {
    QStringList parts;
    for (const auto& r : s.refreshes) parts << QString::number(r.first) + (r.second ? "t" : "f");
    return parts.join(' ');
}

// A command rig with the dispatch on top of it.
struct DispatchRig {
    // The dispatch is declared after rig and favourites, and members are initialised in
    // declaration order, so the references it takes point at objects that are already constructed.
    // Moving it above them would bind it to unconstructed members.
    RecordingRig rig;
    FavouriteBindings favourites;
    KnobDispatch dispatch{rig.cameraSlots, rig.commands, favourites, rig.screen};
    Camera& cam() { return rig.cam(); }
};

// The packet the lenslefttilt row on Heron expects for one left detent. It is kept as a named
// constant so the row stays short.
const char* const kStop = "81 01 06 01 0C 0C 03 03 FF";

}  // namespace

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    // Qt runs these around every test function and every data row. Tests write panel globals such
    // as cur1, cur2, infoflag and checkencoder directly, so each row has to start from freshly
    // reset globals.
    void init() { resetPanelGlobals(); }
    void cleanup() { resetPanelGlobals(); }

    void reach_data();
    void reach();
    void setupPageKnobs_data();
    void setupPageKnobs();
    void discarded_data();
    void discarded();
    void pageWithoutEntryConsumes();
    void oneCallPerKnobPerTick_data();
    void oneCallPerKnobPerTick();
    void detentDuringOperationWaits();
    void boundFavourite();
    void exparrows_data();
    void exparrows();
};

// ---------------------------------------------------------- dispatch table

void TestDispatch::reach_data() {
    // Each row gives the camera model, a setup applied to the camera, the left and right knob
    // counts for one tick, the packets expected on the wire, the refresh log, and a probe with the
    // text it should produce.
    QTest::addColumn<int>("model");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<QString>("refreshes");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QString>("expected");

    // Expect takes either a number or a "name=value" string, and the row keeps only its text, so
    // single-field and multi-field probes share one column.
    auto row = [](const char* name, int model, Setup setup, int left, int right, QStringList packets,
                  const char* refreshes, Probe probe, Expect expected) {
        QTest::newRow(name) << model << setup << left << right << packets << QString::fromLatin1(refreshes) << probe
                            << expected.text;
    };
    // Shortens the many Vella rows.
    const int V = Vella;

    // Page 0, colour
    row("0 left manual wb: wbred", V, SET(c.page = Page::BalanceMenu), 1, 0,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 03 FF"}, "1t", FIELD(c.redgain), 131);
    // Three detents reach the operation as one call with 3, giving 133, not as three calls.
    row("0 left three detents: one wbred(3)", V, SET(c.page = Page::BalanceMenu), 3, 0,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 05 FF"}, "1t", FIELD(c.redgain), 133);
    // Negative counts go the other way: 130 - 3 = 127.
    row("0 left minus three detents: one wbred(-3)", V, SET(c.page = Page::BalanceMenu), -3, 0,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 07 0F FF"}, "1t", FIELD(c.redgain), 127);
    // The wbleftsat flag moves the left knob to saturation, which goes from 7 to 8.
    row("0 left wbleftsat: saturation", V, SET(c.page = Page::BalanceMenu; c.wbleftsat = true), 1, 0,
        {"81 01 04 49 00 00 00 08 FF"}, "1t", FIELD(c.saturation), 8);
    // wbmode 2 chooses saturation even though wbleftsat is still false here.
    row("0 left auto wb: saturation whatever wbleftsat", V, SET(c.page = Page::BalanceMenu; c.wbmode = 2), 1, 0,
        {"81 01 04 49 00 00 00 08 FF"}, "1t", FIELD(c.saturation), 8);
    // The right knob mirrors the left one: bluegain goes from 150 to 151.
    row("0 right manual wb: wbblue", V, SET(c.page = Page::BalanceMenu), 0, 1,
        {"81 01 04 35 05 FF", "81 01 04 44 00 00 09 07 FF"}, "1t", FIELD(c.bluegain), 151);
    row("0 right wbrighthue: hue", V, SET(c.page = Page::BalanceMenu; c.wbrighthue = true), 0, 1,
        {"81 01 04 4F 00 00 00 08 FF"}, "1t", FIELD(c.hue), 8);
    // wbmode 3 forces hue, and a -1 detent takes it from 7 to 6.
    row("0 right ATW: hue whatever wbrighthue", V, SET(c.page = Page::BalanceMenu; c.wbmode = 3), 0, -1,
        {"81 01 04 4F 00 00 00 06 FF"}, "1t", FIELD(c.hue), 6);
    // When both knobs move in one tick, all of the left knob's packets and its refresh come before
    // the right knob's.
    row("0 both knobs, left first", V, SET(c.page = Page::BalanceMenu), 1, 1,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 03 FF", "81 01 04 35 05 FF", "81 01 04 44 00 00 09 07 FF"}, "1t 1t",
        FIELDS(kv("redgain", c.redgain), kv("bluegain", c.bluegain)), "redgain=131 bluegain=151");

    // Page 3, adjust
    row("3 left: sharpness", V, SET(c.page = Page::AdjustMenu), 1, 0, {"81 01 04 42 00 00 00 01 FF"}, "2t",
        FIELD(c.sharpness), 1);
    // With detailleftgamma set, a +1 detent takes gamma from 3 down to 2, so gamma runs opposite
    // to the detent sign. The refresh log also differs: "2t 3f 3t".
    row("3 left detailleftgamma: gamma", V, SET(c.page = Page::AdjustMenu; c.detailleftgamma = true; c.gamma = 3), 1, 0,
        {"81 01 04 5B 02 FF"}, "2t 3f 3t", FIELD(c.gamma), 2);
    row("3 right: noise reduction", V, SET(c.page = Page::AdjustMenu), 0, 1, {"81 01 04 53 01 FF"}, "2t",
        FIELD(c.noisereduction), 1);

    // Page 7, exposure
    row("7 left manual: shutter", V, SET(c.page = Page::Exposure), 1, 0, {"81 01 04 4A 00 00 00 07 FF"}, "3t",
        FIELD(c.shutter), 7);
    // exposuremode true switches the left knob from shutter to brightness.
    row("7 left automatic: brightness", V, SET(c.page = Page::Exposure; c.exposuremode = true), 1, 0,
        {"81 01 04 4E 00 00 00 01 FF"}, "3t", FIELD(c.brightness), 1);
    row("7 left expoleftgamma: gamma", V, SET(c.page = Page::Exposure; c.expoleftgamma = true), -1, 0,
        {"81 01 04 5B 01 FF"}, "2t 3f 3t", FIELD(c.gamma), 1);
    // expoleftgamma outranks the exposure mode: gamma is reached in automatic mode as well.
    row("7 left expoleftgamma automatic: gamma", V,
        SET(c.page = Page::Exposure; c.expoleftgamma = true; c.exposuremode = true), -1, 0, {"81 01 04 5B 01 FF"},
        "2t 3f 3t", FIELD(c.gamma), 1);
    // Manual exposure: gain goes from 4 to 5.
    row("7 right manual: gain", V, SET(c.page = Page::Exposure), 0, 1, {"81 01 04 4C 00 00 00 05 FF"}, "3t",
        FIELD(c.gain), 5);
    // In automatic mode without exporightalt, the right knob is consumed with no packet, no
    // refresh and gain left at 4.
    row("7 right automatic without alt: nothing", V, SET(c.page = Page::Exposure; c.exposuremode = true), 0, 1, {}, "",
        FIELD(c.gain), 4);
    // Which operation the alternative right frame reaches depends on the model. Heron gets iris, 9
    // → 10.
    row("7 right alt Heron: iris", Heron, SET(c.page = Page::Exposure; c.exporightalt = true), 0, 1,
        {"81 01 04 4B 00 00 00 0A FF"}, "3t", FIELD(c.iris), 10);
    row("7 right alt Finch: pedestal", Finch, SET(c.page = Page::Exposure; c.exporightalt = true), 0, 1,
        {"81 01 04 1E 00 00 00 00 00 01 FF"}, "1t 3f 3t", FIELD(c.pedestal), 1);
    row("7 right alt Kite: pedestal", Kite, SET(c.page = Page::Exposure; c.exporightalt = true), 0, 1,
        {"81 01 04 1E 00 00 00 00 00 01 FF"}, "1t 3f 3t", FIELD(c.pedestal), 1);
    // Generic follows its frame label: iris moves while pedestal stays at 0.
    row("7 right alt Generic: iris, as its frame is labelled", Generic,
        SET(c.page = Page::Exposure; c.exporightalt = true), 0, 1, {"81 01 04 4B 00 00 00 0A FF"}, "3t",
        FIELDS(kv("iris", c.iris), kv("pedestal", c.pedestal)), "iris=10 pedestal=0");
    row("7 right alt Finch automatic: pedestal", Finch,
        SET(c.page = Page::Exposure; c.exporightalt = true; c.exposuremode = true), 0, 1,
        {"81 01 04 1E 00 00 00 00 00 01 FF"}, "1t 3f 3t", FIELD(c.pedestal), 1);
    // Heron's iris refuses in automatic mode, while Finch's pedestal in the row above still works.
    row("7 right alt Heron automatic: iris refuses", Heron,
        SET(c.page = Page::Exposure; c.exporightalt = true; c.exposuremode = true), 0, 1, {}, "", FIELD(c.iris), 9);

    // Page 11, lens
    row("11 left: focus", V, SET(c.page = Page::ZFPTPage), 1, 0, {"81 01 04 38 03 FF", "81 01 04 48 02 01 06 06 FF"},
        "", FIELD(c.focuspos), 8550);
    // Autofocus blocks focus on Vella, so focuspos stays at 8000.
    row("11 left autofocus on Vella: nothing", V, SET(c.page = Page::ZFPTPage; c.autofocus = true), 1, 0, {}, "",
        FIELD(c.focuspos), 8000);
    // On Heron, autofocus hands the left knob to tilt, and two detents give a tiltmove of 2.
    row("11 left autofocus on Heron: tilt", Heron, SET(c.page = Page::ZFPTPage; c.autofocus = true), 2, 0,
        {"81 01 06 01 0C 01 03 01 FF"}, "", FIELD(c.tiltmove), 2);
    row("11 left lenslefttilt on Heron: tilt", Heron, SET(c.page = Page::ZFPTPage; c.lenslefttilt = true), 1, 0,
        {kStop}, "", FIELD(c.tiltmove), 1);
    row("11 left lenslefttilt on Vella: nothing", V, SET(c.page = Page::ZFPTPage; c.lenslefttilt = true), 2, 0, {}, "",
        FIELD(c.tiltmove), 0);
    // Kite reaches neither focus here nor zoom in the rows below.
    row("11 left on Kite: nothing", Kite, SET(c.page = Page::ZFPTPage), 1, 0, {}, "", FIELD(c.focuspos), 8000);
    // Zoom moves by zoomstep, 0 + 327 = 327. Its packets come in the reverse order of the focus
    // row's.
    row("11 right: zoom", V, SET(c.page = Page::ZFPTPage), 0, 1, {"81 01 04 47 00 01 04 07 FF", "81 01 04 38 03 FF"},
        "", FIELD(c.zoompos), 327);
    row("11 right on Kite: nothing", Kite, SET(c.page = Page::ZFPTPage), 0, 1, {}, "", FIELD(c.zoompos), 0);
    row("11 right lensrightpan on Kite: nothing", Kite, SET(c.page = Page::ZFPTPage; c.lensrightpan = true), 0, 2, {},
        "", FIELD(c.panmove), 0);
    // Pan and tilt on the lens page are reached only on Heron. Vella and Kite consume the movement
    // with no effect.
    row("11 right lensrightpan on Heron: pan", Heron, SET(c.page = Page::ZFPTPage; c.lensrightpan = true), 0, 2,
        {"81 01 06 01 01 0C 02 03 FF"}, "", FIELD(c.panmove), 2);
    row("11 right lensrightpan on Vella: nothing", V, SET(c.page = Page::ZFPTPage; c.lensrightpan = true), 0, 2, {}, "",
        FIELD(c.panmove), 0);

    // Page 15, favourites (default bindings shutter, gain, wbred, wbblue)
    row("15 left: favourite 1 shutter", V, SET(c.page = Page::Favorites), 1, 0, {"81 01 04 4A 00 00 00 07 FF"}, "3t 8f",
        FIELD(c.shutter), 7);
    // leftfav3 and rightfav4 swap in favourites 3 and 4.
    row("15 left leftfav3: favourite 3 wbred", V, SET(c.page = Page::Favorites; c.leftfav3 = true), 1, 0,
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 03 FF"}, "1t 8f", FIELD(c.redgain), 131);
    row("15 right: favourite 2 gain", V, SET(c.page = Page::Favorites), 0, 1, {"81 01 04 4C 00 00 00 05 FF"}, "3t 8f",
        FIELD(c.gain), 5);
    row("15 right rightfav4: favourite 4 wbblue", V, SET(c.page = Page::Favorites; c.rightfav4 = true), 0, 1,
        {"81 01 04 35 05 FF", "81 01 04 44 00 00 09 07 FF"}, "1t 8f", FIELD(c.bluegain), 151);
    // Gain refuses in automatic mode, yet the favourites page still logs its "8f".
    row("15 refused operation still refreshes", V, SET(c.page = Page::Favorites; c.exposuremode = true), 0, 1, {}, "8f",
        FIELD(c.gain), 4);

    // Page 20, VISCA id
    row("20 left: viscaid", V, SET(c.page = Page::ViscaMenu), 2, 0, {}, "14t", FIELD(k.viscaidnum()), 3);
    row("20 right: nothing", V, SET(c.page = Page::ViscaMenu), 0, 2, {}, "", FIELD(k.viscaidnum()), 1);

    // Page 22, step page
    row("22 left: focus step", V, SET(c.page = Page::BLANK2), 1, 0, {}, "15f", FIELD(c.focusstep), 570);
    // steplefttilt redirects the left knob to tiltspeed, 12 → 13, and focusstep stays at 550.
    row("22 left steplefttilt: tilt speed", V, SET(c.page = Page::BLANK2; c.steplefttilt = true), 1, 0, {}, "15f",
        FIELDS(kv("tiltspeed", c.tiltspeed), kv("focusstep", c.focusstep)), "tiltspeed=13 focusstep=550");
    // Each detent changes zoomstep by 12: 327 → 339.
    row("22 right: zoom step", V, SET(c.page = Page::BLANK2), 0, 1, {}, "15f", FIELD(c.zoomstep), 339);
    row("22 right steprightpan: pan speed", V, SET(c.page = Page::BLANK2; c.steprightpan = true), 0, 1, {}, "15f",
        FIELDS(kv("panspeed", c.panspeed), kv("zoomstep", c.zoomstep)), "panspeed=13 zoomstep=327");

    // Pages 24 to 28, axis set-up pages
    row("24 left: zoom", V, SET(c.page = Page::ZoomSet), 1, 0, {"81 01 04 47 00 01 04 07 FF", "81 01 04 38 03 FF"}, "",
        FIELD(c.zoompos), 327);
    // On the axis set-up pages the right knob keeps its own target. steprightpan does not redirect
    // it to pan speed the way it does on page 22.
    row("24 right: zoom step", V, SET(c.page = Page::ZoomSet; c.steprightpan = true), 0, 1, {}, "15f",
        FIELD(c.zoomstep), 339);
    // A -1 detent on focus: 8000 - 550 = 7450.
    row("25 left: focus", V, SET(c.page = Page::FocusSet), -1, 0, {"81 01 04 38 03 FF", "81 01 04 48 01 0D 01 0A FF"},
        "", FIELD(c.focuspos), 7450);
    // steplefttilt likewise leaves FocusSet's right knob on focus step.
    row("25 right: focus step", V, SET(c.page = Page::FocusSet; c.steplefttilt = true), 0, 1, {}, "15f",
        FIELD(c.focusstep), 570);
    row("26 left: pan", Heron, SET(c.page = Page::PanSet), 2, 0, {"81 01 06 01 01 0C 02 03 FF"}, "", FIELD(c.panmove),
        2);
    // A -1 detent lowers panspeed from 12 to 11.
    row("26 right: pan speed", V, SET(c.page = Page::PanSet), 0, -1, {}, "15f", FIELD(c.panspeed), 11);
    row("27 left: tilt", Heron, SET(c.page = Page::TiltSet), -2, 0, {"81 01 06 01 0C 01 03 02 FF"}, "",
        FIELD(c.tiltmove), -2);
    row("27 right: tilt speed", V, SET(c.page = Page::TiltSet), 0, 1, {}, "15f", FIELD(c.tiltspeed), 13);
    // DigiZoomSet's left knob is consumed with no effect, and dzoom stays at 1.
    row("28 left: nothing", V, SET(c.page = Page::DigiZoomSet), 1, 0, {}, "", FIELD(c.dzoom), 1);
    row("28 right: digital zoom", V, SET(c.page = Page::DigiZoomSet), 0, 1, {"81 01 04 06 20 FF"}, "", FIELD(c.dzoom),
        2);

    // Pages without an entry
    row("6 both: nothing", V, SET(c.page = Page::AdvancedMenuTop), 3, 3, {}, "", FIELD(c.redgain), 130);
    row("16 both: nothing", V, SET(c.page = Page::FavList), 1, -1, {}, "", FIELD(c.shutter), 6);
}

// Runs one tick from zeroed counters. The last two checks show the consumed counts are recorded in
// prev1 and prev2 whatever the page did with them.
void TestDispatch::reach() {
    QFETCH(int, model);
    QFETCH(Setup, setup);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QStringList, packets);
    QFETCH(QString, refreshes);
    QFETCH(Probe, probe);
    QFETCH(QString, expected);

    DispatchRig d;
    d.cam().model = model;
    setup(d.cam());
    cur1 = left;
    cur2 = right;
    d.dispatch.updateval();

    QCOMPARE(written(d.rig), packets);
    QCOMPARE(refreshLog(d.rig.screen), refreshes);
    QCOMPARE(probe(d.cam(), d.rig.commands), expected);
    QCOMPARE(d.dispatch.prev1, left);
    QCOMPARE(d.dispatch.prev2, right);
}

// Page 10: the left knob edits the label copy, the right knob the id copy,
// and the set-up page's fields show the edited values; nothing is sent.
void TestDispatch::setupPageKnobs_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<QStringList>("labels");  // label field texts shown
    QTest::addColumn<QList<int>>("ids");      // id field values shown
    QTest::addColumn<QString>("edits");       // the record's edit copies afterwards
    // Label copy: 5 + 2 = 7, shown as "7". The id field is not touched.
    QTest::newRow("page 10 left: label") << int(Page::CamerID) << 2 << 0 << QStringList{"7"} << QList<int>{}
                                         << "editlabelnum=7 editid=3";
    // Id copy: 3 - 1 = 2, and the label field is not touched.
    QTest::newRow("page 10 right: idchange")
        << int(Page::CamerID) << 0 << -1 << QStringList{} << QList<int>{2} << "editlabelnum=5 editid=2";
    // Both copies in one tick: label 5 - 3 = 2, id 3 + 4 = 7.
    QTest::newRow("page 10 both, left first")
        << int(Page::CamerID) << -3 << 4 << QStringList{"2"} << QList<int>{7} << "editlabelnum=2 editid=7";
    // Below zero the label shows as a letter: 5 - 7 = -2 is displayed as "A".
    QTest::newRow("page 10 left into the letters")
        << int(Page::CamerID) << -7 << 0 << QStringList{"A"} << QList<int>{} << "editlabelnum=-2 editid=3";
    // On page 0 the right knob goes to hue, so both edit copies stay at 5 and 3.
    QTest::newRow("page 0 does not reach them")
        << int(Page::BalanceMenu) << 0 << 1 << QStringList{} << QList<int>{} << "editlabelnum=5 editid=3";
}

void TestDispatch::setupPageKnobs() {
    QFETCH(int, page);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, ids);
    QFETCH(QString, edits);
    DispatchRig d;
    d.cam().page = page;
    d.cam().wbmode = 2;  // page 0 right knob: hue
    // Known starting values let each row's expected edits be worked out as start plus count.
    d.cam().editlabelnum = 5;
    d.cam().editid = 3;
    cur1 = left;
    cur2 = right;
    d.dispatch.updateval();
    QCOMPARE(d.rig.screen.labelEdits, labels);
    // idEdits is converted to a QList so it can be compared with the row's column type.
    QCOMPARE(QList<int>(d.rig.screen.idEdits.begin(), d.rig.screen.idEdits.end()), ids);
    QCOMPARE(kv("editlabelnum", d.cam().editlabelnum) + " " + kv("editid", d.cam().editid), edits);
    // Only page 10 must send nothing; the page-0 row sends its hue packet.
    if (page == Page::CamerID) QCOMPARE(written(d.rig), QStringList());
}

// -------------------------------------------------- discarded movement

void TestDispatch::discarded_data() {
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("help mode") << true << false;
    QTest::newRow("checkencoder") << false << true;
    QTest::newRow("both") << true << true;
}

// While help mode or the encoder dialog is active, each tick still moves prev1 and prev2 up to the
// counters, so the movement is used up rather than stored.
void TestDispatch::discarded() {
    QFETCH(bool, help);
    QFETCH(bool, dialog);
    DispatchRig d;
    d.cam().page = Page::BalanceMenu;
    infoflag = help;
    checkencoder = dialog;
    cur1 = 3;
    cur2 = -2;
    d.dispatch.updateval();
    QCOMPARE(d.dispatch.prev1, 3);
    QCOMPARE(d.dispatch.prev2, -2);
    cur1 = 5;
    d.dispatch.updateval();
    QCOMPARE(d.dispatch.prev1, 5);
    // Leaving help mode or closing the dialog applies none of it.
    infoflag = false;
    checkencoder = false;
    // This tick sees no new movement once the flags are cleared. It therefore applies nothing:
    // redgain stays at 130 and hue at 7.
    d.dispatch.updateval();
    QCOMPARE(written(d.rig), QStringList());
    QVERIFY(d.rig.screen.refreshes.empty());
    QCOMPARE(d.cam().redgain, 130);
    QCOMPARE(d.cam().hue, 7);
}

// Two detents counted on a page with no entry must not be replayed after switching to page 0. Only
// the one later detent (3 - 2) lifts redgain to 131.
void TestDispatch::pageWithoutEntryConsumes() {
    DispatchRig d;
    d.cam().page = Page::AdvancedMenuTop;
    cur1 = 2;
    cur2 = 1;
    d.dispatch.updateval();
    d.cam().page = Page::BalanceMenu;
    d.dispatch.updateval();
    QCOMPARE(written(d.rig), QStringList());
    QCOMPARE(d.cam().redgain, 130);
    QCOMPARE(d.dispatch.prev1, 2);
    QCOMPARE(d.dispatch.prev2, 1);
    // New movement on page 0 is dispatched from there on.
    cur1 = 3;
    d.dispatch.updateval();
    QCOMPARE(d.cam().redgain, 131);
}

// Each tick hands the movement since the previous tick to the operation
// once, however many detents it holds.
void TestDispatch::oneCallPerKnobPerTick_data() {
    QTest::addColumn<QList<int>>("counts");  // cur1 at each tick
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<int>("calls");
    // The second tick hands over 3 - 1 = 2 detents at once, so sharpness goes from 1 to 3 in a
    // single packet.
    QTest::newRow("1 then 3") << QList<int>{1, 3}
                              << QStringList{"81 01 04 42 00 00 00 01 FF", "81 01 04 42 00 00 00 03 FF"} << 2;
    QTest::newRow("3 at once") << QList<int>{3} << QStringList{"81 01 04 42 00 00 00 03 FF"} << 1;
    // Repeated equal counts give a delta of zero and no call.
    QTest::newRow("no change, no call") << QList<int>{2, 2, 2} << QStringList{"81 01 04 42 00 00 00 02 FF"} << 1;
    // From 4 back to 1 is one call with -3, bringing sharpness back to 1.
    QTest::newRow("back and forth") << QList<int>{4, 1}
                                    << QStringList{"81 01 04 42 00 00 00 04 FF", "81 01 04 42 00 00 00 01 FF"} << 2;
}

void TestDispatch::oneCallPerKnobPerTick() {
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, packets);
    QFETCH(int, calls);
    DispatchRig d;
    d.cam().page = Page::AdjustMenu;  // left knob: sharpness
    for (int c : counts) {
        cur1 = c;
        d.dispatch.updateval();
    }
    QCOMPARE(written(d.rig), packets);
    // Each sharpness call logs exactly one refresh, so the refresh count equals the number of
    // calls.
    QCOMPARE(int(d.rig.screen.refreshes.size()), calls);
}

// prev1 comes from the snapshot: a detent counted while the operation runs
// is handed over on the next tick, not lost.
void TestDispatch::detentDuringOperationWaits() {
    DispatchRig d;
    d.cam().page = Page::CamerID;
    d.cam().editlabelnum = 0;
    bool first = true;
    // The screen hook runs while the operation is in progress. The first flag makes it add only
    // one count, so the second tick sees no further change.
    d.rig.screen.during = [&first] {
        if (first) cur1 += 1;  // the decoder counts one more meanwhile
        first = false;
    };
    cur1 = 2;
    d.dispatch.updateval();
    QCOMPARE(d.rig.screen.labelEdits, QStringList{"2"});  // label(2)
    QCOMPARE(d.dispatch.prev1, 2);
    d.dispatch.updateval();
    QCOMPARE(d.rig.screen.labelEdits, (QStringList{"2", "3"}));  // then label(1)
    QCOMPARE(d.dispatch.prev1, 3);
}

// Binding favourite 1 to Pan sends the left knob's two detents to pan on Heron. Only the page's
// "8f" is logged, with no operation refresh before it.
void TestDispatch::boundFavourite() {
    DispatchRig d;
    d.cam().page = Page::Favorites;
    d.cam().model = Heron;
    d.favourites.bind(1, FavCode::Pan);  // on the left knob
    cur1 = 2;
    d.dispatch.updateval();
    QCOMPARE(written(d.rig), QStringList{"81 01 06 01 01 0C 02 03 FF"});
    QCOMPARE(refreshLog(d.rig.screen), QStringLiteral("8f"));
}

// ----------------------------------------------------------- exposure frames

void TestDispatch::exparrows_data() {
    // A row sets the model and flags, calls exparrows with a frame given as right and lower, then
    // checks the frame flags, backlight, packets and refreshes.
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("leftgamma");  // before
    QTest::addColumn<bool>("rightalt");   // before
    QTest::addColumn<bool>("right");
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("leftgammaAfter");
    QTest::addColumn<bool>("rightaltAfter");
    QTest::addColumn<bool>("backlightAfter");
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<QString>("refreshes");

    const QStringList none;
    // The upper-left frame clears expoleftgamma and the lower-left frame sets it. Each logs one
    // "3f".
    QTest::newRow("upper left: shutter") << 0 << false << false << true << false << false << false << false << false
                                         << false << none << "3f";
    QTest::newRow("lower left: gamma") << 0 << false << false << false << false << false << true << true << false
                                       << false << none << "3f";
    QTest::newRow("upper right manual: gain")
        << 0 << false << false << false << true << true << false << false << false << false << none << "3f";
    // The lower-right frame sets exporightalt whatever the model.
    QTest::newRow("lower right Vella: iris")
        << 0 << false << false << false << false << true << true << false << true << false << none << "3f";
    QTest::newRow("lower right Kite: pedestal")
        << 1 << false << false << false << false << true << true << false << true << false << none << "3f";
    QTest::newRow("lower right Generic") << 4 << false << false << false << false << true << true << false << true
                                         << false << none << "3f";
    QTest::newRow("upper left automatic")
        << 0 << true << false << true << false << false << false << false << false << false << none << "3f";
    // Only the upper-right frame in automatic mode turns backlight on. It sends a packet, keeps
    // exporightalt at true and logs two refreshes.
    QTest::newRow("upper right automatic: back light on")
        << 0 << true << false << false << false << true << false << false << true << true
        << QStringList{"81 01 04 33 02 FF"} << "3f 3f";
    QTest::newRow("lower right automatic: no back light")
        << 0 << true << false << false << false << true << true << false << true << false << none << "3f";
    // In help mode the flags stay as they were, and nothing is sent or refreshed.
    QTest::newRow("help mode: nothing") << 0 << false << true << true << true << false << false << true << true << false
                                        << none << "";
    QTest::newRow("help mode automatic upper right: nothing")
        << 0 << true << true << false << false << true << false << false << false << false << none << "";
}

void TestDispatch::exparrows() {
    QFETCH(int, model);
    QFETCH(bool, automatic);
    QFETCH(bool, help);
    QFETCH(bool, leftgamma);
    QFETCH(bool, rightalt);
    QFETCH(bool, right);
    QFETCH(bool, lower);
    QFETCH(bool, leftgammaAfter);
    QFETCH(bool, rightaltAfter);
    QFETCH(bool, backlightAfter);
    QFETCH(QStringList, packets);
    QFETCH(QString, refreshes);

    DispatchRig d;
    Camera& c = d.cam();
    c.page = Page::Exposure;
    c.model = model;
    c.exposuremode = automatic;
    c.expoleftgamma = leftgamma;
    c.exporightalt = rightalt;
    infoflag = help;
    // The frame is chosen directly through exparrows rather than by knob movement, so cur1 and
    // cur2 play no part here.
    d.dispatch.exparrows(right, lower);
    infoflag = false;

    QCOMPARE(c.expoleftgamma, leftgammaAfter);
    QCOMPARE(c.exporightalt, rightaltAfter);
    QCOMPARE(c.backlight, backlightAfter);
    QCOMPARE(written(d.rig), packets);
    QCOMPARE(refreshLog(d.rig.screen), refreshes);
}

// Runs the tests under a core application, with no GUI.
QTEST_GUILESS_MAIN(TestDispatch)
#include "test_dispatch.moc"
