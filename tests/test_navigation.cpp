// Page navigation, press-and-hold and help mode of the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <vector>

#include "camera/pages.h"
#include "camera/panelflags.h"
#include "support/helpcloser.h"
#include "support/panelfixture.h"
#include "ui/info.h"
#include "ui/styles.h"
#include "ui_info.h"
#include "ui_mainwindow.h"
#include "visca/models.h"

using namespace kdx;
using kdx::test::DialogCloser;
using kdx::test::WindowRig;

namespace {

// Marks hold rows whose control is not a favourite button. Those rows start on page 11 and skip
// the favslot check.
constexpr int kNoCheck = -1;

// The main stacked widget, the selected camera's record, and the hold timer found by its object
// name. holdArmed counts a missing timer as not armed.
QStackedWidget* pages(WindowRig& rig) { return rig.window->form()->stackedWidget; }
Camera& selected(WindowRig& rig) { return rig.window->cameraSlots().setcamera(); }
QTimer* holdTimer(WindowRig& rig) { return rig.window->findChild<QTimer*>(QStringLiteral("holdtimer")); }
bool holdArmed(WindowRig& rig) { return holdTimer(rig) != nullptr && holdTimer(rig)->isActive(); }

// Press and release are separate mouse events so a test can inspect the window while the button is
// held down; tap sends both with nothing in between.
void press(WindowRig& rig, const char* name) { QTest::mousePress(rig.find<QAbstractButton>(name), Qt::LeftButton); }
void release(WindowRig& rig, const char* name) { QTest::mouseRelease(rig.find<QAbstractButton>(name), Qt::LeftButton); }
void tap(WindowRig& rig, const char* name) {
    press(rig, name);
    release(rig, name);
}

// What the hold timer does when its two seconds are up, without waiting for them.
void fireHold(WindowRig& rig) {
    // Stopping the timer before emitting its timeout keeps the real shot from firing a second time
    // later in the test. Emitting the signal by name runs whatever the window connected to it, as
    // expiry would.
    QTimer* timer = holdTimer(rig);
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QVERIFY(timer->isSingleShot());
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout");
}

// Shows `page` for the selected camera as if the operator had navigated there.
void showPage(WindowRig& rig, int page) {
    // Both are set so the shown page and the camera's remembered page agree, as they do after real
    // navigation.
    pages(rig)->setCurrentIndex(page);
    selected(rig).page = page;
}

}  // namespace

// QtTest runs these slots in declaration order, each with its _data function supplying rows where
// one is declared.
class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    void everySlotFindsItsWidget();

    void navigationTable_data();
    void navigationTable();
    void innerStacks_data();
    void innerStacks();
    void resolutionNeedsAnOfferedFormat_data();
    void resolutionNeedsAnOfferedFormat();
    void lensButtonDependsOnModel_data();
    void lensButtonDependsOnModel();
    void chooserArrowsRunZeroOneThreeTwo();
    void advancedResetsOutputTree();
    void unrememberedPagesReturnToSetUp();

    void functionList_data();
    void functionList();
    void favouriteTapsMoveTheKnobs();

    void shortCameraPressShowsRememberedPage();
    void cameraHoldOpensSetUp();
    void holdRoutes_data();
    void holdRoutes();
    void releaseDisarmsTheHold();

    void helpModeSideButtonsInert();
    void helpIntroductionOnlyOnce();
    void helpBlinkAndSwitchOff();
    void helpTopics_data();
    void helpTopics();
    void helpCameraPressKeepsSlot();
    void helpControlsQuietOutsideHelpMode();
    void infoDialogPagesAndTapAnywhere_data();
    void infoDialogPagesAndTapAnywhere();
};

// ---------------------------------------------------------------------------

namespace {
// Collects every message, of any type, while installed during everySlotFindsItsWidget.
QStringList capturedWarnings;
void captureWarnings(QtMsgType, const QMessageLogContext&, const QString& message) { capturedWarnings << message; }
}  // namespace

void NavigationTest::everySlotFindsItsWidget() {
    // A slot whose name does not match a widget is silently dead on the
    // panel; connectSlotsByName only says so in a warning.
    capturedWarnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    {
        // The window and an Info dialog parented to it are both built while the handler is
        // installed, so warnings from either one's slot connections are captured.
        WindowRig rig;
        Info dialog(rig.window.get());
    }
    qInstallMessageHandler(previous);
    for (const QString& message : capturedWarnings)
        QVERIFY2(!message.contains(QLatin1String("connectSlotsByName")), qPrintable(message));
}

