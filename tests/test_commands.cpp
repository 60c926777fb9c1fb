// Camera operations of the picture, lens, service and full-state push
// groups: exact bytes on the line, record changes and refresh calls.
#include <QStringList>
#include <QtTest>
#include <cstdlib>
#include <functional>

#include "camera/panelflags.h"
#include "support/panelfixture.h"
#include "support/rows.h"
#include "visca/commands.h"

using namespace kdx;
using namespace kdx::test;

using Action = std::function<void(Commands&)>;
// Registers the std::function type with Qt's metatype system so it can be a QTest column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(Action)

namespace {

// "out:N" for each outputdisplay (format shows its text before it refreshes),
// then the refreshes as "1t 3f", then "focus:N" / "zoom:N" for the lens fields.
QString screenLog(const RecordingScreen& s) {
    // For example, one format display of code 20 followed by a refresh of page 6 with false gives
    // "out:20 6f".
    QStringList parts;
    for (int code : s.displayed) parts << QStringLiteral("out:%1").arg(code);
    for (const auto& r : s.refreshes) parts << QString::number(r.first) + (r.second ? "t" : "f");
    // A negative focusShown or zoomShown means the lens field was never shown, so rows that leave
    // the lens alone log nothing for it.
    if (s.focusShown >= 0) parts << QStringLiteral("focus:%1").arg(s.focusShown);
    if (s.zoomShown >= 0) parts << QStringLiteral("zoom:%1").arg(s.zoomShown);
    return parts.join(' ');
}

// Leaves the camera as constructed; rows using it rely on the construction values baked into their
// expectations, such as red gain 130, blue gain 150 and focus 8000.
Setup none() {
    return [](Camera&) {};
}

// clang-format off
#define DO(body) Action([](Commands& k) { (void)k; body; })
// clang-format on

void row(const char* name, int model, Setup setup, Action act, QStringList packets, const char* screen, Probe probe,
         Expect expected) {
    // The values are streamed in the order columns() declares them, because QTest binds row values
    // by position; Expect supplies its text form for the expected column.
    QTest::newRow(name) << model << setup << act << packets << QString::fromLatin1(screen) << probe << expected.text;
}

// Every *_data function that uses row() must call this first so the seven columns exist in the
// same order.
void columns() {
    QTest::addColumn<int>("model");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Action>("act");
    QTest::addColumn<QStringList>("packets");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QString>("expected");
}

// The 22 packets of a push of a construction-valued Vella record (manual
// exposure and white balance, manual focus, no flips, no infrared).
QStringList fullPush() {
    // Multi-byte values are sent one nibble per byte: red gain 130 is 0x82, giving 08 02; blue
    // gain 150 is 0x96, giving 09 06; focus 8000 is 0x1F40, giving 01 0F 04 00.
    return {
        "81 01 04 24 72 00 01 FF",           // format 1
        "81 01 04 5B 00 FF",                 // gamma
        "81 01 04 1E 00 00 00 00 00 00 FF",  // pedestal
        "81 01 04 39 03 FF",                 // manual exposure
        "81 01 04 4A 00 00 00 06 FF",        // shutter
        "81 01 04 4E 00 00 00 00 FF",        // brightness
        "81 01 04 4C 00 00 00 04 FF",        // gain
        "81 01 04 4B 00 00 00 09 FF",        // iris
        "81 01 04 35 05 FF",                 // manual white balance
        "81 01 04 43 00 00 08 02 FF",        // red gain 130
        "81 01 04 44 00 00 09 06 FF",        // blue gain 150
        "81 01 04 49 00 00 00 07 FF",        // saturation
        "81 01 04 4F 00 00 00 07 FF",        // hue
        "81 01 04 42 00 00 00 00 FF",        // sharpness
        "81 01 04 53 00 FF",                 // noise reduction
        "81 01 04 47 00 00 00 00 FF",        // zoom
        "81 01 04 38 03 FF",                 // manual focus
        "81 01 04 48 01 0F 04 00 FF",        // focus 8000
        "81 01 04 66 03 FF",                 // flip off
        "81 01 04 61 03 FF",                 // mirror off
        "81 01 04 51 03 FF",                 // auto IR-cut off
        "81 01 04 01 03 FF",                 // infrared off
    };
}

// fullPush with packets [from, from + count) replaced.
QStringList pushWith(int from, int count, const QStringList& replacement) {
    // Removes count packets at from, then inserts the replacement at the same place, which may be
    // shorter or longer. For example, pushWith(20, 2, {one packet}) swaps the last two packets for
    // one and leaves 21.
    QStringList p = fullPush();
    for (int i = 0; i < count; ++i) p.removeAt(from);
    for (int i = 0; i < replacement.size(); ++i) p.insert(from + i, replacement[i]);
    return p;
}

}  // namespace

// The picture, lens, service and push tests all feed runRow from tables of rows; the shutter and
// gamma tests check only the text helpers.
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    // Resets the panel globals, such as infoflag, before and after each test function, so a
    // help-mode row cannot leak into the next.
    void init() { resetPanelGlobals(); }
    void cleanup() { resetPanelGlobals(); }

    void picture_data();
    // The four table-driven slots share runRow; only their _data tables differ.
    void picture() { runRow(); }
    void lens_data();
    void lens() { runRow(); }
    void service_data();
    void service() { runRow(); }
    void push_data();
    void push() { runRow(); }

    void shutterText_data();
    void shutterText();
    void gammaText_data();
    void gammaText();

private:
    void runRow();
};

// Builds a fresh RecordingRig for each row, so every row starts from the constructed camera and an
// empty packet and screen log.
void TestCommands::runRow() {
    QFETCH(int, model);
    QFETCH(Setup, setup);
    QFETCH(Action, act);
    QFETCH(QStringList, packets);
    QFETCH(QString, screen);
    QFETCH(Probe, probe);
    QFETCH(QString, expected);

    // Resets the globals again right before the rig is built and setup runs, so only what this
    // row's setup sets is in effect.
    resetPanelGlobals();
    RecordingRig rig;
    // The model is set before setup, so setup can overwrite any field the model affects.
    rig.cam().model = model;
    setup(rig.cam());
    act(rig.commands);
    // Help mode is cleared once the action is done, so a row that set infoflag does not carry it
    // into the checks.
    infoflag = false;

    // Compares every packet written, in order, as hex text; an extra or a missing packet fails
    // here.
    QCOMPARE(written(rig), packets);
    QCOMPARE(screenLog(rig.screen), screen);
    // The probe reads a record field or a Commands counter and returns its text, which must equal
    // the row's expected value.
    QCOMPARE(probe(rig.cam(), rig.commands), expected);
}

// ------------------------------------------------------------------ picture

