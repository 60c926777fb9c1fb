// The shutter's hold at index 6: the tenth held decrease passes it by its own
// delta, and never below the model's lowest index, even when the turn began
// well above 6 (a fast knob turn on the exposure page).
#include <QtTest>

#include "support/panelfixture.h"

using namespace kdx;

class ShutterHoldTest : public QObject {
    Q_OBJECT

private slots:
    void passingTheHold_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("shutter");
        QTest::addColumn<QString>("packet");
        QTest::newRow("from 8 by 3 lands on 3") << 8 << -3 << 3 << "81 01 04 4A 00 00 00 03 FF";
        QTest::newRow("from 9 by 4 lands on 2") << 9 << -4 << 2 << "81 01 04 4A 00 00 00 02 FF";
        QTest::newRow("from 12 by 8 stops at 0") << 12 << -8 << 0 << "81 01 04 4A 00 00 00 00 FF";
        QTest::newRow("from 20 by 16 stops at 0") << 20 << -16 << 0 << "81 01 04 4A 00 00 00 00 FF";
    }

    void passingTheHold() {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, shutter);
        QFETCH(QString, packet);
        test::CommandRig rig;
        rig.select(1);
        rig.cam().shutter = 6;
        for (int i = 0; i < 9; ++i) rig.commands.shutter(-1);  // nine requests held at 6
        QCOMPARE(rig.cam().shutter, 6);
        QCOMPARE(rig.commands.sub60(), 9);
        rig.cam().shutter = start;
        test::written(rig);

        rig.commands.shutter(delta);
        QCOMPARE(rig.cam().shutter, shutter);
        QCOMPARE(rig.commands.sub60(), 0);
        QCOMPARE(test::written(rig), QStringList{packet});
    }
};

QTEST_MAIN(ShutterHoldTest)
#include "test_shutterhold.moc"