// Each control yields two rows. The row outside help mode expects shown and remembered. The row in
// help mode expects the same when the control is not blocked, and the start page 2 for both when
// it is. Save_2 shows page 5 while the camera still remembers 2, so such pages are not remembered.
// BacktoMenuG, BacktoCamID_6 and BacktoCamID_7 also work in help mode.
void NavigationTest::navigationTable_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("remembered");

    // Every test starts on page 2 with the camera remembering page 2, a page
    // no control opens.
    constexpr int start = 2;
    // shown is the main page after the click, remembered is the selected camera's page afterwards,
    // and blocked says whether help mode ignores the control.
    struct Row {
        const char* control;
        int shown;
        int remembered;
        bool blocked;
    };
    const Row rows[] = {
        {"BtWB", 0, 0, true},
        {"BtAdjust", 3, 3, true},
        {"BtExposure", 7, 7, true},
        {"BtAdvanced", 6, 6, true},
        {"BtFav", 15, 15, true},
        {"Predefined", 4, 4, true},
        {"BacktoMenuG", 0, 0, false},
        {"OSM", 19, 19, true},
        {"BacktoCamID_6", 6, 6, false},
        {"BacktoCamID_7", 6, 6, false},
        {"Save_2", 5, start, true},
        {"Load_2", 13, start, true},
        {"BtCamType2", 8, start, true},
        {"BtCamOutput2", 1, start, true},
        {"Local", 14, start, true},
        {"BtMigrate", 18, 18, true},
        {"BtLoad", 12, start, true},
        {"BacktoCamID", 10, 10, true},
        {"BacktoCamID_2", 10, 10, true},
        {"BacktoCamID_3", 10, 10, true},
        {"BacktoCamID_4", 10, 10, true},
        {"BacktoCamID_5", 10, 10, true},
        {"BacktoCamIDCT", 10, 10, true},
        {"BacktoCamID2", 10, start, true},
        {"BacktoSet2", 11, 11, true},
        {"BacktoSet2_2", 11, 11, true},
        {"BacktoSet2_3", 11, 11, true},
        {"BacktoSet2_4", 11, 11, true},
        {"BacktoZoom", 11, 11, true},
    };
    for (const Row& r : rows) {
        QTest::addRow("%s", r.control) << r.control << false << r.shown << r.remembered;
        if (r.blocked)
            QTest::addRow("%s in help mode", r.control) << r.control << true << start << start;
        else
            QTest::addRow("%s in help mode", r.control) << r.control << true << r.shown << r.remembered;
    }
}

void NavigationTest::navigationTable() {
    QFETCH(QString, control);
    QFETCH(bool, help);
    QFETCH(int, shown);
    QFETCH(int, remembered);

    WindowRig rig;
    showPage(rig, 2);
    // Setting infoflag directly switches help mode on or off without pressing BtInfo, so no
    // introduction dialog appears.
    infoflag = help;
    auto* button = rig.window->findChild<QPushButton*>(control);
    QVERIFY(button != nullptr);
    // click() sends a whole press and release, so none of these rows leaves a hold pending.
    button->click();
    QCOMPARE(pages(rig)->currentIndex(), shown);
    QCOMPARE(selected(rig).page, remembered);
}

