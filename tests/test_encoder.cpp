// Knob decoding: the transition table walked state by state, and the edge
// handlers driven through the simulated GPIO from several threads.
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "app/encoder.h"
#include "app/gpio.h"
#include "control/knobs.h"

using namespace kdx;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Binds the simulated pins for the length of one test and leaves the
// process-wide backend as it found it.
struct SimulatedKnobPins {
    SimulatedGpio gpio;
    SimulatedKnobPins() {
        resetDecoders();
        useGpioBackend(&gpio);
    }
    ~SimulatedKnobPins() { useGpioBackend(nullptr); }
    // Registers the handlers the way the knob threads do.
    void registerHandlers() {
        wiringPiISR(kLeftPhaseA, INT_EDGE_BOTH, &encInterruptflA);
        wiringPiISR(kLeftPhaseB, INT_EDGE_BOTH, &encInterruptflA);
        wiringPiISR(kRightPhaseA, INT_EDGE_BOTH, &encInterruptflB);
        wiringPiISR(kRightPhaseB, INT_EDGE_BOTH, &encInterruptflB);
    }
};

// Simulated pins whose reads stall on one chosen thread once both of a
// knob's pins are read, as an edge thread the scheduler set aside would.
struct StallingGpio : SimulatedGpio {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id stallOn;
    bool stalled = false;
    bool released = false;
    int digitalRead(int pin) override {
        const int level = SimulatedGpio::digitalRead(pin);
        if (pin == kLeftPhaseB && std::this_thread::get_id() == stallOn) {
            std::unique_lock<std::mutex> lock(m);
            stalled = true;
            cv.notify_all();
            cv.wait(lock, [this] { return released; });
        }
        return level;
    }
};

}  // namespace

class TestEncoder : public QObject {
    Q_OBJECT

private slots:
    void init() { resetDecoders(); }
    void cleanup() { resetDecoders(); }

    void stateSequences_data();
    void stateSequences();
    void handlersReadPhasePins_data();
    void handlersReadPhasePins();
    void knobThreadsRegisterBothPinsOnBothEdges();
    void concurrentHandlersOnStillPinsApplyOneTransition();
    void lateHandlerCannotDecodeAStaleState();
    void bothKnobsTurnedConcurrently();
};

void TestEncoder::stateSequences_data() {
    QTest::addColumn<bool>("left");
    QTest::addColumn<std::vector<int>>("states");
    // Accumulator after each state, and the counter's total change.
    QTest::addColumn<std::vector<int>>("accumulators");
    QTest::addColumn<int>("moved");

    QTest::newRow("left, second phase leading, one detent down")
        << true << std::vector<int>{0b00, 0b01, 0b11, 0b10, 0b00} << std::vector<int>{0, 1, 2, 3, 0} << -1;
    QTest::newRow("left, first phase leading, one detent up")
        << true << std::vector<int>{0b00, 0b10, 0b11, 0b01, 0b00} << std::vector<int>{0, -1, -2, -3, 0} << 1;
    QTest::newRow("right, first phase leading, one detent up")
        << false << std::vector<int>{0b00, 0b10, 0b11, 0b01, 0b00} << std::vector<int>{0, -1, -2, -3, 0} << 1;
    QTest::newRow("right, second phase leading, one detent down")
        << false << std::vector<int>{0b00, 0b01, 0b11, 0b10, 0b00} << std::vector<int>{0, 1, 2, 3, 0} << -1;
    QTest::newRow("bounce on one pin") << true << std::vector<int>{0b01, 0b00, 0b01, 0b00, 0b01, 0b00}
                                       << std::vector<int>{1, 0, 1, 0, 1, 0} << 0;
    QTest::newRow("bounce after part of a detent")
        << false << std::vector<int>{0b01, 0b11, 0b01, 0b11, 0b01} << std::vector<int>{1, 2, 1, 2, 1} << 0;
    // The jump 11 -> 00 counts nothing; the next two valid steps finish the
    // detent from the accumulator's value.
    QTest::newRow("double transition keeps the accumulator")
        << true << std::vector<int>{0b01, 0b11, 0b00, 0b01, 0b11} << std::vector<int>{1, 2, 2, 3, 0} << -1;
    QTest::newRow("double transition from rest")
        << false << std::vector<int>{0b11, 0b10, 0b00, 0b01, 0b11} << std::vector<int>{0, 1, 2, 3, 0} << -1;
    QTest::newRow("three forward, three back")
        << true << std::vector<int>{0b01, 0b11, 0b10, 0b11, 0b01, 0b00} << std::vector<int>{1, 2, 3, 2, 1, 0} << 0;
    QTest::newRow("eight steps move by two") << true << std::vector<int>{0b10, 0b11, 0b01, 0b00, 0b10, 0b11, 0b01, 0b00}
                                             << std::vector<int>{-1, -2, -3, 0, -1, -2, -3, 0} << 2;
    QTest::newRow("eight steps down on the right knob")
        << false << std::vector<int>{0b01, 0b11, 0b10, 0b00, 0b01, 0b11, 0b10, 0b00}
        << std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0} << -2;
    // Pins resting at 11: the decoder assumes 00, so the first edge (11 -> 10)
    // is read as 00 -> 10 and the first detent needs two more edges.
    QTest::newRow("pins resting at 11") << true << std::vector<int>{0b10, 0b00, 0b01, 0b11, 0b10, 0b00}
                                        << std::vector<int>{-1, 0, 1, 2, 3, 0} << -1;
    // Only the low two bits of the state are the knob's.
    QTest::newRow("high bits ignored") << true << std::vector<int>{0xFD, 0x07, 0xF2, 0x0C}
                                       << std::vector<int>{1, 2, 3, 0} << -1;
}

