// The slot set-up page on the real window: its layout around the "?" button,
// Apply read back from the line, the model buttons, the reset of all seven
// slots and the engineering page's inert Defaults button.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <iterator>
#include <vector>

#include "camera/fields.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "persist_records.h"
#include "support/helpcloser.h"
#include "support/panelfixture.h"
#include "ui/info.h"
#include "ui_info.h"
#include "ui_mainwindow.h"
#include "visca/models.h"

using namespace kdx;
using kdx::test::DialogCloser;
using kdx::test::WindowRig;
using kdx::test::written;

namespace {

// Written out here rather than taken from the window's header, so that a
// slip in either shows.
const QString Plain = QStringLiteral("");
const QString Grey = QStringLiteral("background-color: rgb(75, 75, 75);color: rgb(140, 140, 140);");
const QString Side = QStringLiteral("border-radius:3px;");
const QString SelSide = QStringLiteral("background-color:rgb(209, 203, 13);color: black;border-radius:3px;");

// The 23 buttons a model change clears and greys.
const char* const kFormatButtons[] = {"Bt1080i",   "Bt1080p",   "Bt720p",    "BtUHD",     "BtNTSC",    "BtPAL",
                                      "Bt1080i59", "Bt1080i60", "Bt1080i50", "Bt1080p29", "Bt1080p30", "Bt1080p25",
                                      "Bt720p59",  "Bt720p60",  "Bt720p50",  "Bt720p29",  "Bt720p30",  "Bt720p25",
                                      "Bt1080p59", "Bt1080p50", "Bt1080p60", "BtUHD29",   "BtUHD25"};

const char* const kCameraButtons[] = {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG"};
const char* const kCopyBoxes[] = {"Cpy1", "Cpy2", "Cpy3", "Cpy4", "Cpy5", "Cpy6", "Cpy7"};

// The full-state push of a construction-valued Vella record, with `address`
// as its first byte (the same 22 packets as the push tests expect for 0x81).
QStringList pushTo(const char* address) {
    const QStringList tails = {
        "01 04 24 72 00 01 FF",           // format 1
        "01 04 5B 00 FF",                 // gamma
        "01 04 1E 00 00 00 00 00 00 FF",  // pedestal
        "01 04 39 03 FF",                 // manual exposure
        "01 04 4A 00 00 00 06 FF",        // shutter
        "01 04 4E 00 00 00 00 FF",        // brightness
        "01 04 4C 00 00 00 04 FF",        // gain
        "01 04 4B 00 00 00 09 FF",        // iris
        "01 04 35 05 FF",                 // manual white balance
        "01 04 43 00 00 08 02 FF",        // red gain 130
        "01 04 44 00 00 09 06 FF",        // blue gain 150
        "01 04 49 00 00 00 07 FF",        // saturation
        "01 04 4F 00 00 00 07 FF",        // hue
        "01 04 42 00 00 00 00 FF",        // sharpness
        "01 04 53 00 FF",                 // noise reduction
        "01 04 47 00 00 00 00 FF",        // zoom
        "01 04 38 03 FF",                 // manual focus
        "01 04 48 01 0F 04 00 FF",        // focus 8000
        "01 04 66 03 FF",                 // flip off
        "01 04 61 03 FF",                 // mirror off
        "01 04 51 03 FF",                 // auto IR-cut off
        "01 04 01 03 FF",                 // infrared off
    };
    QStringList out;
    for (const QString& t : tails) out << QString::fromLatin1(address) + QLatin1Char(' ') + t;
    return out;
}

QStackedWidget* pages(WindowRig& rig) { return rig.window->form()->stackedWidget; }
QStackedWidget* outputTree(WindowRig& rig) { return rig.window->form()->OutputTree; }
Camera& selected(WindowRig& rig) { return rig.window->cameraSlots().setcamera(); }

void click(WindowRig& rig, const QString& name) {
    auto* b = rig.window->findChild<QAbstractButton*>(name);
    QVERIFY2(b != nullptr, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

QString textOf(WindowRig& rig, const char* name) {
    QWidget* w = rig.find(name);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return QStringLiteral("<no text widget %1>").arg(QLatin1String(name));
}

// Selects slot n and shows `page` for it, as the operator would have.
void showFor(WindowRig& rig, int n, int page) {
    rig.window->cameraSlots().select(n);
    rig.window->updateui(RefreshArea::Whole, false);
    pages(rig)->setCurrentIndex(page);
    selected(rig).page = page;
}

// Every field of the seven records and every slot label, for "nothing changed".
QStringList snapshot(WindowRig& rig) {
    QStringList out;
    Camera* const all[7] = {camA, camB, camC, camD, camE, camF, camG};
    for (int n = 0; n < 7; ++n) {
        for (std::size_t i = 0; i < fieldCount(); ++i) {
            const Field& f = fieldTable()[i];
            out << QStringLiteral("%1.%2=%3").arg(n + 1).arg(QLatin1String(f.name)).arg(f.get(*all[n]));
        }
        out << textOf(rig, kCameraButtons[n]) << textOf(rig, kCopyBoxes[n]);
    }
    out << QStringLiteral("selected=%1").arg(rig.window->cameraSlots().selected());
    return out;
}

}  // namespace

class SlotSetupApplyTest : public QObject {
    Q_OBJECT

private slots:
    void setupPageClearsHelpButton();
    void helpTapOnSetupTiles_data();
    void helpTapOnSetupTiles();

    void apply_data();
    void apply();

    void modelButtons_data();
    void modelButtons();
    void modelChoiceResetsSettingsOnly();
    void modelButtonsInertInHelpMode_data();
    void modelButtonsInertInHelpMode();

    void resetAllSlots();
    void defaultsButtonHasNoAction();
};

// Nothing of page 10 may lie under the "?" button: a tap there in help mode
// would switch help off instead of explaining the control.
void SlotSetupApplyTest::setupPageClearsHelpButton() {
    WindowRig rig;
    showFor(rig, 1, Page::CamerID);
    QWidget* info = rig.find("BtInfo");
    const QRect helpRect(info->mapTo(rig.window.get(), QPoint(0, 0)), info->size());
    QCOMPARE(helpRect, QRect(10, 280, 30, 30));

    const QList<QWidget*> children = pages(rig)->widget(Page::CamerID)->findChildren<QWidget*>();
    QVERIFY(children.size() >= 15);
    for (QWidget* w : children) {
        const QRect r(w->mapTo(rig.window.get(), QPoint(0, 0)), w->size());
        QVERIFY2(!r.intersects(helpRect), qPrintable(w->objectName()));
    }
    // The two tiles stand level with Apply.
    for (const char* name : {"BtOSL", "BtCamID", "BtApply"}) {
        QWidget* w = rig.find(name);
        const QRect r(w->mapTo(rig.window.get(), QPoint(0, 0)), w->size());
        QVERIFY2(r.top() == 235 && r.height() == 40, name);
    }
}

void SlotSetupApplyTest::helpTapOnSetupTiles_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("topic");
    QTest::newRow("BtOSL") << "BtOSL" << 1;
    QTest::newRow("BtCamID") << "BtCamID" << 2;
}

// Taps through the window at the button's corners and centre, so the widget
// that really lies on top there receives them.
void SlotSetupApplyTest::helpTapOnSetupTiles() {
    QFETCH(QString, control);
    QFETCH(int, topic);
    WindowRig rig;
    DialogCloser closer;
    rig.window->setFixedSize(480, 320);
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    showFor(rig, 1, Page::CamerID);
    infoflag = true;

    QWidget* button = rig.window->findChild<QWidget*>(control);
    const QRect r(button->mapTo(rig.window.get(), QPoint(0, 0)), button->size());
    const QPoint spots[] = {r.center(), r.topLeft() + QPoint(2, 2), r.topRight() + QPoint(-2, 2),
                            r.bottomLeft() + QPoint(2, -2), r.bottomRight() + QPoint(-2, -2)};
    for (const QPoint& p : spots) {
        QTest::mouseClick(rig.window->windowHandle(), Qt::LeftButton, {}, p);
        QVERIFY2(infoflag, qPrintable(QStringLiteral("help switched off at %1,%2").arg(p.x()).arg(p.y())));
    }
    QCOMPARE(closer.topics, std::vector<int>(std::size(spots), topic));
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QVERIFY(written(rig.line).isEmpty());
}

void SlotSetupApplyTest::apply_data() {
    QTest::addColumn<bool>("help");
    QTest::addColumn<int>("editid");
    QTest::addColumn<int>("editlabelnum");
    QTest::addColumn<char>("editlabelchar");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("labelnum");
    QTest::addColumn<QString>("shown");  // on CameraC
    QTest::addColumn<QStringList>("packets");

    QTest::newRow("id 5, label 7") << false << 5 << 7 << ' ' << 5 << 7 << "7" << pushTo("85");
    QTest::newRow("id 5, letter Q") << false << 5 << -18 << 'Q' << 5 << -18 << "Q" << pushTo("85");
    QTest::newRow("id 5, blank") << false << 5 << -1 << ' ' << 5 << -1 << " " << pushTo("85");
    QTest::newRow("id 7, label 0") << false << 7 << 0 << ' ' << 7 << 0 << "0" << pushTo("87");
    QTest::newRow("id 1, label 999") << false << 1 << 999 << ' ' << 1 << 999 << "999" << pushTo("81");
    // An edit copy that never passed the id knob is no camera.
    QTest::newRow("edit id 0 keeps id 3") << false << 0 << 7 << ' ' << 3 << 7 << "7" << pushTo("83");
    QTest::newRow("edit id 8 keeps id 3") << false << 8 << 7 << ' ' << 3 << 7 << "7" << pushTo("83");
    // Edit copies that disagree (a damaged file): the letter follows the number.
    QTest::newRow("letter from the number") << false << 5 << -18 << 'A' << 5 << -18 << "Q" << pushTo("85");
    QTest::newRow("help mode") << true << 5 << 7 << ' ' << 3 << 3 << "3" << QStringList{};
}

// Slot C on the set-up page applies its pending edits.
void SlotSetupApplyTest::apply() {
    QFETCH(bool, help);
    QFETCH(int, editid);
    QFETCH(int, editlabelnum);
    QFETCH(char, editlabelchar);
    QFETCH(int, id);
    QFETCH(int, labelnum);
    QFETCH(QString, shown);
    QFETCH(QStringList, packets);

    WindowRig rig;
    showFor(rig, 3, Page::CamerID);
    Camera& cam = selected(rig);
    QCOMPARE(&cam, camC);
    cam.model = Vella;
    cam.editid = editid;
    cam.editlabelnum = editlabelnum;
    cam.editlabelchar = editlabelchar;
    // A side button still lit from an earlier page: Apply's refresh puts it out.
    rig.find("BtExposure")->setStyleSheet(SelSide);
    infoflag = help;

    click(rig, "BtApply");

    QCOMPARE(written(rig.line), packets);
    QCOMPARE(cam.id, id);
    QCOMPARE(cam.address, 0x80 + id);
    QCOMPARE(cam.labelnum, labelnum);
    QCOMPARE(cam.slot, 3);
    for (int n = 1; n <= 7; ++n) {
        const QString expected = n == 3 ? shown : QString::number(n);
        QCOMPARE(textOf(rig, kCameraButtons[n - 1]), expected);
        QCOMPARE(textOf(rig, kCopyBoxes[n - 1]), QStringLiteral("Cam ") + expected);
    }
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(cam.page, int(Page::CamerID));
    QCOMPARE(rig.window->cameraSlots().selected(), 3);
    QCOMPARE(rig.find("BtExposure")->styleSheet(), help ? SelSide : Side);
    // Only the selected record moves.
    QCOMPARE(camE->id, 5);
    QCOMPARE(camE->address, 0x85);
}

void SlotSetupApplyTest::modelButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");  // on BtCamType2
    QTest::addColumn<QStringList>("grey");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<int>("inner");  // what the resolution button then opens

    // What each model lacks, from its row of offered format codes.
    const QStringList vella{"Bt1080i60", "Bt1080p25", "Bt1080p29", "Bt1080p30", "Bt1080p60",
                            "Bt720p25",  "Bt720p29",  "Bt720p30",  "Bt720p60"};
    const QStringList kite{"BtUHD", "BtUHD29", "BtUHD25", "BtNTSC", "BtPAL", "Bt720p25", "Bt720p30"};
    const QStringList wren{"BtUHD", "BtUHD29", "BtUHD25", "BtNTSC", "BtPAL", "Bt1080p29", "Bt720p29"};

    QTest::newRow("Vella 720p") << "Vella" << 0 << "Tarno Vellacam" << vella << "Bt720p" << 4;
    QTest::newRow("Vella UHD") << "Vella" << 0 << "Tarno Vellacam" << vella << "BtUHD" << 3;
    QTest::newRow("Kite UHD") << "Kite" << 1 << "Brellin Kite L" << kite << "BtUHD" << 0;
    QTest::newRow("Kite 720p") << "Kite" << 1 << "Brellin Kite L" << kite << "Bt720p" << 4;
    QTest::newRow("Wren UHD") << "Wren" << 2 << "Brellin Wren L" << wren << "BtUHD" << 0;
    QTest::newRow("Heron UHD") << "Heron" << 3 << "Brellin Heron L" << QStringList{} << "BtUHD" << 3;
    QTest::newRow("Generic 1080p") << "Generic" << 4 << "Generic" << QStringList{} << "Bt1080p" << 2;
    QTest::newRow("Finch UHD") << "Finch" << 5 << "Brellin Finch L" << kite << "BtUHD" << 0;
}

// A model button on the model page: the record takes the model, the format
// buttons lose the old model's grey and the chosen format's yellow and get
// the new model's grey, and the set-up page comes back. Nothing is sent.
void SlotSetupApplyTest::modelButtons() {
    QFETCH(QString, button);
    QFETCH(int, model);
    QFETCH(QString, name);
    QFETCH(QStringList, grey);
    QFETCH(QString, resolution);
    QFETCH(int, inner);

    WindowRig rig;
    // Start from another model's greys and a highlighted format.
    Camera& cam = selected(rig);
    cam.model = model == Vella ? Kite : Vella;
    cam.outputformat = 9;
    showFor(rig, 1, Page::CameraType);
    rig.window->updateui(RefreshArea::Formats, false);
    QCOMPARE(rig.find(model == Vella ? "BtUHD" : "Bt1080i60")->styleSheet(), Grey);
    QVERIFY(rig.find("Bt720p59")->styleSheet() != Plain);

    click(rig, button);

    QCOMPARE(cam.model, model);
    QCOMPARE(cam.outputformat, 1);
    QCOMPARE(textOf(rig, "BtCamType2"), name);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(cam.page, int(Page::CamerID));
    for (const char* b : kFormatButtons) QVERIFY2(rig.find(b)->styleSheet() == (grey.contains(b) ? Grey : Plain), b);
    QVERIFY(written(rig.line).isEmpty());

    // The format page then offers only what the model has.
    pages(rig)->setCurrentIndex(Page::OutputFormat);
    outputTree(rig)->setCurrentIndex(0);
    click(rig, resolution);
    QCOMPARE(outputTree(rig)->currentIndex(), inner);
    QVERIFY(written(rig.line).isEmpty());
}

// Slot B, a Vella with its picture, exposure, favourites, format and
// pedestal changed, becomes a Heron: settings go back to factory values,
// identity, label and pedestal stay, and the screen shows it.
void SlotSetupApplyTest::modelChoiceResetsSettingsOnly() {
    WindowRig rig;
    Camera& cam = *camB;
    cam.model = Vella;
    cam.wbmode = 2;
    cam.redgain = 200;
    cam.bluegain = 90;
    cam.exposuremode = true;
    cam.shutter = 12;
    cam.gain = 7;
    cam.iris = 3;
    cam.brightness = 5;
    cam.fav1 = 12;
    cam.fav2 = 5;
    cam.fav3 = 4;
    cam.fav4 = 3;
    cam.outputformat = 20;
    cam.pedestal = 9;
    cam.labelnum = -18;
    cam.labelchar = 'Q';
    cam.id = 6;
    cam.address = 0x86;
    showFor(rig, 2, Page::CameraType);
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("1080p - 50 FPS"));
    QCOMPARE(textOf(rig, "CameraB"), QStringLiteral("Q"));
    const QString fav1Before = textOf(rig, "BtFav1");
    QVERIFY(fav1Before != QStringLiteral("Shutter\nSpeed"));