// The chooser rows give its order: onward from 0 to 1 to 3 to 2, and back the same way. The four
// OutputTree back buttons return to inner page 0 outside help mode and leave the inner page alone
// in it.
void NavigationTest::innerStacks_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("stack");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");

    // The chooser arrows and the camera bar work in help mode too.
    for (bool help : {false, true}) {
        const char* mode = help ? " in help mode" : "";
        QTest::addRow("more%s", mode) << "more" << help << "FunctionList" << 0 << 1;
        QTest::addRow("back%s", mode) << "back" << help << "FunctionList" << 1 << 0;
        QTest::addRow("topage2%s", mode) << "topage2" << help << "FunctionList" << 1 << 3;
        QTest::addRow("page3to2%s", mode) << "page3to2" << help << "FunctionList" << 3 << 1;
        QTest::addRow("page3to4%s", mode) << "page3to4" << help << "FunctionList" << 3 << 2;
        QTest::addRow("topage1%s", mode) << "topage1" << help << "FunctionList" << 2 << 3;
        QTest::addRow("BtCamerasR%s", mode) << "BtCamerasR" << help << "Camerabar" << 0 << 1;
        QTest::addRow("BtCamerasL%s", mode) << "BtCamerasL" << help << "Camerabar" << 1 << 0;
    }
    QTest::newRow("Back1080i") << "Back1080i" << false << "OutputTree" << 1 << 0;
    QTest::newRow("Back1080p") << "Back1080p" << false << "OutputTree" << 2 << 0;
    QTest::newRow("BackUHD") << "BackUHD" << false << "OutputTree" << 3 << 0;
    QTest::newRow("Back720") << "Back720" << false << "OutputTree" << 4 << 0;
    QTest::newRow("Back1080i in help mode") << "Back1080i" << true << "OutputTree" << 1 << 1;
    QTest::newRow("Back720 in help mode") << "Back720" << true << "OutputTree" << 4 << 4;
}

void NavigationTest::innerStacks() {
    QFETCH(QString, control);
    QFETCH(bool, help);
    QFETCH(QString, stack);
    QFETCH(int, from);
    QFETCH(int, to);

    WindowRig rig;
    // Page 16 is the favourites list, and every row checks that it is still the main page after
    // the inner page changes.
    showPage(rig, 16);
    auto* inner = rig.window->findChild<QStackedWidget*>(stack);
    QVERIFY(inner != nullptr);
    inner->setCurrentIndex(from);
    infoflag = help;
    rig.window->findChild<QPushButton*>(control)->click();
    QCOMPARE(inner->currentIndex(), to);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::FavList));  // the main page stays
}

void NavigationTest::resolutionNeedsAnOfferedFormat_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("inner");

    // Models without UHD leave the output tree on page 0, while models offering it open inner page
    // 3. Help mode blocks even an offered format.
    QTest::newRow("Kite has no UHD") << int(Kite) << "BtUHD" << false << 0;
    QTest::newRow("Finch has no UHD") << int(Finch) << "BtUHD" << false << 0;
    QTest::newRow("Heron UHD") << int(Heron) << "BtUHD" << false << 3;
    QTest::newRow("Vella UHD") << int(Vella) << "BtUHD" << false << 3;
    QTest::newRow("Vella 720p (two rates)") << int(Vella) << "Bt720p" << false << 4;
    QTest::newRow("Kite 1080i") << int(Kite) << "Bt1080i" << false << 1;
    QTest::newRow("Wren 1080p") << int(Wren) << "Bt1080p" << false << 2;
    QTest::newRow("help mode") << int(Heron) << "BtUHD" << true << 0;
}

void NavigationTest::resolutionNeedsAnOfferedFormat() {
    QFETCH(int, model);
    QFETCH(QString, control);
    QFETCH(bool, help);
    QFETCH(int, inner);

    WindowRig rig;
    selected(rig).model = model;
    // The output tree is reset to 0 first, so a refused click shows as index 0.
    pages(rig)->setCurrentIndex(1);
    rig.window->form()->OutputTree->setCurrentIndex(0);
    infoflag = help;
    rig.window->findChild<QPushButton*>(control)->click();
    QCOMPARE(rig.window->form()->OutputTree->currentIndex(), inner);
}

void NavigationTest::lensButtonDependsOnModel_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("page");
    // Kite and Finch send the digital zoom button to page 28 and every other model sends it to
    // page 11; the camera remembers the page either way.
    QTest::newRow("Kite") << int(Kite) << 28;
    QTest::newRow("Finch") << int(Finch) << 28;
    QTest::newRow("Vella") << int(Vella) << 11;
    QTest::newRow("Wren") << int(Wren) << 11;
    QTest::newRow("Heron") << int(Heron) << 11;
    QTest::newRow("Generic") << int(Generic) << 11;
}

void NavigationTest::lensButtonDependsOnModel() {
    QFETCH(int, model);
    QFETCH(int, page);
    WindowRig rig;
    selected(rig).model = model;
    rig.find<QPushButton>("BtDZoom")->click();
    QCOMPARE(pages(rig)->currentIndex(), page);
    QCOMPARE(selected(rig).page, page);

    // In help mode the button is blocked, and from page 0 the window stays on the balance menu.
    showPage(rig, 0);
    infoflag = true;
    rig.find<QPushButton>("BtDZoom")->click();
    QCOMPARE(pages(rig)->currentIndex(), int(Page::BalanceMenu));
}