void TestEncoder::stateSequences() {
    QFETCH(bool, left);
    QFETCH(std::vector<int>, states);
    QFETCH(std::vector<int>, accumulators);
    QFETCH(int, moved);
    QCOMPARE(states.size(), accumulators.size());

    for (std::size_t i = 0; i < states.size(); ++i) {
        const auto state = static_cast<unsigned char>(states[i]);
        if (left)
            encoderA(state);
        else
            encoderB(state);
        const int acc = left ? decoderAccumulatorA() : decoderAccumulatorB();
        if (acc != accumulators[i])
            QFAIL(qPrintable(QStringLiteral("after state %1 (#%2): accumulator %3, expected %4")
                                 .arg(states[i])
                                 .arg(i)
                                 .arg(acc)
                                 .arg(accumulators[i])));
    }
    QCOMPARE(int(left ? cur1 : cur2), moved);
    // The other knob is untouched.
    QCOMPARE(int(left ? cur2 : cur1), 0);
    QCOMPARE(int(left ? decoderAccumulatorB() : decoderAccumulatorA()), 0);
}

void TestEncoder::handlersReadPhasePins_data() {
    QTest::addColumn<bool>("left");
    QTest::addColumn<int>("phaseA");
    QTest::addColumn<int>("phaseB");
    QTest::newRow("left knob, pins 28 and 29") << true << 28 << 29;
    QTest::newRow("right knob, pins 23 and 25") << false << 23 << 25;
}

// The first-phase pin is the high bit: raising it alone is 00 -> 10 (-1),
// raising the second-phase pin alone is 00 -> 01 (+1).
void TestEncoder::handlersReadPhasePins() {
    QFETCH(bool, left);
    QFETCH(int, phaseA);
    QFETCH(int, phaseB);
    SimulatedKnobPins pins;
    auto handler = left ? &encInterruptflA : &encInterruptflB;
    auto acc = left ? &decoderAccumulatorA : &decoderAccumulatorB;

    pins.gpio.digitalWrite(phaseA, HIGH);
    handler();
    QCOMPARE(int(acc()), -1);
    pins.gpio.digitalWrite(phaseA, LOW);
    handler();
    QCOMPARE(int(acc()), 0);
    pins.gpio.digitalWrite(phaseB, HIGH);
    handler();
    QCOMPARE(int(acc()), 1);
}

// enc1 and enc2 never return, so they run on detached threads that idle
// until the test process ends.
void TestEncoder::knobThreadsRegisterBothPinsOnBothEdges() {
    static SimulatedGpio gpio;  // outlives the idle knob threads
    useGpioBackend(&gpio);
    std::thread(enc1, nullptr).detach();
    std::thread(enc2, nullptr).detach();
    QTRY_VERIFY_WITH_TIMEOUT(gpio.hasHandler(28) && gpio.hasHandler(29) && gpio.hasHandler(23) && gpio.hasHandler(25),
                             20000);
    QVERIFY(!gpio.hasHandler(21) && !gpio.hasHandler(22));

    // Rising and falling edges on both pins all count.
    turnSimulatedKnob(gpio, true, 3);
    turnSimulatedKnob(gpio, false, -2);
    QCOMPARE(int(cur1), 3);
    QCOMPARE(int(cur2), -2);
    turnSimulatedKnob(gpio, true, -5);
    QCOMPARE(int(cur1), -2);
    QCOMPARE(int(decoderAccumulatorA()), 0);
    useGpioBackend(nullptr);
}