    click(rig, "Heron");

    QCOMPARE(cam.model, int(Heron));
    QCOMPARE(cam.outputformat, 1);
    QCOMPARE(cam.wbmode, 1);
    QCOMPARE(cam.redgain, 130);
    QCOMPARE(cam.bluegain, 150);
    QCOMPARE(cam.exposuremode, false);
    QCOMPARE(cam.shutter, 6);
    QCOMPARE(cam.brightness, 24);
    QCOMPARE((std::vector<int>{cam.fav1, cam.fav2, cam.fav3, cam.fav4}), (std::vector<int>{8, 9, 1, 2}));
    QCOMPARE(cam.pedestal, 9);
    QCOMPARE(cam.labelnum, -18);
    QCOMPARE(cam.labelchar, 'Q');
    QCOMPARE(cam.id, 6);
    QCOMPARE(cam.address, 0x86);
    QCOMPARE(cam.slot, 2);

    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("1080i - 59.94 FPS"));
    QCOMPARE(textOf(rig, "BtCamType2"), QStringLiteral("Brellin Heron L"));
    const QStringList favs{textOf(rig, "BtFav1"), textOf(rig, "BtFav2"), textOf(rig, "BtFav3"), textOf(rig, "BtFav4")};
    QCOMPARE(favs, (QStringList{"Shutter\nSpeed", "Gain", "Red Gain", "Blue Gain"}));
    QCOMPARE(textOf(rig, "CameraB"), QStringLiteral("Q"));
    QCOMPARE(textOf(rig, "Cpy2"), QStringLiteral("Cam Q"));
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CamerID));
    QCOMPARE(cam.page, int(Page::CamerID));
    QCOMPARE(rig.window->cameraSlots().selected(), 2);
    QVERIFY(written(rig.line).isEmpty());
    // The other slots keep their settings.
    QCOMPARE(camA->model, 1);
    QCOMPARE(camA->brightness, 0);
}

