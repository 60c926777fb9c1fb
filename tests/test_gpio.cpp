// The GPIO layer's choices: which chip carries the header on each Pi, what
// --gpiochip may name, that nothing but a GPIO chip is ever opened, and that
// an edge thread survives signals.
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>
#include <QTemporaryDir>
#include <cerrno>
#include <deque>

#include "app/gpio.h"
#include "app/pins.h"
#include "support/ptyline.h"
#include "support/stderrcapture.h"

using namespace kdx;

// Lets QFETCH carry a list of chips as a data column.
Q_DECLARE_METATYPE(std::vector<kdx::GpioChipInfo>)

namespace {

// Builds a chip entry from its name, its path under /dev and its label, in that order; chip(4,
// "pinctrl-rp1") gives gpiochip4 at /dev/gpiochip4.
GpioChipInfo chip(int n, const char* label) {
    const std::string name = "gpiochip" + std::to_string(n);
    return GpioChipInfo{name, "/dev/" + name, label};
}

// The chips as the kernels list them.
const std::vector<GpioChipInfo> kPi3{chip(0, "pinctrl-bcm2835"), chip(1, "raspberrypi-exp-gpio")};
// The Pi 4 differs from the Pi 3 only in the SoC label, so the header chip must be found by more
// than one label.
const std::vector<GpioChipInfo> kPi4{chip(0, "pinctrl-bcm2711"), chip(1, "raspberrypi-exp-gpio")};
// Pi 5 before kernel 6.6.45: the SoC's controllers come first.
const std::vector<GpioChipInfo> kPi5Old{chip(0, "gpio-brcmstb@107d508500"), chip(1, "gpio-brcmstb@107d508500"),
                                        chip(2, "gpio-brcmstb@107d517c00"), chip(3, "gpio-brcmstb@107d517c00"),
                                        chip(4, "pinctrl-rp1")};
// RP1 is gpiochip0 here and the SoC chips are numbered 10 and 11, so chip numbers are not
// contiguous.
const std::vector<GpioChipInfo> kPi5New{chip(0, "pinctrl-rp1"), chip(10, "gpio-brcmstb@107d508500"),
                                        chip(11, "gpio-brcmstb@107d517c00")};
// No label here belongs to a known board, so the chooser has to fall back.
const std::vector<GpioChipInfo> kOtherBoard{chip(0, "gpio-mockup-A"), chip(1, "gpio-mockup-B")};

}  // namespace

// Each data-driven slot pairs with its _data slot, which fills one row per case.
class TestGpio : public QObject {
    Q_OBJECT

private slots:
    void pinTable();
    void chooseChip_data();
    void chooseChip();
    void onlyGpioChipsAreOpened_data();
    void onlyGpioChipsAreOpened();
    void edgeWaitGoesOnAfterSignals_data();
    void edgeWaitGoesOnAfterSignals();
};

// The wiring the README's table shows, by wiringPi pin.
void TestGpio::pinTable() {
    const int expected[][3] = {{28, 20, 38}, {29, 21, 40}, {23, 13, 33}, {25, 26, 37}, {21, 5, 29}, {22, 6, 31}};
    for (const auto& e : expected) {
        QCOMPARE(bcmLine(e[0]), e[1]);
        bool found = false;
        // The whole table is scanned, so every entry for the pin is compared, not just the first.
        for (const PinWiring& p : kPinWiring)
            if (p.wiringPi == e[0]) {
                found = true;
                QCOMPARE(p.header, e[2]);
                // An entry must be marked as an output exactly when its pin is one of the two high
                // outputs.
                QCOMPARE(p.output, e[0] == kHighOutputA || e[0] == kHighOutputB);
            }
        QVERIFY(found);
    }
    // Pin 0 is not in the wiring, so its line is -1.
    QCOMPARE(bcmLine(0), -1);
}

void TestGpio::chooseChip_data() {
    QTest::addColumn<std::vector<GpioChipInfo>>("chips");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("path");    // empty: none chosen
    QTest::addColumn<QString>("report");  // the note or the error, in part; empty: no line

    QTest::newRow("Pi 3 by label") << kPi3 << ""
                                   << "/dev/gpiochip0"
                                   << "";
    QTest::newRow("Pi 4 by label") << kPi4 << ""
                                   << "/dev/gpiochip0"
                                   << "";
    // The first listed chip is a SoC controller here, so taking index 0 would be wrong; the pick
    // by label lands on gpiochip4.
    QTest::newRow("Pi 5, older kernel: not the SoC's gpiochip0") << kPi5Old << ""
                                                                 << "/dev/gpiochip4"
                                                                 << "";
    QTest::newRow("Pi 5, newer kernel") << kPi5New << ""
                                        << "/dev/gpiochip0"
                                        << "";
    // The fallback still yields a path, but its note names both the chip and its label.
    QTest::newRow("unknown board falls back to gpiochip0, and says so") << kOtherBoard << ""
                                                                        << "/dev/gpiochip0"
                                                                        << "using gpiochip0 (gpio-mockup-A)";
    // With an empty list there is nothing to fall back to, so only an error comes back.
    QTest::newRow("no chips at all") << std::vector<GpioChipInfo>{} << ""
                                     << ""
                                     << "no GPIO chip found";
    QTest::newRow("by name") << kPi5Old << "gpiochip2"
                             << "/dev/gpiochip2"
                             << "";
    QTest::newRow("by label") << kPi5Old << "pinctrl-rp1"
                              << "/dev/gpiochip4"
                              << "";
    // A path that is not in the list is returned unchanged; whether it is a chip is checked when
    // it is opened.
    QTest::newRow("by path, looked at later") << kPi4 << "/dev/pts/3"
                                              << "/dev/pts/3"
                                              << "";
    QTest::newRow("by path of a listed chip") << kPi5Old << "/dev/gpiochip4"
                                              << "/dev/gpiochip4"
                                              << "";
    QTest::newRow("unknown name") << kPi4 << "gpiochip9"
                                  << ""
                                  << "GPIO chip gpiochip9: no chip has that name or label";
    // Only the prefix is compared, because the reason after it is left open.
    QTest::newRow("a terminal's name is no chip") << kPi4 << "ttyS0"
                                                  << ""
                                                  << "GPIO chip ttyS0:";
}

