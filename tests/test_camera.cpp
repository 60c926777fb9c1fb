// The settings record: construction values, slot binding, slot lookups,
// label letters and the factory values of the field table.
#include <QtTest>

#include "camera/camera.h"
#include "camera/factoryreset.h"
#include "camera/fields.h"
#include "persist_records.h"

using namespace kdx;

// Data-driven tests mostly build seven records bound to slots 1 to 7 and compare addresses,
// because the table hands out the bound records themselves.
class TestCamera : public QObject {
    Q_OBJECT

private slots:
    void freshRecordBoundToSlot();
    void initcameraIgnoresSlotsOutsideRange_data();
    void initcameraIgnoresSlotsOutsideRange();
    void lookupsFallBackToSlotOne_data();
    void lookupsFallBackToSlotOne();
    void labelLetters_data();
    void labelLetters();
    void factoryValuesMatchConstructionButBrightness();
    void tableMatchesConstruction();
    void factoryValuesWithinRange();
    void factoryresetFieldsResetsOrKeeps_data();
    void factoryresetFieldsResetsOrKeeps();
    void factoryresetSlotGivesSlotIdentity_data();
    void factoryresetSlotGivesSlotIdentity();
};

void TestCamera::freshRecordBoundToSlot() {
    Camera cam;
    CameraSlots table;
    // Binding to slot 3 gives id, slot and label number 3 and address 0x80 + 3 = 0x83; the other
    // values checked below are the construction values.
    table.initcamera(&cam, 3);
    QCOMPARE(cam.id, 3);
    QCOMPARE(cam.address, 0x83);
    QCOMPARE(cam.slot, 3);
    QCOMPARE(cam.labelnum, 3);
    QCOMPARE(cam.labelchar, ' ');
    QCOMPARE(cam.model, 1);
    QCOMPARE(cam.outputformat, 1);
    QCOMPARE(cam.redgain, 130);
    QCOMPARE(cam.bluegain, 150);
    QCOMPARE(cam.focuspos, 8000);
    QCOMPARE(cam.zoomstep, 327);
    QCOMPARE(cam.focusstep, 550);
    QCOMPARE(cam.brightness, 0);
    QCOMPARE(cam.dzoom, 1);
    QCOMPARE(cam.panspeed, 12);
    QCOMPARE(cam.tiltspeed, 12);
    QCOMPARE(cam.fav1, 8);
    QCOMPARE(cam.fav2, 9);
    QCOMPARE(cam.fav3, 1);
    QCOMPARE(cam.fav4, 2);
    // favref1 to favref4 are pointers to members, so comparing the addresses they resolve to shows
    // which field each favourite names.
    QCOMPARE(&(cam.*cam.favref1), &cam.shutter);
    QCOMPARE(&(cam.*cam.favref2), &cam.gain);
    QCOMPARE(&(cam.*cam.favref3), &cam.redgain);
    QCOMPARE(&(cam.*cam.favref4), &cam.bluegain);
    // Binding changes identity only; the edit copies wait for the set-up page.
    QCOMPARE(cam.editid, 0);
    QCOMPARE(cam.editlabelnum, 0);
    // pull() returns the bound object itself, which is why an address is compared and not a value.
    QCOMPARE(&table.pull(3), &cam);
}

void TestCamera::initcameraIgnoresSlotsOutsideRange_data() {
    QTest::addColumn<int>("n");
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

// A stray slot number must neither bind the record (it keeps its zero identity) nor replace any of
// the seven bindings.
void TestCamera::initcameraIgnoresSlotsOutsideRange() {
    QFETCH(int, n);
    Camera bound[7];
    CameraSlots table;
    for (int s = 1; s <= 7; ++s) table.initcamera(&bound[s - 1], s);
    Camera stray;
    table.initcamera(&stray, n);
    QCOMPARE(stray.id, 0);
    QCOMPARE(stray.address, 0);
    QCOMPARE(stray.slot, 0);
    QCOMPARE(stray.labelnum, 0);
    for (int s = 1; s <= 7; ++s) QCOMPARE(&table.pull(s), &bound[s - 1]);
    table.select(n);
    // select() with a number outside 1 to 7 leaves setcamera() on slot one's record.
    QCOMPARE(&table.setcamera(), &bound[0]);
}

void TestCamera::lookupsFallBackToSlotOne_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("slot");
    for (int s = 1; s <= 7; ++s) QTest::newRow(qPrintable(QString::number(s))) << s << s;
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("8") << 8 << 1;
    QTest::newRow("9") << 9 << 1;
    QTest::newRow("-1") << -1 << 1;
    // Rows such as INT_MIN, far outside the range, must still fall back to slot one.
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << 1;
}

