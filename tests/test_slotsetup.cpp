// Label and id editing with the knobs on the slot set-up page.
#include <QLineEdit>
#include <QtTest>

#include "camera/pages.h"
#include "camera/slotsetup.h"
#include "control/knobs.h"
#include "support/panelfixture.h"

using namespace kdx;

// Each _data slot fills rows that QFETCH reads back in the test slot of the same name; the step
// tests work on a bare Camera, and the knob test on the whole window rig.
class SlotSetupTest : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the label scale: 0 to 999 show as digits, -1 as blank and -2 to -27 as A to Z,
    // with a turn clamped at both ends.
    void labelSteps_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("turns");
        QTest::addColumn<int>("num");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0 down to blank") << 0 << QList<int>{-1} << -1 << " ";
        QTest::newRow("0 down twice to A") << 0 << QList<int>{-1, -1} << -2 << "A";
        QTest::newRow("Y five down stops at Z") << -26 << QList<int>{-5} << -27 << "Z";
        QTest::newRow("Z one more stays Z") << -27 << QList<int>{-1} << -27 << "Z";
        QTest::newRow("995 ten up stops at 999") << 995 << QList<int>{10} << 999 << "999";
        QTest::newRow("999 up stays") << 999 << QList<int>{1} << 999 << "999";
        QTest::newRow("blank up gives 0") << -1 << QList<int>{1} << 0 << "0";
        QTest::newRow("A up gives blank") << -2 << QList<int>{1} << -1 << " ";
        QTest::newRow("B up gives A") << -3 << QList<int>{1} << -2 << "A";
        // 5 minus 7 is -2, so a single turn crosses 0 and blank and lands on the first letter.
        QTest::newRow("5 down seven jumps into the letters") << 5 << QList<int>{-7} << -2 << "A";
        QTest::newRow("3 down in one turn to blank") << 3 << QList<int>{-4} << -1 << " ";
        // -100 plus 1 is -99, below -27, so the clamp decides and the result is Z.
        QTest::newRow("damaged -100 up stays a letter") << -100 << QList<int>{1} << -27 << "Z";
        QTest::newRow("zero turn keeps the number") << 42 << QList<int>{0} << 42 << "42";
    }
    void labelSteps() {
        QFETCH(int, start);
        QFETCH(QList<int>, turns);
        QFETCH(int, num);
        QFETCH(QString, shown);
        Camera cam;
        cam.editlabelnum = start;
        // Both edit copies are set so that they agree before the first turn.
        cam.editlabelchar = labelLetter(start);
        // Each turn is its own call, so a row with several turns checks that the clamp holds again
        // on every step.
        for (int d : turns) label(cam, d);
        QCOMPARE(cam.editlabelnum, num);
        QCOMPARE(QString::fromStdString(labelText(cam.editlabelnum, cam.editlabelchar)), shown);
        // Only the edit copies move until Apply.
        QCOMPARE(cam.labelnum, Camera().labelnum);
    }

    void idSteps_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("id");
        // Ids run from 1 to 7, so 7 cannot go higher and 2 minus 5 stops at 1.
        QTest::newRow("7 up stays 7") << 7 << 1 << 7;
        QTest::newRow("2 down five gives 1") << 2 << -5 << 1;
        QTest::newRow("3 up two gives 5") << 3 << 2 << 5;
        // A delta of INT_MAX must still clamp to 7.
        QTest::newRow("huge turn held") << 4 << 2147483647 << 7;
    }
    void idSteps() {
        QFETCH(int, start);
        QFETCH(int, delta);
        QFETCH(int, id);
        Camera cam;
        cam.editid = start;
        idchange(cam, delta);
        QCOMPARE(cam.editid, id);
        QCOMPARE(cam.id, Camera().id);
    }

    // The set-up page's knobs reach the edit fields through the dispatch.
    void knobsOnSetupPage() {
        test::WindowRig rig;
        Camera& cam = rig.window->cameraSlots().setcamera();
        cam.page = Page::CamerID;
        cam.editlabelnum = 1;
        cam.editid = 1;
        cur1 = -4;  // 1, 0, blank, A, B
        // The id starts at 1, so four steps up give 5.
        cur2 = 4;
        rig.window->updateval();
        QCOMPARE(cam.editlabelnum, -3);
        QCOMPARE(rig.find<QLineEdit>("CamLabel")->text(), QString("B"));
        QCOMPARE(cam.editid, 5);
        QCOMPARE(rig.find<QLineEdit>("CamID")->text(), QString("5"));
        QVERIFY(rig.line.take().empty());  // editing sends nothing
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this file.
QTEST_MAIN(SlotSetupTest)
#include "test_slotsetup.moc"
