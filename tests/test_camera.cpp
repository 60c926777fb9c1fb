// The settings record: construction values, slot binding, slot lookups,
// label letters and the factory values of the field table.
#include <QtTest>

#include "camera/camera.h"
#include "camera/fields.h"

using namespace kdx;

class TestCamera : public QObject {
    Q_OBJECT

private slots:
    void freshRecordBoundToSlot();
    void copiedRecordRefersToItsOwnFields();
    void initcameraIgnoresSlotsOutsideRange_data();
    void initcameraIgnoresSlotsOutsideRange();
    void lookupsFallBackToSlotOne_data();
    void lookupsFallBackToSlotOne();
    void labelLetters_data();
    void labelLetters();
    void factoryValuesMatchConstructionButBrightness();
    void processWideRecords();
};

void TestCamera::freshRecordBoundToSlot() {
    Camera cam;
    CameraSlots table;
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
    QCOMPARE(&(cam.*cam.favref1), &cam.shutter);
    QCOMPARE(&(cam.*cam.favref2), &cam.gain);
    QCOMPARE(&(cam.*cam.favref3), &cam.redgain);
    QCOMPARE(&(cam.*cam.favref4), &cam.bluegain);
    // Binding changes identity only; the edit copies wait for the set-up page.
    QCOMPARE(cam.editid, 0);
    QCOMPARE(cam.editlabelnum, 0);
    QCOMPARE(&table.pull(3), &cam);
}

// Records are copied whole (copy between slots, user memories): the copy's
// favourite references must point into the copy, not back at the original.
void TestCamera::copiedRecordRefersToItsOwnFields() {
    Camera original;
    original.favref1 = &Camera::iris;
    original.iris = 11;
    Camera copy = original;
    copy.iris = 3;
    QCOMPARE(copy.*copy.favref1, 3);
    QCOMPARE(original.*original.favref1, 11);
}

void TestCamera::initcameraIgnoresSlotsOutsideRange_data() {
    QTest::addColumn<int>("n");
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("-1") << -1;
}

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
    QCOMPARE(&table.setcamera(), &bound[slot - 1]);
}

void TestCamera::labelLetters_data() {
    QTest::addColumn<int>("labelnum");
    QTest::addColumn<char>("letter");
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
    int constant = 0;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (f.factory != Factory::Constant) continue;
        ++constant;
        if (QLatin1String(f.name) == QLatin1String("brightness")) continue;
        QVERIFY2(f.factoryValue == f.get(fresh), f.name);
    }
    QCOMPARE(constant, 50);
}

// Seven distinct records exist before any window, and a table that was never
// bound reaches them in slot order rather than an empty entry.
void TestCamera::processWideRecords() {
    Camera* const all[7] = {camA, camB, camC, camD, camE, camF, camG};
    const CameraSlots table;
    for (int s = 1; s <= 7; ++s) {
        QVERIFY(all[s - 1] != nullptr);
        QCOMPARE(&table.pull(s), all[s - 1]);
        for (int t = s + 1; t <= 7; ++t) QVERIFY(all[s - 1] != all[t - 1]);
    }
    QCOMPARE(&table.setcamera(), camA);
}

QTEST_GUILESS_MAIN(TestCamera)
#include "test_camera.moc"