void SlotSetupApplyTest::modelButtonsInertInHelpMode_data() {
    QTest::addColumn<QString>("button");
    for (const char* b : {"Vella", "Kite", "Wren", "Heron", "Generic", "Finch"}) QTest::newRow(b) << b;
}

void SlotSetupApplyTest::modelButtonsInertInHelpMode() {
    QFETCH(QString, button);
    WindowRig rig;
    DialogCloser closer;
    Camera& cam = selected(rig);
    cam.redgain = 200;
    cam.outputformat = 2;
    showFor(rig, 1, Page::CameraType);
    cam.model = button == QLatin1String("Wren") ? Kite : Wren;  // never the button's own model
    const int before = cam.model;
    rig.window->updateui(RefreshArea::Formats, false);
    const QString bt1080i60 = rig.find("Bt1080i60")->styleSheet();
    infoflag = true;

    click(rig, button);

    QCOMPARE(cam.model, before);
    QCOMPARE(cam.redgain, 200);
    QCOMPARE(cam.outputformat, 2);
    QCOMPARE(cam.page, int(Page::CameraType));
    QCOMPARE(pages(rig)->currentIndex(), int(Page::CameraType));
    QCOMPARE(rig.find("Bt1080i60")->styleSheet(), bt1080i60);
    QVERIFY(closer.topics.empty());
    QVERIFY(written(rig.line).isEmpty());
}