// The two pins of one knob call the same handler from different threads. A
// single edge seen by many handler calls at once must be decoded once: with
// the decoder at 10 and an accumulator of 3, the pins fall to 00 and every
// thread reads 00; exactly one detent results, and further reads of still
// pins change nothing.
void TestEncoder::concurrentHandlersOnStillPinsApplyOneTransition() {
    SimulatedKnobPins pins;
    constexpr int kRounds = 200;
    constexpr int kThreads = 4;
    constexpr int kCallsPerThread = 50;
    for (int round = 1; round <= kRounds; ++round) {
        encoderA(0b01);
        encoderA(0b11);
        encoderA(0b10);
        QCOMPARE(int(decoderAccumulatorA()), 3);
        pins.gpio.digitalWrite(kLeftPhaseA, LOW);
        pins.gpio.digitalWrite(kLeftPhaseB, LOW);

        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&go] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < kCallsPerThread; ++i) encInterruptflA();
            });
        go = true;
        for (auto& t : threads) t.join();

        QCOMPARE(int(cur1), -round);
        QCOMPARE(int(decoderAccumulatorA()), 0);
    }
    QCOMPARE(int(cur2), 0);
}

// Two edges in quick succession, 00 -> 01 -> 11, each with its own handler
// thread; the first one stalls between reading the pins and decoding. Its
// reading must not be decoded after the second edge's: reading and decoding
// belong together under the knob's lock. Decoded in order the accumulator
// is +2; a stale 01 after 11 would leave it at -1.
void TestEncoder::lateHandlerCannotDecodeAStaleState() {
    static StallingGpio gpio;
    resetDecoders();
    useGpioBackend(&gpio);
    gpio.digitalWrite(kLeftPhaseA, LOW);
    gpio.digitalWrite(kLeftPhaseB, HIGH);  // first edge: 01

    std::thread late([] {
        {
            std::lock_guard<std::mutex> lock(gpio.m);
            gpio.stallOn = std::this_thread::get_id();
        }
        encInterruptflA();
    });
    {
        std::unique_lock<std::mutex> lock(gpio.m);
        gpio.cv.wait(lock, [] { return gpio.stalled; });
    }
    gpio.digitalWrite(kLeftPhaseA, HIGH);  // second edge: 11
    std::atomic<bool> promptDone{false};
    std::thread prompt([&] {
        encInterruptflA();
        promptDone = true;
    });
    // Give the prompt handler the chance to overtake (it must not).
    for (int i = 0; i < 20 && !promptDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> lock(gpio.m);
        gpio.released = true;
    }
    gpio.cv.notify_all();
    late.join();
    prompt.join();
    useGpioBackend(nullptr);
    QCOMPARE(int(decoderAccumulatorA()), 2);
    QCOMPARE(int(cur1), 0);
}

// One thread per knob, each turning its own knob both ways through the
// simulated pins: the decoders share nothing, so the totals are exact.
void TestEncoder::bothKnobsTurnedConcurrently() {
    SimulatedKnobPins pins;
    pins.registerHandlers();
    std::atomic<bool> go{false};
    std::thread leftKnob([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 500; ++i) {
            turnSimulatedKnob(pins.gpio, true, 3);
            turnSimulatedKnob(pins.gpio, true, -2);
        }
    });
    std::thread rightKnob([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 500; ++i) {
            turnSimulatedKnob(pins.gpio, false, -4);
            turnSimulatedKnob(pins.gpio, false, 1);
        }
    });
    go = true;
    leftKnob.join();
    rightKnob.join();
    QCOMPARE(int(cur1), 500);
    QCOMPARE(int(cur2), -1500);
    QCOMPARE(int(decoderAccumulatorA()), 0);
    QCOMPARE(int(decoderAccumulatorB()), 0);
}

QTEST_GUILESS_MAIN(TestEncoder)
#include "test_encoder.moc"