void TestCommands::picture_data() {
    columns();
    // Construction values seen by these rows include wbmode 1, manual exposure, shutter 6, gain 4,
    // iris 9 and brightness 0.
    const int V = Vella;
    // White balance modes
    row("wbmode 1 sends manual and both gains", V, SET(c.wbmode = 2), DO(k.wbmode(1)),
        {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 02 FF", "81 01 04 44 00 00 09 06 FF"}, "1t 1f", FIELD(c.wbmode), 1);
    row("wbmode 2 auto", V, none(), DO(k.wbmode(2)), {"81 01 04 35 00 FF"}, "1f", FIELD(c.wbmode), 2);
    row("wbmode 3 ATW", V, none(), DO(k.wbmode(3)), {"81 01 04 35 04 FF"}, "1f", FIELD(c.wbmode), 3);
    row("wbmode 4 one-push and trigger", V, none(), DO(k.wbmode(4)), {"81 01 04 35 03 FF", "81 01 04 10 05 FF"}, "1f",
        FIELD(c.wbmode), 4);
    // Code 5 only re-triggers: from auto mode 2 it refreshes without sending, and from one-push
    // mode 4 it sends the trigger again.
    row("wbmode 5 with wbmode 2 only refreshes", V, SET(c.wbmode = 2), DO(k.wbmode(5)), {}, "1f", FIELD(c.wbmode), 2);
    row("wbmode 5 with wbmode 4 re-triggers", V, SET(c.wbmode = 4), DO(k.wbmode(5)), {"81 01 04 10 05 FF"}, "1f",
        FIELD(c.wbmode), 4);
    row("wbmode 6 indoor", V, none(), DO(k.wbmode(6)), {"81 01 04 35 01 FF"}, "1f", FIELD(c.wbmode), 6);
    row("wbmode 7 outdoor", V, none(), DO(k.wbmode(7)), {"81 01 04 35 02 FF"}, "1f", FIELD(c.wbmode), 7);
    // Code 9 has no mode, so nothing is sent and mode 3 stays, but page 1 is still refreshed.
    row("wbmode 9 sends nothing, keeps mode", V, SET(c.wbmode = 3), DO(k.wbmode(9)), {}, "1f", FIELD(c.wbmode), 3);
    // With infoflag set, the call sends nothing and refreshes nothing.
    row("wbmode in help mode does nothing", V, SET(c.wbmode = 2; infoflag = true), DO(k.wbmode(1)), {}, "",
        FIELD(c.wbmode), 2);
    row("trig is one-push", V, none(), DO(k.trig()), {"81 01 04 35 03 FF", "81 01 04 10 05 FF"}, "1f", FIELD(c.wbmode),
        4);
    // The probe reads 1, the construction mode, so trig changed nothing.
    row("trig in help mode does nothing", V, SET(infoflag = true), DO(k.trig()), {}, "", FIELD(c.wbmode), 1);

    // Red and blue gain
    row("wbred +1 from 130", V, none(), DO(k.wbred(1)), {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 03 FF"}, "1t",
        FIELD(c.redgain), 131);
    row("wbred +1 from 130 on Kite", Kite, none(), DO(k.wbred(1)), {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 03 FF"},
        "1t", FIELD(c.redgain), 131);
    // Gains change only in manual mode 1; in modes 2 and 3 nothing is sent or refreshed.
    row("wbred with wbmode 2 does nothing", V, SET(c.wbmode = 2), DO(k.wbred(1)), {}, "", FIELD(c.redgain), 130);
    // A zero delta still sends both packets with the unchanged value.
    row("wbred 0 still sends", V, none(), DO(k.wbred(0)), {"81 01 04 35 05 FF", "81 01 04 43 00 00 08 02 FF"}, "1t",
        FIELD(c.redgain), 130);
    // The gain is held to 0..255: 130 - 300 stops at 0, and 130 + 200 stops at 255, sent as 0F 0F.
    row("wbred -300 stops at 0", V, none(), DO(k.wbred(-300)), {"81 01 04 35 05 FF", "81 01 04 43 00 00 00 00 FF"},
        "1t", FIELD(c.redgain), 0);
    row("wbred +200 stops at 255", V, none(), DO(k.wbred(200)), {"81 01 04 35 05 FF", "81 01 04 43 00 00 0F 0F FF"},
        "1t", FIELD(c.redgain), 255);
    // The first byte of every packet is the camera's address, here 0x85.
    row("wbred address of id 5", V, SET(c.address = 0x85), DO(k.wbred(1)),
        {"85 01 04 35 05 FF", "85 01 04 43 00 00 08 03 FF"}, "1t", FIELD(c.redgain), 131);
    row("wbblue +1 from 150", V, none(), DO(k.wbblue(1)), {"81 01 04 35 05 FF", "81 01 04 44 00 00 09 07 FF"}, "1t",
        FIELD(c.bluegain), 151);
    row("wbblue with wbmode 3 does nothing", V, SET(c.wbmode = 3), DO(k.wbblue(1)), {}, "", FIELD(c.bluegain), 150);

    // Colour and detail
    row("saturation +1 from 7", V, none(), DO(k.saturation(1)), {"81 01 04 49 00 00 00 08 FF"}, "1t",
        FIELD(c.saturation), 8);
    // On Generic, saturation tops out at 16, sent as 0x10 split to 01 0.
    row("saturation +20 on Generic stops at 16", Generic, none(), DO(k.saturation(20)), {"81 01 04 49 00 00 00 10 FF"},
        "1t", FIELD(c.saturation), 16);
    // Hue stops at 14 going up (12 + 5) and at 0 going down (3 - 20).
    row("hue +5 from 12 gives 14", V, SET(c.hue = 12), DO(k.hue(5)), {"81 01 04 4F 00 00 00 0E FF"}, "1t", FIELD(c.hue),
        14);
    row("hue -20 from 3 gives 0", V, SET(c.hue = 3), DO(k.hue(-20)), {"81 01 04 4F 00 00 00 00 FF"}, "1t", FIELD(c.hue),
        0);
    // Sharpness and noise reduction refresh page 2.
    row("sharpness +1 from 0", V, none(), DO(k.sharpness(1)), {"81 01 04 42 00 00 00 01 FF"}, "2t", FIELD(c.sharpness),
        1);
    // A stored 50 lies above Vella's range: one step down gives 49 (0x31, sent 03 01), but one
    // step up lands on 20 (0x14, sent 01 04).
    row("sharpness 50 on Vella down gives 49", V, SET(c.sharpness = 50), DO(k.sharpness(-1)),
        {"81 01 04 42 00 00 03 01 FF"}, "2t", FIELD(c.sharpness), 49);
    row("sharpness 50 on Vella up gives 20", V, SET(c.sharpness = 50), DO(k.sharpness(1)),
        {"81 01 04 42 00 00 01 04 FF"}, "2t", FIELD(c.sharpness), 20);
    // Noise reduction is held at 3 going up and 0 going down, and the packet is sent even when the
    // value does not move.
    row("noisereduction +1 from 3 stays 3 and sends", V, SET(c.noisereduction = 3), DO(k.noisereduction(1)),
        {"81 01 04 53 03 FF"}, "2t", FIELD(c.noisereduction), 3);
    row("noisereduction -1 from 0 stays 0", V, none(), DO(k.noisereduction(-1)), {"81 01 04 53 00 FF"}, "2t",
        FIELD(c.noisereduction), 0);
    // Gamma moves against the delta: +1 from 3 gives 2. Each change refreshes pages 2, 3 and 3
    // again.
    row("gamma +1 from 3 gives 2", V, SET(c.gamma = 3), DO(k.gamma(1)), {"81 01 04 5B 02 FF"}, "2t 3f 3t",
        FIELD(c.gamma), 2);
    row("gamma -1 on Wren at 4 stays 4", Wren, SET(c.gamma = 4), DO(k.gamma(-1)), {"81 01 04 5B 04 FF"}, "2t 3f 3t",
        FIELD(c.gamma), 4);
    // A large negative delta raises gamma only to Vella's top of 10, sent as 0A; Wren at 4 stays
    // at 4.
    row("gamma -20 on Vella stops at 10", V, none(), DO(k.gamma(-20)), {"81 01 04 5B 0A FF"}, "2t 3f 3t",
        FIELD(c.gamma), 10);
    row("gamma +1 at 0 stays 0", V, none(), DO(k.gamma(1)), {"81 01 04 5B 00 FF"}, "2t 3f 3t", FIELD(c.gamma), 0);
    // Pedestal is spread over six bytes; 32 is 0x20, giving 02 00 in the last two.
    row("pedestal +1 from 0", Finch, none(), DO(k.pedestal(1)), {"81 01 04 1E 00 00 00 00 00 01 FF"}, "1t 3f 3t",
        FIELD(c.pedestal), 1);
    row("pedestal +40 stops at 32", Finch, none(), DO(k.pedestal(40)), {"81 01 04 1E 00 00 00 00 02 00 FF"}, "1t 3f 3t",
        FIELD(c.pedestal), 32);

    // Exposure mode
    row("to automatic, backlight clear", V, none(), DO(k.exposuremode(true)),
        {"81 01 04 39 00 FF", "81 01 04 3E 02 FF", "81 01 04 33 03 FF"}, "3f", FIELD(c.exposuremode), 1);
    row("to automatic, backlight set", V, SET(c.backlight = true), DO(k.exposuremode(true)),
        {"81 01 04 39 00 FF", "81 01 04 3E 02 FF", "81 01 04 33 02 FF"}, "3f", FIELD(c.exposuremode), 1);
    // From automatic, the same call switches to manual and resends shutter, gain, iris 20 (0x14,
    // sent 01 04) and pedestal 17 (0x11, sent 01 01).
    row("to manual sends the stored values", V,
        SET(c.exposuremode = true; c.shutter = 7; c.gain = 5; c.iris = 20; c.pedestal = 17), DO(k.exposuremode(true)),
        {"81 01 04 39 03 FF", "81 01 04 4A 00 00 00 07 FF", "81 01 04 4C 00 00 00 05 FF", "81 01 04 4B 00 00 01 04 FF",
         "81 01 04 1E 00 00 00 00 01 01 FF"},
        "3f 3t", FIELD(c.exposuremode), 0);
    // A false argument sends the automatic sequence even when the record is already automatic.
    row("exposuremode(false) re-sends automatic", V, SET(c.exposuremode = true), DO(k.exposuremode(false)),
        {"81 01 04 39 00 FF", "81 01 04 3E 02 FF", "81 01 04 33 03 FF"}, "3f", FIELD(c.exposuremode), 1);
    // Backlight toggles each press and refreshes page 3 only as "3f".
    row("backlightfn switches on", V, none(), DO(k.backlightfn()), {"81 01 04 33 02 FF"}, "3f", FIELD(c.backlight), 1);
    row("backlightfn switches off", V, SET(c.backlight = true), DO(k.backlightfn()), {"81 01 04 33 03 FF"}, "3f",
        FIELD(c.backlight), 0);
    row("backlightfn in help mode does nothing", V, SET(infoflag = true), DO(k.backlightfn()), {}, "",
        FIELD(c.backlight), 0);

    // Shutter with the hold at index 6
    const QStringList sh6 = {"81 01 04 4A 00 00 00 06 FF"};
    // Index 6 is a hold point for decreases; sub60 counts the decreases held there.
    row("shutter -1 from 7 gives 6", V, SET(c.shutter = 7), DO(k.shutter(-1)), sh6, "3t", FIELD(c.shutter), 6);
    // Arriving at 6 from 7 counts as a move, not a hold, so sub60 stays 0.
    row("shutter -1 from 7 counts no hold", V, SET(c.shutter = 7), DO(k.shutter(-1)), sh6, "3t", FIELD(k.sub60()), 0);
    QStringList held10;
    for (int i = 0; i < 10; ++i) held10 << sh6;
    // The first call moves 7 to 6, and the next nine are held at 6 with sub60 rising to 9; each
    // still sends index 6 and refreshes page 3.
    row("nine further decreases keep 6", V, SET(c.shutter = 7), DO(for (int i = 0; i < 10; ++i) k.shutter(-1)), held10,
        "3t 3t 3t 3t 3t 3t 3t 3t 3t 3t", FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), "shutter=6 sub60=9");
    // With sub60 at 9, the eleventh call passes below 6 to 5 and resets sub60 to 0.
    row("the tenth held decrease passes to 5", V, SET(c.shutter = 7), DO(for (int i = 0; i < 11; ++i) k.shutter(-1)),
        held10 + QStringList{"81 01 04 4A 00 00 00 05 FF"}, "3t 3t 3t 3t 3t 3t 3t 3t 3t 3t 3t",
        FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), "shutter=5 sub60=0");
    // Starting at 6, all nine calls are held; the tenth then moves by its own -3 to 3.
    row("the tenth pass moves by its own delta", V, SET(c.shutter = 6),
        DO(for (int i = 0; i < 9; ++i) k.shutter(-1); k.shutter(-3)),
        held10.mid(0, 9) + QStringList{"81 01 04 4A 00 00 00 03 FF"}, "3t 3t 3t 3t 3t 3t 3t 3t 3t 3t",
        FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), "shutter=3 sub60=0");
    // The tenth held decrease when the knob turned fast and the record stands
    // well above 6: it still moves by its own delta, never below the lowest index.
    // clang-format off
    const struct { const char* name; int start, d; const char* packet; const char* after; } passes[] = {
        {"the tenth pass from 8 by 3 lands on 3",   8,  -3,  "81 01 04 4A 00 00 00 03 FF", "shutter=3 sub60=0"},
        {"the tenth pass from 9 by 4 lands on 2",   9,  -4,  "81 01 04 4A 00 00 00 02 FF", "shutter=2 sub60=0"},
        {"the tenth pass from 12 by 8 stops at 0",  12, -8,  "81 01 04 4A 00 00 00 00 FF", "shutter=0 sub60=0"},
        {"the tenth pass from 20 by 16 stops at 0", 20, -16, "81 01 04 4A 00 00 00 00 FF", "shutter=0 sub60=0"},
    };
    // clang-format on
    for (const auto& p : passes)
        row(p.name, V, SET(c.shutter = 6), Action([start = p.start, d = p.d](Commands& k) {
                for (int i = 0; i < 9; ++i) k.shutter(-1);  // nine requests held at 6
                // The record is written directly after sub60 has reached 9, so the tenth call
                // starts above 6. Every expected index equals 6 plus the delta, clamped at 0: 6 -
                // 3 = 3, 6 - 4 = 2, and 6 - 8 and 6 - 16 stop at 0.
                k.cam().shutter = start;
                k.shutter(d);
            }),
            held10.mid(0, 9) + QStringList{p.packet}, "3t 3t 3t 3t 3t 3t 3t 3t 3t 3t",
            FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), p.after);
    // A decrease that would cross 6 stops there and counts as the first held request.
    row("shutter -3 from 8 holds at 6 and counts one", V, SET(c.shutter = 8), DO(k.shutter(-3)), sh6, "3t",
        FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), "shutter=6 sub60=1");
    // Increases pass 6 freely and never touch sub60.
    row("shutter +1 from 6 passes freely", V, none(), DO(k.shutter(1)), {"81 01 04 4A 00 00 00 07 FF"}, "3t",
        FIELD(c.shutter), 7);
    row("shutter -1 from 5 gives 4", V, SET(c.shutter = 5), DO(k.shutter(-1)), {"81 01 04 4A 00 00 00 04 FF"}, "3t",
        FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())), "shutter=4 sub60=0");
    row("shutter -10 from 3 stops at 0", V, SET(c.shutter = 3), DO(k.shutter(-10)), {"81 01 04 4A 00 00 00 00 FF"},
        "3t", FIELD(c.shutter), 0);
    // Unlike -3 from 8, a single -7 from 7 goes straight to 0 and counts no hold.
    row("shutter -7 from 7 stops at 0 without a hold", V, SET(c.shutter = 7), DO(k.shutter(-7)),
        {"81 01 04 4A 00 00 00 00 FF"}, "3t", FIELDS(kv("shutter", c.shutter), kv("sub60", k.sub60())),
        "shutter=0 sub60=0");
    // Generic allows index 100, which is 0x64, sent as 06 04.
    row("shutter +100 on Generic", Generic, none(), DO(k.shutter(100)), {"81 01 04 4A 00 00 06 04 FF"}, "3t",
        FIELD(c.shutter), 100);
    // Shutter, gain and iris act only in manual exposure; the probe shows the construction shutter
    // 6.
    row("shutter in automatic exposure does nothing", V, SET(c.exposuremode = true), DO(k.shutter(1)), {}, "",
        FIELD(c.shutter), 6);

    // Brightness, gain and iris
    row("brightness in automatic exposure works", V, SET(c.exposuremode = true; c.brightness = 7), DO(k.brightness(1)),
        {"81 01 04 4E 00 00 00 08 FF"}, "3t", FIELD(c.brightness), 8);
    row("brightness +20 stops at 14", V, none(), DO(k.brightness(20)), {"81 01 04 4E 00 00 00 0E FF"}, "3t",
        FIELD(c.brightness), 14);
    row("gain +1 from 4", V, none(), DO(k.gain(1)), {"81 01 04 4C 00 00 00 05 FF"}, "3t", FIELD(c.gain), 5);
    row("gain in automatic exposure does nothing", V, SET(c.exposuremode = true), DO(k.gain(1)), {}, "", FIELD(c.gain),
        4);
    row("iris -1 from 9", V, none(), DO(k.iris(-1)), {"81 01 04 4B 00 00 00 08 FF"}, "3t", FIELD(c.iris), 8);
    // Generic allows iris 100, sent as 06 04.
    row("iris +100 on Generic", Generic, none(), DO(k.iris(100)), {"81 01 04 4B 00 00 06 04 FF"}, "3t", FIELD(c.iris),
        100);
    row("iris in automatic exposure does nothing", V, SET(c.exposuremode = true), DO(k.iris(1)), {}, "", FIELD(c.iris),
        9);
}

