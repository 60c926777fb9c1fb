// Simulation mode's knobs: keys and the wheel must reach the counters through
// the same pins and decoders as a real knob.
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include "app/encoder.h"
#include "app/gpio.h"
#include "app/simknobs.h"
#include "control/knobs.h"

using namespace kdx;

// Installs the simulated GPIO backend once, then drives it with real key and wheel events,
// checking the knob counters cur1 and cur2 and the decoder accumulators.
class SimKnobsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The backend is installed before the interrupt handlers are registered, so the
        // registrations land on the simulated pins.
        useGpioBackend(&gpio_);
        // Both phases of the left knob share one handler and both phases of the right knob share
        // the other.
        wiringPiISR(kLeftPhaseA, INT_EDGE_BOTH, &encInterruptflA);
        wiringPiISR(kLeftPhaseB, INT_EDGE_BOTH, &encInterruptflA);
        wiringPiISR(kRightPhaseA, INT_EDGE_BOTH, &encInterruptflB);
        wiringPiISR(kRightPhaseB, INT_EDGE_BOTH, &encInterruptflB);
        // At 480 pixels wide, x = 100 falls in the left half and x = 400 in the right.
        window_.resize(480, 320);
        window_.show();
        // The filter watches every event in the application and is parented to window_, which
        // deletes it.
        qApp->installEventFilter(new SimulatedKnobs(gpio_, &window_));
    }
    void cleanupTestCase() { useGpioBackend(nullptr); }
    // Runs before every row, so decoder state from an earlier row does not carry over.
    void init() { resetDecoders(); }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("Q left up") << int(Qt::Key_Q) << 1 << 0;
        QTest::newRow("A left down") << int(Qt::Key_A) << -1 << 0;
        QTest::newRow("P right up") << int(Qt::Key_P) << 0 << 1;
        QTest::newRow("L right down") << int(Qt::Key_L) << 0 << -1;
        QTest::newRow("other key") << int(Qt::Key_X) << 0 << 0;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, left);
        QFETCH(int, right);
        // Two clicks of the same key are two detents, so the expected counts are twice the
        // per-click step.
        QTest::keyClick(&window_, static_cast<Qt::Key>(key));
        QTest::keyClick(&window_, static_cast<Qt::Key>(key));
        QCOMPARE(cur1.load(), 2 * left);
        QCOMPARE(cur2.load(), 2 * right);
        // Whole detents leave the pins at rest and the accumulators empty.
        QCOMPARE(int(decoderAccumulatorA()), 0);
        QCOMPARE(int(decoderAccumulatorB()), 0);
    }

    void wheel_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<QList<int>>("notches");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("left half, two notches up") << 100 << QList<int>{240} << 2 << 0;
        QTest::newRow("right half, one notch down") << 400 << QList<int>{-120} << 0 << -1;
        QTest::newRow("fine wheel adds up") << 100 << QList<int>{60, 60, 60} << 1 << 0;
    }
    void wheel() {
        QFETCH(int, x);
        QFETCH(QList<int>, notches);
        QFETCH(int, left);
        QFETCH(int, right);
        // y = 160 is the window's vertical middle; only x picks which knob turns.
        const QPointF local(x, 160);
        const QPointF global = window_.mapToGlobal(local.toPoint());
        for (int delta : notches) {
            // A step is 120 units of vertical angle: 240 gives two, -120 one down, and three 60s
            // (180 in all) give one.
            QWheelEvent event(local, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // Sent straight to the window, the event still passes the application-wide filter
            // first.
            QApplication::sendEvent(&window_, &event);
        }
        QCOMPARE(cur1.load(), left);
        QCOMPARE(cur2.load(), right);
    }

private:
    // Declared before window_, so it is destroyed after it, outliving the filter that window_
    // owns.
    SimulatedGpio gpio_;
    QWidget window_;
};

QTEST_MAIN(SimKnobsTest)
#include "test_simknobs.moc"