void TestCamera::lookupsFallBackToSlotOne() {
    QFETCH(int, n);
    QFETCH(int, slot);
    Camera bound[7];
    CameraSlots table;
    for (int s = 1; s <= 7; ++s) table.initcamera(&bound[s - 1], s);
    QCOMPARE(table.pull(n).slot, slot);
    table.select(n);
    QCOMPARE(table.setcamera().slot, slot);
    // pull() and setcamera() map every n the same way, for example n = 9 to bound[0].
    QCOMPARE(&table.setcamera(), &bound[slot - 1]);
}

void TestCamera::labelLetters_data() {
    QTest::addColumn<int>("labelnum");
    QTest::addColumn<char>("letter");
    // Negative label numbers from -2 to -27 are letters: -2 is 'A', -14 is 'A' + 12 = 'M', -27 is
    // 'Z'. Everything else gives a blank.
    QTest::newRow("-2") << -2 << 'A';
    QTest::newRow("-3") << -3 << 'B';
    QTest::newRow("-14") << -14 << 'M';
    QTest::newRow("-27") << -27 << 'Z';
    QTest::newRow("-1 is blank") << -1 << ' ';
    QTest::newRow("-28 past Z") << -28 << ' ';
    QTest::newRow("0, a number") << 0 << ' ';
    QTest::newRow("999, a number") << 999 << ' ';
    QTest::newRow("INT_MIN") << std::numeric_limits<int>::min() << ' ';
}

void TestCamera::labelLetters() {
    QFETCH(int, labelnum);
    QFETCH(char, letter);
    QCOMPARE(labelLetter(labelnum), letter);
}

// The factory reset writes the construction values back, except that it
// gives brightness 24 where a new record has 0.
void TestCamera::factoryValuesMatchConstructionButBrightness() {
    const Camera fresh;
    QCOMPARE(findField("brightness")->factoryValue, 24);
    QCOMPARE(fresh.brightness, 0);
    // Only fields whose factory value is a constant are compared. Brightness is skipped because
    // its factory value, 24, deliberately differs from the construction value 0.
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (f.factory != Factory::Constant) continue;
        if (QLatin1String(f.name) == QLatin1String("brightness")) continue;
        QVERIFY2(f.factoryValue == f.get(fresh), f.name);
    }
}

// A field whose initialiser and table row disagree would make the reset, the
// reader's "keep" and the round trips lie about a new record.
void TestCamera::tableMatchesConstruction() {
    const Camera fresh;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        // Each row's recorded construction value must equal what a default Camera actually holds,
        // and findField must find that same row by its name.
        QVERIFY2(f.get(fresh) == f.construction, f.name);
        QVERIFY2(findField(f.name) == &f, f.name);
        // Each row must point at exactly one member, of int, bool or char type.
        const int members = (f.intMember != nullptr) + (f.boolMember != nullptr) + (f.charMember != nullptr);
        QVERIFY2(members == 1, f.name);
    }
    // The favourite references have no row in the table, and an unknown name gives null rather
    // than a default row.
    QVERIFY(findField("favref1") == nullptr);
    QVERIFY(findField("nothing") == nullptr);
}

// The reader keeps anything outside a row's range, so a range narrower than
// what the panel gives would throw away real settings at the next start.
void TestCamera::factoryValuesWithinRange() {
    for (int n = 1; n <= 7; ++n) {
        Camera cam = testing::changedRecord();
        // Each reset record and each freshly bound record must pass its rows' range checks;
        // otherwise the reader would keep old values in place of these.
        factoryresetSlot(cam, n);
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            QVERIFY2(f.holds(f.get(cam)), f.name);
        }
        const Camera bound = testing::boundRecord(n);
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            if (QLatin1String(f.name) == QLatin1String("editid")) continue;  // 0 until set-up opens
            QVERIFY2(f.holds(f.get(bound)), f.name);
        }
    }
}