// ---------------------------------------------------------------------- lens

void TestCommands::lens_data() {
    columns();
    const int V = Vella;
    // The drive packet with both direction bytes at 03; both speed bytes are 0C, the construction
    // pan and tilt speed of 12.
    const char* stop = "81 01 06 01 0C 0C 03 03 FF";

    // Focus and zoom positions
    row("focus +1 at the Vella limit", V, SET(c.focuspos = 33900), DO(k.focus(1)),
        {"81 01 04 38 03 FF", "81 01 04 48 08 04 0D 00 FF"}, "focus:34000", FIELD(c.focuspos), 34000);
    // 8000 - 550 = 7450 = 0x1D1A, sent as 01 0D 01 0A; ten steps down stop at 6500.
    row("focus -1 from 8000", V, none(), DO(k.focus(-1)), {"81 01 04 38 03 FF", "81 01 04 48 01 0D 01 0A FF"},
        "focus:7450", FIELD(c.focuspos), 7450);
    row("focus -10 stops at 6500", V, none(), DO(k.focus(-10)), {"81 01 04 38 03 FF", "81 01 04 48 01 09 06 04 FF"},
        "focus:6500", FIELD(c.focuspos), 6500);
    row("focus reversed +1 lowers", V, SET(c.focusrev = true), DO(k.focus(1)),
        {"81 01 04 38 03 FF", "81 01 04 48 01 0D 01 0A FF"}, "focus:7450", FIELD(c.focuspos), 7450);
    row("focus 0 still sends", V, none(), DO(k.focus(0)), {"81 01 04 38 03 FF", "81 01 04 48 01 0F 04 00 FF"},
        "focus:8000", FIELD(c.focuspos), 8000);
    // The autofocus flag is left set even though manual focus is sent; 8000 + 550 = 8550.
    row("focus leaves autofocus alone", V, SET(c.autofocus = true), DO(k.focus(1)),
        {"81 01 04 38 03 FF", "81 01 04 48 02 01 06 06 FF"}, "focus:8550", FIELD(c.autofocus), 1);
    row("focus +1 on Generic stops at 65535", Generic, SET(c.focuspos = 65500), DO(k.focus(1)),
        {"81 01 04 38 03 FF", "81 01 04 48 0F 0F 0F 0F FF"}, "focus:65535", FIELD(c.focuspos), 65535);
    // Focus and zoom have no effect on the models whose rows show nothing sent.
    row("focus on Kite does nothing", Kite, none(), DO(k.focus(1)), {}, "", FIELD(c.focuspos), 8000);
    // Zoom sends the position first and then manual focus, the reverse of focus. One step is 327
    // (0x147, sent 00 01 04 07), and the top is 16384 (0x4000).
    row("zoom -1 at 0 keeps 0 and sends", V, none(), DO(k.zoom(-1)),
        {"81 01 04 47 00 00 00 00 FF", "81 01 04 38 03 FF"}, "zoom:0", FIELD(c.zoompos), 0);
    row("zoom +1 from 0", V, none(), DO(k.zoom(1)), {"81 01 04 47 00 01 04 07 FF", "81 01 04 38 03 FF"}, "zoom:327",
        FIELD(c.zoompos), 327);
    row("zoom reversed -1 raises", V, SET(c.zoomrev = true), DO(k.zoom(-1)),
        {"81 01 04 47 00 01 04 07 FF", "81 01 04 38 03 FF"}, "zoom:327", FIELD(c.zoompos), 327);
    row("zoom +100 stops at 16384", V, none(), DO(k.zoom(100)), {"81 01 04 47 04 00 00 00 FF", "81 01 04 38 03 FF"},
        "zoom:16384", FIELD(c.zoompos), 16384);
    row("zoom on Kite does nothing", Kite, none(), DO(k.zoom(1)), {}, "", FIELD(c.zoompos), 0);
    row("zoom on Finch does nothing", Finch, none(), DO(k.zoom(1)), {}, "", FIELD(c.zoompos), 0);

    // Pan and tilt speed lever
    row("pan +1 from rest stops", V, none(), DO(k.pan(1)), {stop}, "", FIELD(c.panmove), 1);
    row("pan +1 twice drives right at 1", V, none(), DO(k.pan(1); k.pan(1)), {stop, "81 01 06 01 01 0C 02 03 FF"}, "",
        FIELD(c.panmove), 2);
    // +1, +1, -3 leaves panmove at -1, which sends stop again.
    row("pan +1 +1 -3 back to stop", V, none(), DO(k.pan(1); k.pan(1); k.pan(-3)),
        {stop, "81 01 06 01 01 0C 02 03 FF", stop}, "", FIELD(c.panmove), -1);
    // With panrev set, the detents are negated before they are stored, so +2 becomes -2 and drives
    // left.
    row("reversed pan +2 drives left at 1", V, SET(c.panrev = true), DO(k.pan(2)), {"81 01 06 01 01 0C 01 03 FF"}, "",
        FIELD(c.panmove), -2);
    row("pan +5 drives right at 4", V, none(), DO(k.pan(5)), {"81 01 06 01 04 0C 02 03 FF"}, "", FIELD(c.panmove), 5);
    row("pan -4 drives left at 3", V, none(), DO(k.pan(-4)), {"81 01 06 01 03 0C 01 03 FF"}, "", FIELD(c.panmove), -4);
    // A pan packet carries the stored tiltspeed as its second speed byte.
    row("pan carries tiltspeed", V, SET(c.tiltspeed = 7), DO(k.pan(3)), {"81 01 06 01 02 07 02 03 FF"}, "",
        FIELD(c.panmove), 3);
    // Panning zeroes tiltmove, and tilting zeroes panmove, so only one axis drives at a time.
    row("pan zeroes tiltmove", V, SET(c.tiltmove = 5), DO(k.pan(0)), {stop}, "", FIELD(c.tiltmove), 0);
    // The pan speed byte stops at 0x18: 40 - 1 and 25 - 1 both send 18, and the other speed byte
    // is held to 1..0x14.
    row("pan byte held at 0x18 right", V, none(), DO(k.pan(40)), {"81 01 06 01 18 0C 02 03 FF"}, "", FIELD(c.panmove),
        40);
    row("pan byte held at 0x18 left", V, none(), DO(k.pan(-100)), {"81 01 06 01 18 0C 01 03 FF"}, "", FIELD(c.panmove),
        -100);
    row("pan byte 0x18 passes unchanged", V, none(), DO(k.pan(25)), {"81 01 06 01 18 0C 02 03 FF"}, "",
        FIELD(c.panmove), 25);
    row("pan tiltspeed 24 held at 0x14", V, SET(c.tiltspeed = 24), DO(k.pan(2)), {"81 01 06 01 01 14 02 03 FF"}, "",
        FIELD(c.tiltspeed), 24);
    row("pan tiltspeed 0 held at 1", V, SET(c.tiltspeed = 0), DO(k.pan(-2)), {"81 01 06 01 01 01 01 03 FF"}, "",
        FIELD(c.tiltspeed), 0);
    row("tilt +1 from rest stops", V, none(), DO(k.tilt(1)), {stop}, "", FIELD(c.tiltmove), 1);
    // A tilt packet puts its speed in the second byte and panspeed in the first; 01 means up and
    // 02 down.
    row("tilt +3 drives up at 2", V, none(), DO(k.tilt(3)), {"81 01 06 01 0C 02 03 01 FF"}, "", FIELD(c.tiltmove), 3);
    row("tilt -2 drives down at 1", V, none(), DO(k.tilt(-2)), {"81 01 06 01 0C 01 03 02 FF"}, "", FIELD(c.tiltmove),
        -2);
    row("tilt after pan zeroes panmove", V, SET(c.panmove = 5), DO(k.tilt(1)), {stop}, "", FIELD(c.panmove), 0);
    row("reversed tilt +2 drives down", V, SET(c.tiltrev = true), DO(k.tilt(2)), {"81 01 06 01 0C 01 03 02 FF"}, "",
        FIELD(c.tiltmove), -2);
    // The tilt speed byte stops at 0x14, and panspeed is held to 1..0x18.
    row("tilt byte held at 0x14 up", V, none(), DO(k.tilt(30)), {"81 01 06 01 0C 14 03 01 FF"}, "", FIELD(c.tiltmove),
        30);
    row("tilt byte held at 0x14 down", V, none(), DO(k.tilt(-30)), {"81 01 06 01 0C 14 03 02 FF"}, "",
        FIELD(c.tiltmove), -30);
    row("tilt byte 0x14 passes unchanged", V, none(), DO(k.tilt(21)), {"81 01 06 01 0C 14 03 01 FF"}, "",
        FIELD(c.tiltmove), 21);
    row("tilt panspeed 24 held at 0x18", V, SET(c.panspeed = 24), DO(k.tilt(2)), {"81 01 06 01 18 01 03 01 FF"}, "",
        FIELD(c.panspeed), 24);
    row("tilt panspeed 0 held at 1", V, SET(c.panspeed = 0), DO(k.tilt(2)), {"81 01 06 01 01 01 03 01 FF"}, "",
        FIELD(c.panspeed), 0);
    // One stop packet is sent, and both movement counters return to 0.
    row("allStop zeroes both", V, SET(c.panmove = 5; c.tiltmove = -3), DO(k.allStop()), {stop}, "",
        FIELDS(kv("panmove", c.panmove), kv("tiltmove", c.tiltmove)), "panmove=0 tiltmove=0");

    // Digital zoom
    row("digizoom +1 at 12 sends tele, keeps 12", V, SET(c.dzoom = 12), DO(k.digizoom(1)), {"81 01 04 06 20 FF"}, "",
        FIELD(c.dzoom), 12);
    row("digizoom +1 from 1", V, none(), DO(k.digizoom(1)), {"81 01 04 06 20 FF"}, "", FIELD(c.dzoom), 2);
    row("digizoom 0 sends tele", V, SET(c.dzoom = 5), DO(k.digizoom(0)), {"81 01 04 06 20 FF"}, "", FIELD(c.dzoom), 5);
    row("digizoom -1 at 1 sends wide, keeps 1", V, none(), DO(k.digizoom(-1)), {"81 01 04 06 30 FF"}, "",
        FIELD(c.dzoom), 1);
    // With dzoomrev set, +1 goes wide and lowers dzoom from 5 to 4.
    row("digizoom reversed +1 goes wide", V, SET(c.dzoom = 5; c.dzoomrev = true), DO(k.digizoom(1)),
        {"81 01 04 06 30 FF"}, "", FIELD(c.dzoom), 4);
    // Sends 06 02 and then a position taken from dzoom, and refreshes page 18; the three rows fix
    // the bytes for 12, 2 and 1.
    row("digizoomwrite at 12", V, SET(c.dzoom = 12), DO(k.digizoomwrite()),
        {"81 01 04 06 02 FF", "81 01 04 46 0E 0B 0E 0B FF"}, "18f", FIELD(c.dzoom), 12);
    row("digizoomwrite at 2", V, SET(c.dzoom = 2), DO(k.digizoomwrite()),
        {"81 01 04 06 02 FF", "81 01 04 46 08 00 08 00 FF"}, "18f", FIELD(c.dzoom), 2);
    row("digizoomwrite at 1", V, none(), DO(k.digizoomwrite()), {"81 01 04 06 02 FF", "81 01 04 46 00 00 00 00 FF"},
        "18f", FIELD(c.dzoom), 1);

    // Step sizes and speeds
    row("step focus +1 on Vella", V, none(), DO(k.step(1, 1)), {}, "15f", FIELD(c.focusstep), 570);
    row("step zoom +1 on Vella", V, none(), DO(k.step(1, 2)), {}, "15f", FIELD(c.zoomstep), 339);
    // Vella holds the focus step to 55..1100 and the zoom step to 32..655.
    row("step focus +100 on Vella stops at 1100", V, none(), DO(k.step(100, 1)), {}, "15f", FIELD(c.focusstep), 1100);
    row("step focus -100 on Vella stops at 55", V, none(), DO(k.step(-100, 1)), {}, "15f", FIELD(c.focusstep), 55);
    row("step zoom -100 on Vella stops at 32", V, none(), DO(k.step(-100, 2)), {}, "15f", FIELD(c.zoomstep), 32);
    row("step zoom +100 on Vella stops at 655", V, none(), DO(k.step(100, 2)), {}, "15f", FIELD(c.zoomstep), 655);
    row("step focus +1 on Generic", Generic, none(), DO(k.step(1, 1)), {}, "15f", FIELD(c.focusstep), 599);
    // Pan and tilt speeds are held to 0..24 and move by 1 per detent.
    row("step pan speed +100 gives 24", V, none(), DO(k.step(100, 3)), {}, "15f", FIELD(c.panspeed), 24);
    row("step tilt speed -100 gives 0", V, none(), DO(k.step(-100, 4)), {}, "15f", FIELD(c.tiltspeed), 0);
    row("step pan speed +1 from 12", V, none(), DO(k.step(1, 3)), {}, "15f", FIELD(c.panspeed), 13);
    // On Kite, the focus step becomes 0.
    row("step focus on Kite gives 0", Kite, none(), DO(k.step(1, 1)), {}, "15f", FIELD(c.focusstep), 0);
    // Kite: increment 0, and a decrease tests only the smallest step (0).
    row("step zoom down on Kite keeps 327", Kite, none(), DO(k.step(-1, 2)), {}, "15f", FIELD(c.zoomstep), 327);
    // An unknown kind changes nothing and refreshes nothing; the construction steps are 550 and
    // 327.
    row("step with kind 5 does nothing", V, none(), DO(k.step(1, 5)), {}, "",
        FIELDS(kv("focusstep", c.focusstep), kv("zoomstep", c.zoomstep)), "focusstep=550 zoomstep=327");

    // Buttons and toggles
    row("autofocus on", V, none(), DO(k.autofocus()), {"81 01 04 38 02 FF"}, "12f", FIELD(c.autofocus), 1);
    row("autofocus off", V, SET(c.autofocus = true), DO(k.autofocus()), {"81 01 04 38 03 FF"}, "12f",
        FIELD(c.autofocus), 0);
    row("autofocus in help mode does nothing", V, SET(infoflag = true), DO(k.autofocus()), {}, "", FIELD(c.autofocus),
        0);
    // focusButton sends manual focus and clears lenslefttilt.
    row("focus button gives left knob to focus", V, SET(c.lenslefttilt = true), DO(k.focusButton()),
        {"81 01 04 38 03 FF"}, "12f", FIELD(c.lenslefttilt), 0);
    // Unlike most buttons, it is not blocked by infoflag.
    row("focus button has no help guard of its own", V, SET(c.lenslefttilt = true; infoflag = true),
        DO(k.focusButton()), {"81 01 04 38 03 FF"}, "12f", FIELD(c.lenslefttilt), 0);
    row("focus button on Kite does nothing", Kite, SET(c.lenslefttilt = true), DO(k.focusButton()), {}, "",
        FIELD(c.lenslefttilt), 1);
    // zoomButton sends 06 02 and clears lensrightpan; on Kite both buttons do nothing.
    row("zoom button gives right knob to zoom", V, SET(c.lensrightpan = true), DO(k.zoomButton()),
        {"81 01 04 06 02 FF"}, "12f", FIELD(c.lensrightpan), 0);
    row("zoom button on Kite does nothing", Kite, SET(c.lensrightpan = true), DO(k.zoomButton()), {}, "",
        FIELD(c.lensrightpan), 1);
    // The tilt and pan buttons send nothing; they set the flags only on the models whose rows
    // allow it, and help mode blocks them.
    row("tilt button on Heron", Heron, none(), DO(k.tiltButton()), {}, "12f", FIELD(c.lenslefttilt), 1);
    row("tilt button on Vella does nothing", V, none(), DO(k.tiltButton()), {}, "", FIELD(c.lenslefttilt), 0);
    row("tilt button in help mode does nothing", Heron, SET(infoflag = true), DO(k.tiltButton()), {}, "",
        FIELD(c.lenslefttilt), 0);
    row("pan button on Generic", Generic, none(), DO(k.panButton()), {}, "12f", FIELD(c.lensrightpan), 1);
    row("pan button on Wren does nothing", Wren, none(), DO(k.panButton()), {}, "", FIELD(c.lensrightpan), 0);
    row("pan button in help mode does nothing", Heron, SET(infoflag = true), DO(k.panButton()), {}, "",
        FIELD(c.lensrightpan), 0);
    // Toggles dzoomrev and refreshes page 18; help mode blocks it.
    row("digital zoom reverse", V, none(), DO(k.digiZoomRev()), {}, "18f", FIELD(c.dzoomrev), 1);
    row("digital zoom reverse in help mode", V, SET(infoflag = true), DO(k.digiZoomRev()), {}, "", FIELD(c.dzoomrev),
        0);
    // Kinds 1 to 4 each toggle one reverse flag and leave the others as they were; page 16 is
    // refreshed.
    row("reverse 1 focus", V, none(), DO(k.reverse(1)), {}, "16f",
        FIELDS(kv("focusrev", c.focusrev), kv("zoomrev", c.zoomrev), kv("tiltrev", c.tiltrev), kv("panrev", c.panrev)),
        "focusrev=1 zoomrev=0 tiltrev=0 panrev=0");
    row("reverse 2 zoom", V, none(), DO(k.reverse(2)), {}, "16f",
        FIELDS(kv("focusrev", c.focusrev), kv("zoomrev", c.zoomrev), kv("tiltrev", c.tiltrev), kv("panrev", c.panrev)),
        "focusrev=0 zoomrev=1 tiltrev=0 panrev=0");
    row("reverse 3 tilt", V, none(), DO(k.reverse(3)), {}, "16f",
        FIELDS(kv("focusrev", c.focusrev), kv("zoomrev", c.zoomrev), kv("tiltrev", c.tiltrev), kv("panrev", c.panrev)),
        "focusrev=0 zoomrev=0 tiltrev=1 panrev=0");
    row("reverse 4 pan leaves tilt", V, SET(c.tiltrev = true), DO(k.reverse(4)), {}, "16f",
        FIELDS(kv("focusrev", c.focusrev), kv("zoomrev", c.zoomrev), kv("tiltrev", c.tiltrev), kv("panrev", c.panrev)),
        "focusrev=0 zoomrev=0 tiltrev=1 panrev=1");
    row("reverse in help mode", V, SET(infoflag = true), DO(k.reverse(4)), {}, "", FIELD(c.panrev), 0);

    // Orientation and infrared
    row("vflip on with hflip clear", V, none(), DO(k.vflip()), {"81 01 04 66 02 FF", "81 01 04 61 03 FF"}, "5f",
        FIELD(c.vflip), 1);
    row("vflip on with hflip set", V, SET(c.hflip = true), DO(k.vflip()), {"81 01 04 66 02 FF"}, "5f", FIELD(c.vflip),
        1);
    row("vflip off with hflip set", V, SET(c.vflip = true; c.hflip = true), DO(k.vflip()),
        {"81 01 04 66 03 FF", "81 01 04 61 02 FF"}, "5f", FIELD(c.vflip), 0);
    row("vflip off with hflip clear", V, SET(c.vflip = true), DO(k.vflip()), {"81 01 04 66 03 FF"}, "5f",
        FIELD(c.vflip), 0);
    // hflip toggles and sends only its own packet.
    row("hflip on", V, none(), DO(k.hflip()), {"81 01 04 61 02 FF"}, "5f", FIELD(c.hflip), 1);
    row("hflip off", V, SET(c.hflip = true), DO(k.hflip()), {"81 01 04 61 03 FF"}, "5f", FIELD(c.hflip), 0);
    // infrared(true) toggles infrared but is refused while autoicr is set.
    row("infrared on", V, none(), DO(k.infrared(true)), {"81 01 04 01 02 FF"}, "5f", FIELD(c.infrared), 1);
    row("infrared off", V, SET(c.infrared = true), DO(k.infrared(true)), {"81 01 04 01 03 FF"}, "5f", FIELD(c.infrared),
        0);
    row("infrared refused while autoicr", V, SET(c.autoicr = true), DO(k.infrared(true)), {}, "", FIELD(c.infrared), 0);
    // infrared(false) toggles autoicr; turning it on also clears infrared.
    row("autoicr on clears infrared", V, SET(c.infrared = true), DO(k.infrared(false)), {"81 01 04 51 02 FF"}, "5f",
        FIELDS(kv("autoicr", c.autoicr), kv("infrared", c.infrared)), "autoicr=1 infrared=0");
    row("autoicr off", V, SET(c.autoicr = true), DO(k.infrared(false)), {"81 01 04 51 03 FF"}, "5f",
        FIELDS(kv("autoicr", c.autoicr), kv("infrared", c.infrared)), "autoicr=0 infrared=0");
    row("infrared in help mode", V, SET(infoflag = true), DO(k.infrared(true); k.infrared(false)), {}, "",
        FIELDS(kv("autoicr", c.autoicr), kv("infrared", c.infrared)), "autoicr=0 infrared=0");
}