// Every slot gets its own number back as id, address and label, every
// button and copy box shows it, slot 1 is selected and nothing is sent.
void SlotSetupApplyTest::resetAllSlots() {
    WindowRig rig;
    Camera* const all[7] = {camA, camB, camC, camD, camE, camF, camG};
    for (int n = 1; n <= 7; ++n) {
        Camera& c = *all[n - 1];
        c = testing::changedRecord();
        c.slot = n;
        c.id = 8 - n;  // ids crossed over
        c.address = 0x80 + c.id;
        c.labelnum = -1 - n;  // letters "A" to "G"
        c.labelchar = static_cast<char>(63 + 1 + n);
        rig.window->setcamlabel(n, c);
    }
    QCOMPARE(textOf(rig, "CameraG"), QStringLiteral("G"));
    QCOMPARE(textOf(rig, "Cpy4"), QStringLiteral("Cam D"));
    showFor(rig, 4, Page::Exposure);

    rig.window->admin().factoryreset(false);

    QCOMPARE(rig.window->cameraSlots().selected(), 1);
    QCOMPARE(&selected(rig), camA);
    const Camera changed = testing::changedRecord();
    for (int n = 1; n <= 7; ++n) {
        const Camera& c = *all[n - 1];
        const QByteArray slot = "slot " + QByteArray::number(n);
        QVERIFY2(c.id == n && c.editid == n && c.slot == n, slot);
        QVERIFY2(c.address == 0x80 + n, slot);
        QVERIFY2(c.labelnum == n && c.editlabelnum == n, slot);
        QVERIFY2(c.labelchar == ' ' && c.editlabelchar == ' ', slot);
        // Plus the one-camera reset, which keeps pedestal and digital zoom.
        QVERIFY2(c.brightness == 24 && c.redgain == 130 && c.model == 1 && c.page == 0, slot);
        QVERIFY2(c.pedestal == changed.pedestal && c.dzoom == changed.dzoom, slot);
        QCOMPARE(textOf(rig, kCameraButtons[n - 1]), QString::number(n));
        QCOMPARE(textOf(rig, kCopyBoxes[n - 1]), QStringLiteral("Cam %1").arg(n));
    }
    QCOMPARE(textOf(rig, "BtCamType2"), QStringLiteral("Brellin Kite L"));
    QVERIFY(written(rig.line).isEmpty());
}

// Page 17 can only come back from a damaged settings file; one tap on its
// Defaults button must not wipe all seven slots.
void SlotSetupApplyTest::defaultsButtonHasNoAction() {
    WindowRig rig;
    Camera* const all[7] = {camA, camB, camC, camD, camE, camF, camG};
    for (int n = 1; n <= 7; ++n) {
        *all[n - 1] = testing::changedRecord();
        all[n - 1]->slot = n;
        rig.window->setcamlabel(n, *all[n - 1]);
    }
    showFor(rig, 3, Page::Engineering);
    const QStringList before = snapshot(rig);

    click(rig, "Defaults");

    QCOMPARE(snapshot(rig), before);
    QCOMPARE(pages(rig)->currentIndex(), int(Page::Engineering));
    QVERIFY(written(rig.line).isEmpty());
}

QTEST_MAIN(SlotSetupApplyTest)
#include "test_slotsetup_apply.moc"