void TestCamera::factoryresetFieldsResetsOrKeeps_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("reset");
    // The value column is read only by rows with reset true; kept rows carry 0.
    QTest::addColumn<int>("value");  // after the reset, when reset
    const struct {
        const char* name;
        int value;
    } reset[] = {{"page", 0},           {"prevpage", 0},     {"wbmode", 1},
                 {"redgain", 130},      {"bluegain", 150},   {"vflip", 0},
                 {"hflip", 0},          {"saturation", 7},   {"gamma", 0},
                 {"sharpness", 0},      {"shutter", 6},      {"iris", 9},
                 {"brightness", 24},    {"gain", 4},         {"expoleftgamma", 0},
                 {"exporightalt", 0},   {"exposuremode", 0}, {"outputformat", 1},
                 {"spareflag", 1},      {"infrared", 0},     {"autoicr", 0},
                 {"zoompos", 0},        {"focuspos", 8000},  {"model", 1},
                 {"profile", 1},        {"fav1", 8},         {"fav2", 9},
                 {"fav3", 1},           {"fav4", 2},         {"favslot", 1},
                 {"leftfav3", 0},       {"rightfav4", 0},    {"detailleftgamma", 0},
                 {"detailrightalt", 0}, {"panmove", 0},      {"tiltmove", 0},
                 {"lenslefttilt", 0},   {"lensrightpan", 0}, {"hue", 7},
                 {"wbleftsat", 0},      {"wbrighthue", 0},   {"noisereduction", 0},
                 {"focusstep", 550},    {"zoomstep", 327},   {"panspeed", 12},
                 {"tiltspeed", 12},     {"focusrev", 0},     {"zoomrev", 0},
                 {"panrev", 0},         {"tiltrev", 0}};
    for (const auto& r : reset) QTest::newRow(r.name) << QString(r.name) << true << r.value;
    const char* const kept[] = {
        "id",       "labelnum",  "labelchar", "address",  "editlabelnum", "editlabelchar", "editid",      "slot",
        "pedestal", "backlight", "dzoom",     "dzoomrev", "autofocus",    "steplefttilt",  "steprightpan"};
    for (const char* name : kept) QTest::newRow(name) << QString(name) << false << 0;
}

// One camera's reset against a record with every field changed.
void TestCamera::factoryresetFieldsResetsOrKeeps() {
    QFETCH(QString, field);
    QFETCH(bool, reset);
    QFETCH(int, value);
    const Field* f = findField(field.toLatin1().constData());
    QVERIFY(f != nullptr);
    const Camera changed = testing::changedRecord();
    // The changed record must differ from the expected outcome, or a field the reset never touched
    // could pass. For reset rows it must differ from the factory value; for kept rows, from the
    // construction value.
    QVERIFY(f->get(changed) != (reset ? value : f->construction));
    Camera cam = changed;
    factoryresetFields(cam);
    // Kept fields must come through with their changed values, and reset fields with the listed
    // factory value.
    QCOMPARE(f->get(cam), reset ? value : f->get(changed));
    // The favourite references are the screen's to rebuild.
    QVERIFY(cam.favref1 == changed.favref1 && cam.favref4 == changed.favref4);
}

void TestCamera::factoryresetSlotGivesSlotIdentity_data() {
    QTest::addColumn<int>("n");
    for (int n = 1; n <= 7; ++n) QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestCamera::factoryresetSlotGivesSlotIdentity() {
    QFETCH(int, n);
    Camera cam = testing::changedRecord();
    // Label -18 is the letter 'Q'. The slot reset must replace this letter label with slot number
    // n and blank both label characters.
    cam.labelnum = -18;
    cam.labelchar = 'Q';
    cam.editlabelchar = 'Q';
    factoryresetSlot(cam, n);
    QCOMPARE(cam.id, n);
    QCOMPARE(cam.labelnum, n);
    QCOMPARE(cam.slot, n);
    QCOMPARE(cam.address, 0x80 + n);
    QCOMPARE(cam.editlabelnum, n);
    QCOMPARE(cam.editid, n);
    QCOMPARE(cam.labelchar, ' ');
    QCOMPARE(cam.editlabelchar, ' ');
    QCOMPARE(cam.brightness, 24);
    QCOMPARE(cam.model, 1);
    // Pedestal and dzoom are among the kept fields, so a slot reset keeps them too.
    QCOMPARE(cam.pedestal, testing::changedRecord().pedestal);
    QCOMPARE(cam.dzoom, testing::changedRecord().dzoom);

    // No slot 0 or 8: the record is left alone rather than given address 0x80.
    for (int stray : {0, 8, -1}) {
        Camera other = testing::changedRecord();
        factoryresetSlot(other, stray);
        // A stray slot number leaves the identity and every other field untouched, including a
        // brightness that a reset would set to 24.
        QCOMPARE(other.id, testing::changedRecord().id);
        QCOMPARE(other.brightness, testing::changedRecord().brightness);
    }
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCamera)
#include "test_camera.moc"