// ------------------------------------------------------------------- service

void TestCommands::service_data() {
    columns();
    const int V = Vella;
    // The format code is split into nibbles after 24 72: 20 is 0x14, sent 01 04. The screen shows
    // the format text first and then refreshes page 6.
    row("format 20 on Vella id 3", V, SET(c.address = 0x83), DO(k.format(20)), {"83 01 04 24 72 01 04 FF"}, "out:20 6f",
        FIELD(c.outputformat), 20);
    row("format 19 shows its text", V, none(), DO(k.format(19)), {"81 01 04 24 72 01 03 FF"}, "out:19 6f",
        FIELD(c.outputformat), 19);
    row("format 27 NTSC", V, none(), DO(k.format(27)), {"81 01 04 24 72 01 0B FF"}, "out:27 6f", FIELD(c.outputformat),
        27);
    row("format 30 on Vella", V, none(), DO(k.format(30)), {"81 01 04 24 72 01 0E FF"}, "out:30 6f",
        FIELD(c.outputformat), 30);
    row("format 4 on Kite", Kite, none(), DO(k.format(4)), {"81 01 04 24 72 00 04 FF"}, "out:4 6f",
        FIELD(c.outputformat), 4);
    // Each model offers its own codes: Vella refuses 2 and Kite refuses 27, leaving the
    // construction format 1.
    row("format 2 on Vella refused", V, none(), DO(k.format(2)), {}, "", FIELD(c.outputformat), 1);
    row("format 27 on Kite refused", Kite, none(), DO(k.format(27)), {}, "", FIELD(c.outputformat), 1);
    row("format in help mode refused", V, SET(infoflag = true), DO(k.format(20)), {}, "", FIELD(c.outputformat), 1);
    // An unoffered code after 20 sends nothing and keeps 20.
    row("unknown code 3 on Generic after 20 sends nothing", Generic, none(), DO(k.format(20); k.format(3)),
        {"81 01 04 24 72 01 04 FF"}, "out:20 6f", FIELD(c.outputformat), 20);
    row("unknown code 3 on Heron sends nothing", Heron, none(), DO(k.format(3)), {}, "", FIELD(c.outputformat), 1);
    row("unknown code 0 on Generic sends nothing", Generic, none(), DO(k.format(0)), {}, "", FIELD(c.outputformat), 1);
    row("code 31 is offered by no model", Generic, none(), DO(k.format(31)), {}, "", FIELD(c.outputformat), 1);
    row("code -1 is offered by no model", Generic, none(), DO(k.format(-1)), {}, "", FIELD(c.outputformat), 1);

    // Menu keys 1 to 7 each send one fixed byte; the on and off keys do not change onoff.
    row("menu key up", V, none(), DO(k.onscreenmenu(1)), {"81 01 06 06 11 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key down", V, none(), DO(k.onscreenmenu(2)), {"81 01 06 06 12 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key left", V, none(), DO(k.onscreenmenu(3)), {"81 01 06 06 14 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key right", V, none(), DO(k.onscreenmenu(4)), {"81 01 06 06 18 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key on", V, none(), DO(k.onscreenmenu(5)), {"81 01 06 06 02 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key off", V, none(), DO(k.onscreenmenu(6)), {"81 01 06 06 03 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key enter", V, none(), DO(k.onscreenmenu(7)), {"81 01 06 06 00 FF"}, "", FIELD(k.onoff()), 0);
    row("menu key 8 sends nothing", V, none(), DO(k.onscreenmenu(8)), {}, "", FIELD(k.onoff()), 0);
    row("menu key in help mode", V, SET(infoflag = true), DO(k.onscreenmenu(1)), {}, "", FIELD(k.onoff()), 0);
    // menuOnOff toggles onoff and sends on or off to match, so two presses return onoff to 0.
    row("menu button twice: on then off", V, none(), DO(k.menuOnOff(); k.menuOnOff()),
        {"81 01 06 06 02 FF", "81 01 06 06 03 FF"}, "", FIELD(k.onoff()), 0);
    // In help mode, onoff is still inverted but nothing is sent, so the next real press sends off.
    row("menu button in help mode inverts onoff only", V, SET(infoflag = true), DO(k.menuOnOff()), {}, "",
        FIELD(k.onoff()), 1);
    row("help press makes the next press send off", V, none(),
        DO(infoflag = true; k.menuOnOff(); infoflag = false; k.menuOnOff()), {"81 01 06 06 03 FF"}, "",
        FIELD(k.onoff()), 0);
    // The menu packet goes to the record's address, here 0x86.
    row("menu button goes to the selected camera", V, SET(c.address = 0x86), DO(k.menuOnOff()), {"86 01 06 06 02 FF"},
        "", FIELD(k.onoff()), 1);

    // The VISCA id page's number: from, detents, result.
    // clang-format off
    const struct { const char* name; int from, d, to; } ids[] = {
        {"viscaid -5 from 3 gives 1",  3, -5,  1},
        {"viscaid +10 from 3 gives 7", 3, 10,  7},
        {"viscaid +1 from 6 gives 7",  6,  1,  7},
        {"viscaid -1 from 2 gives 1",  2, -1,  1},
        {"viscaid +1 from 3 gives 4",  3,  1,  4},
        {"viscaid -1 from 9 gives 8",  9, -1,  8},
    };
    // clang-format on
    for (const auto& id : ids)
        row(id.name, V, none(), Action([from = id.from, d = id.d](Commands& k) {
                // Seeds the page's number directly before the detents are applied.
                k.setViscaidnum(from);
                // The result is held to 1..7, but a start of 9 moves down by one to 8, not to 7;
                // page 14 is refreshed.
                k.viscaid(d);
            }),
            {}, "14t", FIELD(k.viscaidnum()), id.to);
}

// ---------------------------------------------------------- full-state push

void TestCommands::push_data() {
    columns();
    const int V = Vella;
    // A manual push shows the format, then refreshes pages 6, 3, 3, 1 and 1.
    const char* manualScreen = "out:1 6f 3f 3t 1t 1f";
    // With construction values, block485 sends exactly the 22 packets of fullPush.
    row("22 packets in order", V, none(), DO(k.block485()), fullPush(), manualScreen, FIELD(c.infrared), 0);
    // With autoicr set, the last two packets become one auto-on packet, and infrared is cleared.
    row("autoicr sends auto on and clears infrared", V, SET(c.autoicr = true; c.infrared = true), DO(k.block485()),
        pushWith(20, 2, {"81 01 04 51 02 FF"}), manualScreen,
        FIELDS(kv("infrared", c.infrared), kv("autoicr", c.autoicr)), "infrared=0 autoicr=1");
    // Infrared alone changes only the last packet.
    row("infrared set without autoicr", V, SET(c.infrared = true), DO(k.block485()),
        pushWith(21, 1, {"81 01 04 01 02 FF"}), manualScreen, FIELD(c.infrared), 1);
    row("vflip and hflip set", V, SET(c.vflip = true; c.hflip = true), DO(k.block485()),
        pushWith(18, 2, {"81 01 04 66 02 FF", "81 01 04 61 02 FF"}), manualScreen,
        FIELDS(kv("vflip", c.vflip), kv("hflip", c.hflip)), "vflip=1 hflip=1");
    // With only vflip set, mirror off is sent twice, once as vflip() would and once as the plain
    // mirror packet.
    row("vflip set, hflip clear", V, SET(c.vflip = true), DO(k.block485()),
        pushWith(18, 2, {"81 01 04 66 02 FF", "81 01 04 61 03 FF", "81 01 04 61 03 FF"}), manualScreen, FIELD(c.vflip),
        1);
    row("vflip clear, hflip set", V, SET(c.hflip = true), DO(k.block485()),
        pushWith(18, 2, {"81 01 04 66 03 FF", "81 01 04 61 02 FF", "81 01 04 61 02 FF"}), manualScreen, FIELD(c.hflip),
        1);
    // Index 8 is removed three times because each removal shifts the list; removing index 0 last
    // keeps 8 pointing at the white-balance packets.
    QStringList help = fullPush();
    help.removeAt(8);  // white balance packets
    help.removeAt(8);
    help.removeAt(8);
    help.removeAt(0);  // format
    // In help mode, format and white balance are skipped, and only page 3 is refreshed.
    row("help mode omits format and white balance", V, SET(infoflag = true), DO(k.block485()), help, "3f 3t",
        FIELD(c.outputformat), 1);
    // Automatic exposure replaces packets 3 to 7 with the mode, the brightness and the backlight
    // state, and the screen loses "3f 3t".
    row("automatic exposure with backlight", V, SET(c.exposuremode = true; c.backlight = true; c.brightness = 9),
        DO(k.block485()), pushWith(3, 5, {"81 01 04 39 00 FF", "81 01 04 4E 00 00 00 09 FF", "81 01 04 33 02 FF"}),
        "out:1 6f 1t 1f", FIELD(c.exposuremode), 1);
    row("automatic exposure, backlight clear", V, SET(c.exposuremode = true), DO(k.block485()),
        pushWith(3, 5, {"81 01 04 39 00 FF", "81 01 04 4E 00 00 00 00 FF", "81 01 04 33 03 FF"}), "out:1 6f 1t 1f",
        FIELD(c.exposuremode), 1);
    // Autofocus replaces manual focus and the focus position with one 38 02 packet.
    row("autofocus sends afpkt only", V, SET(c.autofocus = true), DO(k.block485()),
        pushWith(16, 2, {"81 01 04 38 02 FF"}), manualScreen, FIELD(c.autofocus), 1);
    // One-push and auto white balance replace the three manual packets and drop the "1t" refresh.
    row("one-push white balance", V, SET(c.wbmode = 4), DO(k.block485()),
        pushWith(8, 3, {"81 01 04 35 03 FF", "81 01 04 10 05 FF"}), "out:1 6f 3f 3t 1f", FIELD(c.wbmode), 4);
    row("auto white balance", V, SET(c.wbmode = 2), DO(k.block485()), pushWith(8, 3, {"81 01 04 35 00 FF"}),
        "out:1 6f 3f 3t 1f", FIELD(c.wbmode), 2);
    // An unoffered format drops the first packet and the "out:" entry.
    row("format not offered is left out", V, SET(c.outputformat = 2), DO(k.block485()), fullPush().mid(1),
        "3f 3t 1t 1f", FIELD(c.outputformat), 2);
    // A push sends zoom and focus even on Kite, where the focus and zoom commands do nothing;
    // 0x1234 is sent as 01 02 03 04.
    row("Kite still gets zoom and focus", Kite, SET(c.zoompos = 5; c.focuspos = 0x1234), DO(k.block485()),
        pushWith(15, 3, {"81 01 04 47 00 00 00 05 FF", "81 01 04 38 03 FF", "81 01 04 48 01 02 03 04 FF"}),
        manualScreen, FIELD(c.zoompos), 5);
    QStringList id7;
    // p is a copy, so replacing its first two characters with "87" leaves fullPush untouched.
    for (QString p : fullPush()) id7 << p.replace(0, 2, "87");
    row("address of id 7 on every packet", V, SET(c.address = 0x87), DO(k.block485()), id7, manualScreen,
        FIELD(c.address), 0x87);
    // Traced values: shutter 13 is sent 0D, iris 17 is 01 01, red gain 200 (0xC8) is 0C 08,
    // sharpness 19 is 01 03, and zoom 16384 is 04 00 00 00.
    row("stored values on the wire", V,
        SET(c.gamma = 3; c.pedestal = 20; c.shutter = 13; c.brightness = 5; c.gain = 11; c.iris = 17; c.redgain = 200;
            c.bluegain = 17; c.saturation = 12; c.hue = 2; c.sharpness = 19; c.noisereduction = 2; c.zoompos = 16384;
            c.focuspos = 34000; c.outputformat = 20),
        DO(k.block485()),
        QStringList{"81 01 04 24 72 01 04 FF",    "81 01 04 5B 03 FF",          "81 01 04 1E 00 00 00 00 01 04 FF",
                    "81 01 04 39 03 FF",          "81 01 04 4A 00 00 00 0D FF", "81 01 04 4E 00 00 00 05 FF",
                    "81 01 04 4C 00 00 00 0B FF", "81 01 04 4B 00 00 01 01 FF", "81 01 04 35 05 FF",
                    "81 01 04 43 00 00 0C 08 FF", "81 01 04 44 00 00 01 01 FF", "81 01 04 49 00 00 00 0C FF",
                    "81 01 04 4F 00 00 00 02 FF", "81 01 04 42 00 00 01 03 FF", "81 01 04 53 02 FF",
                    "81 01 04 47 04 00 00 00 FF", "81 01 04 38 03 FF",          "81 01 04 48 08 04 0D 00 FF",
                    "81 01 04 66 03 FF",          "81 01 04 61 03 FF",          "81 01 04 51 03 FF",
                    "81 01 04 01 03 FF"},
        "out:20 6f 3f 3t 1t 1f", FIELD(c.outputformat), 20);
}

// --------------------------------------------------------------- texts

void TestCommands::shutterText_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("outputformat");
    QTest::addColumn<int>("shutter");
    QTest::addColumn<QString>("text");
    // The text depends on the format as well as the index: index 6 reads 1/50 with format 20 but
    // 1/60 with format 1.
    QTest::newRow("50 Hz format 20 index 6") << 0 << 20 << 6 << "1/50";
    QTest::newRow("60 Hz format 1 index 6") << 0 << 1 << 6 << "1/60";
    QTest::newRow("50 Hz format 4 index 2") << 0 << 4 << 2 << "1/3";
    QTest::newRow("60 Hz format 1 index 2") << 0 << 1 << 2 << "1/4";
    QTest::newRow("50 Hz format 8 index 14") << 0 << 8 << 14 << "1/600";
    QTest::newRow("50 Hz format 12 index 9") << 0 << 12 << 9 << "1/120";
    QTest::newRow("50 Hz format 17 index 11") << 0 << 17 << 11 << "1/215";
    QTest::newRow("50 Hz format 30 index 21") << 0 << 30 << 21 << "1/10000";
    QTest::newRow("60 Hz format 2 index 11") << 0 << 2 << 11 << "1/250";
    QTest::newRow("60 Hz format 29 index 16") << 0 << 29 << 16 << "1/1500";
    QTest::newRow("60 Hz format 19 index 0") << 0 << 19 << 0 << "1/1";
    // An index outside the table gives a single space, as does -1.
    QTest::newRow("index 22 on Generic") << 4 << 1 << 22 << " ";
    QTest::newRow("index -1") << 0 << 1 << -1 << " ";
}

void TestCommands::shutterText() {
    QFETCH(int, model);
    QFETCH(int, outputformat);
    QFETCH(int, shutter);
    QFETCH(QString, text);
    RecordingRig rig;
    rig.cam().model = model;
    rig.cam().outputformat = outputformat;
    rig.cam().shutter = shutter;
    // writeshutter builds its text only from the record's model, format and shutter.
    QCOMPARE(QString::fromStdString(rig.commands.writeshutter()), text);
}

void TestCommands::gammaText_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("gamma");
    QTest::addColumn<QString>("text");
    // Only Wren, Heron and Finch have names for gamma 0 to 4; Vella, Kite and Generic show
    // "Standard".
    QTest::newRow("Wren 0") << 2 << 0 << "Standard";
    QTest::newRow("Heron 1") << 3 << 1 << "Straight";
    QTest::newRow("Finch 2") << 5 << 2 << "Low";
    QTest::newRow("Wren 3") << 2 << 3 << "Middle";
    QTest::newRow("Heron 4") << 3 << 4 << "High";
    QTest::newRow("Vella 3") << 0 << 3 << "Standard";
    QTest::newRow("Kite 4") << 1 << 4 << "Standard";
    QTest::newRow("Generic 2") << 4 << 2 << "Standard";
    // A gamma with no name is shown as a number; these rows fix 0.55, 0.8 and 0.25.
    QTest::newRow("Finch 5 has no name: number") << 5 << 5 << "0.55";
    QTest::newRow("Finch 10 has no name: number") << 5 << 10 << "0.8";
    QTest::newRow("Wren -1 has no name: number") << 2 << -1 << "0.25";
    // An unknown model number reads from the Generic row.
    QTest::newRow("model 9 uses the Generic row") << 9 << 2 << "Standard";
}

void TestCommands::gammaText() {
    QFETCH(int, model);
    QFETCH(int, gamma);
    QFETCH(QString, text);
    RecordingRig rig;
    rig.cam().model = model;
    rig.cam().gamma = gamma;
    QCOMPARE(QString::fromStdString(rig.commands.writegamma()), text);
}

// Starts a QCoreApplication without a GUI; the .moc include is needed for the Q_OBJECT class in
// this .cpp.
QTEST_GUILESS_MAIN(TestCommands)
#include "test_commands.moc"