void NavigationTest::chooserArrowsRunZeroOneThreeTwo() {
    // Walk the chooser by the arrow that sits on the page being shown, so
    // that a button on the wrong inner page shows up as well.
    WindowRig rig;
    QStackedWidget* list = rig.window->form()->FunctionList;
    // Finds the button on the currently shown inner page whose text is the given arrow, clicks it
    // and returns the new index, or -1 when that page has no such arrow. An arrow placed on the
    // wrong inner page therefore makes a step fail or go astray.
    auto step = [&](const QString& arrow) {
        for (QPushButton* b : list->currentWidget()->findChildren<QPushButton*>()) {
            if (b->text() == arrow) {
                b->click();
                return list->currentIndex();
            }
        }
        return -1;
    };
    // The two arrow characters used as the chooser buttons' texts.
    const QString right = QString(QChar(0x27A1));
    const QString left = QString(QChar(0x2B05));

    list->setCurrentIndex(0);
    std::vector<int> forward;
    // Three steps right from 0 pass 1 and 3 and end on 2, the last page; three steps left then
    // retrace 3, 1 and 0.
    for (int n = 0; n < 3; ++n) forward.push_back(step(right));
    QCOMPARE(forward, (std::vector<int>{1, 3, 2}));
    QCOMPARE(step(right), -1);  // the last page has no way on

    std::vector<int> backward;
    for (int n = 0; n < 3; ++n) backward.push_back(step(left));
    QCOMPARE(backward, (std::vector<int>{3, 1, 0}));
    QCOMPARE(step(left), -1);
}

void NavigationTest::advancedResetsOutputTree() {
    WindowRig rig;
    rig.window->form()->OutputTree->setCurrentIndex(3);
    // Outside help mode the button sends the output tree back to its first page and shows the top
    // advanced menu.
    rig.find<QPushButton>("BtAdvanced")->click();
    QCOMPARE(rig.window->form()->OutputTree->currentIndex(), 0);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::AdvancedMenuTop));

    // Blocked in help mode: neither the inner page nor the main page moves.
    showPage(rig, 0);
    rig.window->form()->OutputTree->setCurrentIndex(3);
    infoflag = true;
    rig.find<QPushButton>("BtAdvanced")->click();
    QCOMPARE(rig.window->form()->OutputTree->currentIndex(), 3);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::BalanceMenu));
}

void NavigationTest::unrememberedPagesReturnToSetUp() {
    // Save_2, then another camera and back: the set-up page, not the save menu.
    WindowRig rig;
    // Camera B remembers the adjust menu. Camera A stands on page 10 when Save_2 opens the save
    // page, which is not stored. Coming back to camera A therefore shows page 10 again, and its
    // record still says 10. Camera A is slot 1 and camera B slot 2.
    camB->page = Page::AdjustMenu;
    showPage(rig, 10);
    rig.find<QPushButton>("Save_2")->click();
    QCOMPARE(pages(rig)->currentIndex(), int(Page::Save));

    tap(rig, "CameraB");
    QCOMPARE(rig.window->cameraSlots().selected(), 2);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::AdjustMenu));
    tap(rig, "CameraA");
    QCOMPARE(rig.window->cameraSlots().selected(), 1);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(camA->page, 10);
}

// ---------------------------------------------------------------------------

void NavigationTest::functionList_data() {
    // Code 0 means the click must be refused; any other code is the value expected in the
    // favourite. Refused cases are functions a model cannot take, gain in automatic exposure, AE
    // offset in manual, and anything in help mode. Pedestal, for example, is refused on Vella but
    // stored as 17 on Kite.
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("help");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("code");  // 0: refused

    QTest::newRow("zoom on Kite") << int(Kite) << false << false << "F_zoom" << 0;
    QTest::newRow("iris on Finch") << int(Finch) << false << false << "F_iris" << 0;
    QTest::newRow("pedestal on Vella") << int(Vella) << false << false << "F_pedestal" << 0;
    QTest::newRow("gain in automatic") << int(Generic) << true << false << "F_gain" << 0;
    QTest::newRow("AE offset in manual") << int(Generic) << false << false << "F_aeoffset" << 0;
    QTest::newRow("help mode") << int(Generic) << false << true << "F_wbred" << 0;
    QTest::newRow("zoom on Vella") << int(Vella) << false << false << "F_zoom" << 6;
    QTest::newRow("pedestal on Kite") << int(Kite) << false << false << "F_pedestal" << 17;
    QTest::newRow("AE offset in automatic") << int(Kite) << true << false << "F_aeoffset" << 16;
    QTest::newRow("digital zoom anywhere") << int(Kite) << false << false << "F_dzoom" << 15;
    QTest::newRow("hue") << int(Heron) << false << false << "F_hue" << 12;
}

