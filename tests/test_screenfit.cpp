// A screen larger than the panel's 480 x 320: the factor and the place the
// panel gets, the frame buffer's size from the platform's options, and the
// real window drawn at 1.5 times its size on the headless screen (Qt 5's
// offscreen screen is 800 x 600), where windows asking for the full screen
// land on the panel's area and a touch on a scaled button presses it.
#include <QtTest>

#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include "app/screenfit.h"
#include "camera/pages.h"
#include "support/panelfixture.h"
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

using namespace kdx;
using kdx::test::WindowRig;

namespace {
// Set before the application starts, as the panel does for this screen.
constexpr double kFactor = 1.5;
}  // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fit_data();
    void fit();
    void framebufferSizeFromPlatform_data();
    void framebufferSizeFromPlatform();
    void scaledPanelTakesItsAreaAndItsTaps();
};

void TestScreenFit::initTestCase() {
    const QSize screen = QGuiApplication::primaryScreen()->size() * kFactor;
    if (screen != QSize(800, 600)) QSKIP("the headless screen is not 800 x 600");
}

void TestScreenFit::fit_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("scaled");
    // Fractional scaled places round to the nearest point.
    QTest::newRow("the panel's own") << QSize(480, 320) << 1.0 << QRect(0, 0, 480, 320) << QRect(0, 0, 480, 320);
    QTest::newRow("official 800 x 480") << QSize(800, 480) << 1.5 << QRect(40, 0, 720, 480) << QRect(27, 0, 480, 320);
    QTest::newRow("exactly one and a half") << QSize(720, 480) << 1.5 << QRect(0, 0, 720, 480) << QRect(0, 0, 480, 320);
    QTest::newRow("a pixel short of 1.5")
        << QSize(719, 480) << 1.0 << QRect(119, 80, 480, 320) << QRect(119, 80, 480, 320);
    QTest::newRow("1024 x 600") << QSize(1024, 600) << 1.5 << QRect(152, 60, 720, 480) << QRect(101, 40, 480, 320);
    QTest::newRow("HD ready") << QSize(1280, 720) << 2.0 << QRect(160, 40, 960, 640) << QRect(80, 20, 480, 320);
    QTest::newRow("full HD") << QSize(1920, 1080) << 3.0 << QRect(240, 60, 1440, 960) << QRect(80, 20, 480, 320);
    QTest::newRow("height decides") << QSize(4000, 800) << 2.5 << QRect(1400, 0, 1200, 800) << QRect(560, 0, 480, 320);
    QTest::newRow("portrait") << QSize(480, 800) << 1.0 << QRect(0, 240, 480, 320) << QRect(0, 240, 480, 320);
    // Smaller than the panel, or unknown: as today, from the corner.
    QTest::newRow("smaller") << QSize(320, 240) << 1.0 << QRect(0, 0, 480, 320) << QRect(0, 0, 480, 320);
    QTest::newRow("narrower") << QSize(400, 1000) << 1.0 << QRect(0, 0, 480, 320) << QRect(0, 0, 480, 320);
    QTest::newRow("unknown") << QSize() << 1.0 << QRect(0, 0, 480, 320) << QRect(0, 0, 480, 320);
}

void TestScreenFit::fit() {
    QFETCH(QSize, screen);
    QFETCH(double, factor);
    QFETCH(QRect, area);
    QFETCH(QRect, scaled);
    const PanelFit fit = fitPanel(screen);
    QCOMPARE(fit.factor, factor);
    QCOMPARE(fit.area, area);
    QCOMPARE(fit.scaledArea(), scaled);
}

void TestScreenFit::framebufferSizeFromPlatform_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QSize>("size");  // invalid: none
    QTest::newRow("size option") << "linuxfb:fb=/no/such/fb:size=800x480:tty=/dev/tty" << QSize(800, 480);
    QTest::newRow("missing device") << "linuxfb:fb=/no/such/fb:tty=/dev/tty" << QSize();
    QTest::newRow("not a frame buffer") << "linuxfb:fb=/dev/null" << QSize();
    QTest::newRow("bad size, missing device") << "linuxfb:size=wide:fb=/no/such/fb" << QSize();
    QTest::newRow("zero size, missing device") << "linuxfb:size=0x320:fb=/no/such/fb" << QSize();
    QTest::newRow("another platform") << "offscreen" << QSize();
    QTest::newRow("eglfs with a size") << "eglfs:size=800x480" << QSize();
    QTest::newRow("nothing chosen") << "" << QSize();
}

void TestScreenFit::framebufferSizeFromPlatform() {
    QFETCH(QString, platform);
    QFETCH(QSize, size);
    const std::optional<QSize> found = framebufferSize(platform);
    QCOMPARE(found.has_value(), size.isValid());
    if (found) QCOMPARE(*found, size);
}

void TestScreenFit::scaledPanelTakesItsAreaAndItsTaps() {
    const PanelFit fit = fitPanel(QSize(800, 600));
    QCOMPARE(fit.factor, kFactor);
    PanelPlacement placement(fit.scaledArea(), nullptr);
    qApp->installEventFilter(&placement);

    WindowRig rig;
    MainWindow& window = *rig.window;
    window.form()->stackedWidget->setCurrentIndex(Page::BalanceMenu);
    window.showFullScreen();  // as on the Pi
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), fit.scaledArea());
    QVERIFY(!window.isFullScreen());
    // Drawn at the screen's own resolution, not enlarged afterwards.
    const QPixmap picture = window.grab();
    QCOMPARE(picture.devicePixelRatio(), kFactor);
    QCOMPARE(picture.size(), fit.area.size());

    // A finger on the middle of the scaled Exposure button, in the screen's
    // pixels: where the button sits on the panel, enlarged, within the area.
    auto* button = rig.find<QPushButton>("BtExposure");
    QVERIFY(button != nullptr && button->isVisible());
    const QPointF onPanel = button->mapTo(&window, button->rect().center());
    const QPointF onScreen = QPointF(fit.area.topLeft()) + onPanel * fit.factor;
    const QPoint inWindow = (onScreen / fit.factor).toPoint() - window.geometry().topLeft();
    QTouchDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(window.windowHandle(), finger).press(0, inWindow, window.windowHandle());
    QTest::touchEvent(window.windowHandle(), finger).release(0, inWindow, window.windowHandle());
    QTRY_COMPARE(window.form()->stackedWidget->currentIndex(), int(Page::Exposure));

    // A dialog that asks for the full screen lies over the panel, no larger.
    QDialog dialog(&window);
    dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.geometry(), fit.scaledArea());
    qApp->removeEventFilter(&placement);
}

int main(int argc, char** argv) {
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kFactor));
    QApplication app(argc, argv);
    TestScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_screenfit.moc"