void TestGpio::chooseChip() {
    QFETCH(std::vector<GpioChipInfo>, chips);
    QFETCH(QString, request);
    QFETCH(QString, path);
    QFETCH(QString, report);
    const GpioChipChoice c = chooseGpioChip(request.toStdString(), chips);
    QCOMPARE(QString::fromStdString(c.path), path);
    // The error is read when no path was chosen, and the note otherwise; any text reported must
    // start with "kdx: ".
    const QString said = QString::fromStdString(path.isEmpty() ? c.error : c.note);
    if (report.isEmpty())
        QVERIFY2(said.isEmpty(), qPrintable(said));
    else
        QVERIFY2(said.startsWith("kdx: ") && said.contains(report), qPrintable(said));
    // Without this check, a failed choice that reported nothing would pass a row whose report is
    // empty.
    if (path.isEmpty()) QVERIFY(!c.error.empty());
}

// Whatever --gpiochip names is looked at first and opened only when it is a
// GPIO chip: the back-end refuses with one line, and the thing was never opened.
void TestGpio::onlyGpioChipsAreOpened_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("regular file") << "file";
    QTest::newRow("terminal") << "tty";
    QTest::newRow("folder") << "dir";
    QTest::newRow("missing") << "missing";
}

void TestGpio::onlyGpioChipsAreOpened() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    kdx::test::PtyLine tty;
    QString path = dir.path();
    // The "dir" kind needs no set-up, because the path is then the temporary folder itself.
    if (kind == "file") {
        path += "/gpiochip0";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == "tty") {
        path = QString::fromStdString(tty.slavePath());
    } else if (kind == "missing") {
        path += "/gpiochip7";
    }
    std::string why;
    // Each kind must be refused before any open, with a reason filled in.
    QVERIFY(!isGpioChipDevice(path.toStdString(), &why));
    QVERIFY(!why.empty());

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // A missing file cannot be watched, so its folder is watched instead, which would show the
    // file being created by an open.
    const QString watched = kind == "missing" ? dir.path() : path;
    QVERIFY(inotify_add_watch(watch, watched.toLocal8Bit().constData(), IN_OPEN) >= 0);
    kdx::test::StderrCapture err;
    {
        // The scope ends the back-end before the events are read, so any open during its lifetime
        // is already queued.
        LibgpiodGpio gpio(path.toStdString());
        QCOMPARE(gpio.setup(), -1);
        gpio.pinMode(kLeftPhaseA, INPUT);  // without a chip: quietly nothing
        QCOMPARE(gpio.digitalRead(kLeftPhaseA), 0);
        QCOMPARE(gpio.isr(kLeftPhaseA, INT_EDGE_BOTH, nullptr), -1);
    }
    char events[4096];
    // On the non-blocking descriptor an empty queue makes read return -1, so a count of zero or
    // less means nothing was opened.
    const ssize_t n = ::read(watch, events, sizeof events);
    ::close(watch);
    QVERIFY2(n <= 0, "opened what is no GPIO chip");
    const QStringList lines = err.lines("kdx: GPIO chip " + path + ": ");
    // Four calls fail without a chip, yet only setup's single line may appear.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith("; the knobs are off"), qPrintable(lines.first()));
}

Q_DECLARE_METATYPE(std::vector<int>)

// A scripted edge source: each wait result is >0 (an edge), 0 (timeout) or a
// negative errno. The loop must step over EINTR and end, with one line, on
// any other failure.
void TestGpio::edgeWaitGoesOnAfterSignals_data() {
    QTest::addColumn<std::vector<int>>("waits");
    QTest::addColumn<int>("handled");
    // Edges sit at positions 0, 3 and 5, which gives 3 handled; the EINTRs and the timeout are
    // stepped over, and EBADF ends the loop.
    QTest::newRow("signals between edges") << std::vector<int>{1, -EINTR, -EINTR, 1, 0, 1, -EBADF} << 3;
    QTest::newRow("a signal first") << std::vector<int>{-EINTR, 1, -EIO} << 1;
    QTest::newRow("timeouts only") << std::vector<int>{0, 0, 0, -ENODEV} << 0;
}

void TestGpio::edgeWaitGoesOnAfterSignals() {
    QFETCH(std::vector<int>, waits);
    QFETCH(int, handled);
    // Each wait pops one scripted result, so the queue records how far the loop got.
    std::deque<int> script(waits.begin(), waits.end());
    int calls = 0;
    kdx::test::StderrCapture err;
    waitForEdges(
        kLeftPhaseA,
        [&] {
            const int r = script.front();
            script.pop_front();
            // A negative entry is turned into the C convention: -1 with errno set to the code.
            if (r >= 0) return r;
            errno = -r;
            return -1;
        },
        [] { return 0; }, [&] { ++calls; });
    QCOMPARE(calls, handled);
    // An empty script shows that the loop ran up to the final failure and went no further.
    QVERIFY(script.empty());
    // Only the one terminal failure is reported, naming the pin that was passed in.
    QCOMPARE(err.lines("kdx: GPIO pin 28: waiting for edges failed").size(), 1);
}

// The tests use no widgets, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestGpio)
#include "test_gpio.moc"