void NavigationTest::functionList() {
    QFETCH(int, model);
    QFETCH(bool, automatic);
    QFETCH(bool, help);
    QFETCH(QString, control);
    QFETCH(int, code);

    WindowRig rig;
    Camera& cam = selected(rig);
    cam.model = model;
    cam.exposuremode = automatic;
    // favslot 2 sends the choice into fav2, whose old value is kept to prove a refused click
    // leaves it alone. An accepted choice also shows the favourites page 15 and stores it as the
    // camera's page.
    cam.favslot = 2;
    const int before = cam.fav2;
    showPage(rig, 16);
    infoflag = help;
    rig.window->findChild<QPushButton*>(control)->click();
    if (code == 0) {
        QCOMPARE(pages(rig)->currentIndex(), int(Page::FavList));
        QCOMPARE(cam.page, 16);
        QCOMPARE(cam.fav2, before);
    } else {
        QCOMPARE(pages(rig)->currentIndex(), int(Page::Favorites));
        QCOMPARE(cam.page, 15);
        QCOMPARE(cam.fav2, code);
    }
}

void NavigationTest::favouriteTapsMoveTheKnobs() {
    WindowRig rig;
    Camera& cam = selected(rig);
    // BtFav3 and BtFav4 set the left and right flags. BtFav1 clears only the left flag and BtFav2
    // only the right one, so 1 and 3 share one flag and 2 and 4 the other.
    rig.find<QPushButton>("BtFav3")->click();
    rig.find<QPushButton>("BtFav4")->click();
    QVERIFY(cam.leftfav3);
    QVERIFY(cam.rightfav4);
    rig.find<QPushButton>("BtFav1")->click();
    QVERIFY(!cam.leftfav3);
    QVERIFY(cam.rightfav4);
    rig.find<QPushButton>("BtFav2")->click();
    QVERIFY(!cam.rightfav4);
    QVERIFY(!holdArmed(rig));  // each release ended its hold
}

// ---------------------------------------------------------------------------

void NavigationTest::shortCameraPressShowsRememberedPage() {
    WindowRig rig;
    camC->page = Page::Exposure;
    showPage(rig, 0);
    // The camera is selected and the hold timer started as soon as the button goes down, but the
    // page waits for the release. Released early, the press shows camera C's remembered exposure
    // page 7 and puts the camera bar back on its first page.
    press(rig, "CameraC");
    QCOMPARE(rig.window->cameraSlots().selected(), 3);  // selected on the way down
    QVERIFY(holdArmed(rig));
    QCOMPARE(pages(rig)->currentIndex(), int(Page::BalanceMenu));
    release(rig, "CameraC");
    QVERIFY(!holdArmed(rig));
    QCOMPARE(pages(rig)->currentIndex(), int(Page::Exposure));
    QCOMPARE(camC->page, 7);
    QCOMPARE(rig.window->form()->Camerabar->currentIndex(), 0);
}

void NavigationTest::cameraHoldOpensSetUp() {
    WindowRig rig;
    // The edit fields start with different values so that the copy shows. The hold must copy id
    // and both label fields into the edit fields, store the page it left (7) in prevpage and open
    // the set-up page 10. The release that follows changes neither the page nor the selection.
    camC->page = Page::Exposure;
    camC->id = 5;
    camC->labelnum = -3;
    camC->labelchar = 'B';
    camC->editid = 1;
    camC->editlabelnum = 42;
    camC->editlabelchar = ' ';
    press(rig, "CameraC");
    fireHold(rig);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(camC->page, 10);
    QCOMPARE(camC->prevpage, 7);
    QCOMPARE(camC->editid, 5);
    QCOMPARE(camC->editlabelnum, -3);
    QCOMPARE(camC->editlabelchar, 'B');
    release(rig, "CameraC");
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(rig.window->cameraSlots().selected(), 3);
}

void NavigationTest::holdRoutes_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("favslot");

    // Zoom, pan and tilt buttons held from page 11 open their set-up pages 24 to 27. Each
    // favourite button held from page 15 opens the function list on page 16 and sets its favslot
    // on the press.
    QTest::newRow("Wide") << "Wide" << 25 << kNoCheck;
    QTest::newRow("Tele") << "Tele" << 24 << kNoCheck;
    QTest::newRow("BigTilt") << "BigTilt" << 27 << kNoCheck;
    QTest::newRow("BigPan") << "BigPan" << 26 << kNoCheck;
    QTest::newRow("BtFav1") << "BtFav1" << 16 << 1;
    QTest::newRow("BtFav2") << "BtFav2" << 16 << 2;
    QTest::newRow("BtFav3") << "BtFav3" << 16 << 3;
    QTest::newRow("BtFav4") << "BtFav4" << 16 << 4;
}

void NavigationTest::holdRoutes() {
    QFETCH(QString, control);
    QFETCH(int, page);
    QFETCH(int, favslot);
    const QByteArray name = control.toLatin1();

    WindowRig rig;
    DialogCloser closer;  // a favourite tap in help mode explains itself
    selected(rig).model = Generic;
    // Rows with kNoCheck start on page 11 and favourite rows on page 15.
    showPage(rig, favslot == kNoCheck ? 11 : 15);
    press(rig, name.constData());
    if (favslot != kNoCheck) QCOMPARE(selected(rig).favslot, favslot);  // set on the way down
    fireHold(rig);
    QCOMPARE(pages(rig)->currentIndex(), page);
    QCOMPARE(selected(rig).page, page);
    release(rig, name.constData());
    QVERIFY(!holdArmed(rig));

    // The camera remembers the set-up page.
    tap(rig, "CameraB");
    tap(rig, "CameraA");
    // Selecting camera B and then A brings the page back, so the hold stored it as camera A's
    // page.
    QCOMPARE(pages(rig)->currentIndex(), page);

    // Held in help mode: nothing is armed.
    showPage(rig, 11);
    infoflag = true;
    // With help mode on, the press arms no timer. A favourite button shows its help text instead,
    // which the closer dismisses, and the page stays on 11.
    press(rig, name.constData());
    QVERIFY(!holdArmed(rig));
    release(rig, name.constData());
    QCOMPARE(pages(rig)->currentIndex(), int(Page::ZFPTPage));
}

void NavigationTest::releaseDisarmsTheHold() {
    // A late timeout after the release must not run the released control's
    // slot, nor may a second press leave the first one's slot connected.
    WindowRig rig;
    // A timeout emitted after the release must find nothing connected, so page 11 stays shown and
    // stays remembered.
    showPage(rig, 11);
    press(rig, "Tele");
    release(rig, "Tele");
    QMetaObject::invokeMethod(holdTimer(rig), "timeout");
    QCOMPARE(pages(rig)->currentIndex(), int(Page::ZFPTPage));
    QCOMPARE(selected(rig).page, 11);

    // Tele and BigPan are pressed with no release between. The single hold timer must run only
    // BigPan's route to page 26, and no second timer may appear.
    press(rig, "Tele");
    press(rig, "BigPan");
    fireHold(rig);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::PanSet));
    QCOMPARE(rig.window->findChildren<QTimer*>(QStringLiteral("holdtimer")).size(), 1);
}

// ---------------------------------------------------------------------------

void NavigationTest::helpModeSideButtonsInert() {
    WindowRig rig;
    DialogCloser closer;
    // Marking the introduction as shown lets BtInfo switch help on without a dialog. The side menu
    // buttons are then ignored, while the camera bar arrow and BacktoMenuG still work, and none of
    // them shows a topic.
    rig.window->setHelpIntroduced(true);
    showPage(rig, 4);
    rig.find<QPushButton>("BtInfo")->click();
    QVERIFY(infoflag);

    for (const char* side : {"BtWB", "BtAdjust", "BtExposure", "BtDZoom", "BtAdvanced", "BtFav"}) {
        rig.find<QPushButton>(side)->click();
        QCOMPARE(pages(rig)->currentIndex(), int(Page::PredefWB));
        QCOMPARE(selected(rig).page, 4);
    }
    rig.find<QPushButton>("BtCamerasR")->click();
    QCOMPARE(rig.window->form()->Camerabar->currentIndex(), 1);
    rig.find<QPushButton>("BacktoMenuG")->click();
    QCOMPARE(pages(rig)->currentIndex(), int(Page::BalanceMenu));
    QCOMPARE(selected(rig).page, 0);
    QVERIFY(closer.topics.empty());
}

void NavigationTest::helpIntroductionOnlyOnce() {
    WindowRig rig;
    DialogCloser closer;
    // Starts true, so the check passes only if the callback ran while the dialog was open and
    // found no running blink timer.
    bool blinkingDuringIntroduction = true;
    closer.whileOpen = [&] {
        auto* timer = rig.window->findChild<QTimer*>(QStringLiteral("helptimer"));
        blinkingDuringIntroduction = timer != nullptr && timer->isActive();
    };
    QVERIFY(!rig.window->helpIntroduced());  // a new window has not shown it
    QPushButton* info = rig.find<QPushButton>("BtInfo");

    // The first switch-on shows topic 4, the introduction. Switching off and on twice more shows
    // nothing new, so the window keeps that state for its lifetime.
    info->click();
    QVERIFY(infoflag);
    QCOMPARE(closer.topics, std::vector<int>{4});
    QVERIFY(!blinkingDuringIntroduction);  // the "?" blinks only after the text

    info->click();
    QVERIFY(!infoflag);
    info->click();
    QVERIFY(infoflag);
    info->click();
    QCOMPARE(closer.topics, std::vector<int>{4});
}

void NavigationTest::helpBlinkAndSwitchOff() {
    WindowRig rig;
    DialogCloser closer;
    rig.window->setHelpIntroduced(true);
    QVERIFY(!rig.window->helpBlink());
    QPushButton* info = rig.find<QPushButton>("BtInfo");

    // Two rounds show that switching help on again reuses the one blink timer, and that switching
    // off restores the plain style in either blink phase. Round 0 is plain when switched off, and
    // round 1 adds a tick so it is blue.
    for (int round = 0; round < 2; ++round) {
        info->click();
        const auto timers = rig.window->findChildren<QTimer*>(QStringLiteral("helptimer"));
        QCOMPARE(timers.size(), 1);  // one blink timer, however often help is switched on
        QTimer* timer = timers.front();
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(timer->interval(), 1000);
        QCOMPARE(info->styleSheet(), kStyleHelp);  // blue at once, before the first tick

        // The first tick sets helpBlink and keeps the help style, and the second clears it and
        // shows the plain style, so the style alternates with each one-second tick.
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(rig.window->helpBlink());
        QCOMPARE(info->styleSheet(), kStyleHelp);
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(!rig.window->helpBlink());
        QCOMPARE(info->styleSheet(), kStylePlain);
        if (round == 1) QMetaObject::invokeMethod(timer, "timeout");  // switch off while blue

        // Switching off stops the timer and clears the blink state, whichever phase it was in.
        info->click();
        QVERIFY(!infoflag);
        QVERIFY(!timer->isActive());
        QVERIFY(!rig.window->helpBlink());
        QCOMPARE(info->styleSheet(), kStylePlain);
    }
    QVERIFY(closer.topics.empty());
}

void NavigationTest::helpTopics_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("topic");
    // Every camera button shows topic 0, BtOSL and BtCamID each have their own topic, and all four
    // favourite buttons share topic 3.
    for (const char* camera : {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG"})
        QTest::newRow(camera) << camera << 0;
    QTest::newRow("BtOSL") << "BtOSL" << 1;
    QTest::newRow("BtCamID") << "BtCamID" << 2;
    for (const char* fav : {"BtFav1", "BtFav2", "BtFav3", "BtFav4"}) QTest::newRow(fav) << fav << 3;
}

void NavigationTest::helpTopics() {
    QFETCH(QString, control);
    QFETCH(int, topic);
    WindowRig rig;
    DialogCloser closer;
    Camera& cam = selected(rig);
    // The favourite flags and favslot are set beforehand so that any tap that changed them would
    // show.
    cam.leftfav3 = true;
    cam.rightfav4 = true;
    cam.favslot = 1;
    infoflag = true;
    const QByteArray name = control.toLatin1();
    // In help mode a tap only shows the control's topic. Camera A stays selected whichever camera
    // button was tapped, and no hold is armed.
    tap(rig, name.constData());
    QCOMPARE(closer.topics, std::vector<int>{topic});
    QCOMPARE(rig.window->cameraSlots().selected(), 1);
    QVERIFY(!holdArmed(rig));
    if (control.startsWith(QLatin1String("BtFav"))) {
        // The favourite buttons only explain themselves: no knob moves and no
        // position is picked for the function list.
        QVERIFY(cam.leftfav3);
        QVERIFY(cam.rightfav4);
        QCOMPARE(cam.favslot, 1);
    }
}

void NavigationTest::helpCameraPressKeepsSlot() {
    WindowRig rig;
    DialogCloser closer;
    rig.window->setHelpIntroduced(true);
    camA->page = Page::Exposure;
    camC->page = Page::AdjustMenu;
    showPage(rig, 7);
    rig.find<QPushButton>("BtInfo")->click();
    QVERIFY(infoflag);
    // In help mode the topic comes on the press, not the release, and camera C is not selected.
    // Releasing leaves camera A's page instead of camera C's remembered adjust menu.
    press(rig, "CameraC");
    QCOMPARE(closer.topics, std::vector<int>{0});
    QCOMPARE(rig.window->cameraSlots().selected(), 1);
    QVERIFY(!holdArmed(rig));
    release(rig, "CameraC");
    QCOMPARE(pages(rig)->currentIndex(), int(Page::Exposure));  // still camera A's page
    QCOMPARE(closer.topics, std::vector<int>{0});

    // Help mode is still on, so the controls with a help text stay blue.
    QCOMPARE(rig.find<QPushButton>("CameraC")->styleSheet(), kStyleHelpCamera);
    QCOMPARE(rig.find<QPushButton>("CameraA")->styleSheet(), kStyleHelpCamera);
    QCOMPARE(rig.find<QPushButton>("BtFav1")->styleSheet(), kStyleHelp);
    QCOMPARE(rig.find<QPushButton>("BtOSL")->styleSheet(), kStyleHelpLabel);
}

void NavigationTest::helpControlsQuietOutsideHelpMode() {
    WindowRig rig;
    DialogCloser closer;
    // Outside help mode these two controls open no topic, and the window is on the camera ID page
    // afterwards.
    showPage(rig, 10);
    rig.find<QPushButton>("BtOSL")->click();
    rig.find<QPushButton>("BtCamID")->click();
    QVERIFY(closer.topics.empty());
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
}

void NavigationTest::infoDialogPagesAndTapAnywhere_data() {
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("title");
    // Each topic index must show a page of the info dialog whose text contains this title.
    QTest::newRow("camera") << 0 << "Camera Selection";
    QTest::newRow("label") << 1 << "KDX Label";
    QTest::newRow("camera id") << 2 << "Camera ID";
    QTest::newRow("favourites") << 3 << "Favorites";
    QTest::newRow("help mode") << 4 << "Help Mode";
}

void NavigationTest::infoDialogPagesAndTapAnywhere() {
    QFETCH(int, topic);
    QFETCH(QString, title);
    Info dialog;
    // settext picks the dialog page for the topic. The dialog is full screen, with its minimum and
    // maximum sizes both 480 by 320, so it cannot be resized.
    dialog.settext(topic);
    QVERIFY(dialog.windowState() & Qt::WindowFullScreen);
    QCOMPARE(dialog.minimumSize(), QSize(480, 320));
    QCOMPARE(dialog.maximumSize(), QSize(480, 320));
    auto* text = dialog.form()->stackedWidget->currentWidget()->findChild<QTextEdit*>();
    QVERIFY(text != nullptr);
    QVERIFY2(text->toPlainText().contains(title), qPrintable(text->toPlainText()));

    dialog.show();
    QVERIFY(dialog.isVisible());
    // The transparent button lies over the text and the "X": every tap hits it.
    for (QPoint where : {QPoint(240, 160), QPoint(450, 30), QPoint(5, 315)})
        QCOMPARE(dialog.childAt(where), static_cast<QWidget*>(dialog.form()->Button));
    // One click on that button hides the dialog.
    QTest::mouseClick(dialog.form()->Button, Qt::LeftButton, {}, QPoint(240, 160));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(NavigationTest)
#include "test_navigation.moc"
