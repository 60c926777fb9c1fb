// The screen refresh on the real window: texts and style sheets of each area
// after the record changes, and the bindings the full refresh rebuilds.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QtTest>

#include "camera/pages.h"
#include "camera/panelflags.h"
#include "support/panelfixture.h"
#include "visca/formats.h"
#include "visca/models.h"

using kdx::Camera;
using kdx::Page;
using kdx::RefreshArea;
using kdx::test::WindowRig;

namespace {

// The run-time style texts, written out here rather than taken from the
// window's header so that a slip in either shows.
const QString Plain = QStringLiteral("");
// Exact style text for the yellow highlight; every check compares whole style sheets by string
// equality, so a change of spacing or order in the window's own text fails here even when the look
// is the same.
const QString Sel = QStringLiteral("background-color:rgb(209, 203, 13);color: black;");
// The yellow highlight with a 14pt font, which the exposure tiles use when a knob sits on them.
const QString Sel14 = QStringLiteral("background-color:rgb(209, 203, 13);font-size:14pt;color: black;");
// Camera bar buttons: Cam for an unselected slot, SelCam for the selected one.
const QString Cam = QStringLiteral("font-size:20pt;");
const QString SelCam = QStringLiteral("background-color:rgb(209, 203, 13);font-size:20pt;color: black;");
// Side buttons keep their rounded border whether they are highlighted or not, so both forms end in
// the border radius.
const QString Side = QStringLiteral("border-radius:3px;");
const QString SelSide = QStringLiteral("background-color:rgb(209, 203, 13);color: black;border-radius:3px;");
// Grey marks a control the current model or mode cannot use; several tests preset it and then
// expect the refresh to clear it.
const QString Grey = QStringLiteral("background-color: rgb(75, 75, 75);color: rgb(140, 140, 140);");
// Help-mode looks for ordinary buttons, camera bar buttons and the on-screen label button; each
// differs in font text, so they are separate strings.
const QString Help = QStringLiteral("background-color: blue;color: white;");
const QString HelpCam = QStringLiteral("background-color: blue;font: 20pt 'Droid Sans';font-weight: 600;color: white;");
const QString HelpLabel =
    QStringLiteral("background-color: blue;color: white;font: 12pt 'Droid Sans';font-weight: 600;");
const QString SelLabel =
    QStringLiteral("background-color:rgb(209, 203, 13);color: black;font: 12pt 'Droid Sans';font-weight: 600;");
const QString Small = QStringLiteral("font-size:12pt;");
// A single space, kept apart from Plain because the exposure tests expect BtShutter to hold this
// exact one-space sheet when the left knob leaves it.
const QString Blank = QStringLiteral(" ");

// The 23 format and resolution buttons that outputFormats walks; any name not listed as grey or
// selected in a row must come out Plain.
const char* const kFormatButtons[] = {"Bt1080i",   "Bt1080i50", "Bt1080i59", "Bt1080i60", "Bt1080p",   "Bt1080p25",
                                      "Bt1080p29", "Bt1080p30", "Bt1080p50", "Bt1080p59", "Bt1080p60", "Bt720p",
                                      "Bt720p25",  "Bt720p29",  "Bt720p30",  "Bt720p50",  "Bt720p59",  "Bt720p60",
                                      "BtUHD",     "BtUHD25",   "BtUHD29",   "BtNTSC",    "BtPAL"};

// The 15 function-list entries whose grey state availablefavorites sets; F_dzoom and F_pedestal
// are left out so availableFavourites can show they are not touched.
const char* const kListControls[] = {"F_focus",     "F_gain",         "F_gamma",  "F_iris",  "F_saturation",
                                     "F_sharpness", "F_shutterspeed", "F_wbblue", "F_wbred", "F_zoom",
                                     "F_pan",       "F_tilt",         "F_nr",     "F_hue",   "F_aeoffset"};

// Tests write fields straight into this record and then call updateui so the screen catches up;
// setupLabel shows it is the record of the slot picked with select.
Camera& cam(WindowRig& rig) { return rig.window->cameraSlots().setcamera(); }

// find takes a char pointer, so the name is converted to Latin-1 bytes first.
QWidget* widget(const WindowRig& rig, const QString& name) { return rig.find(name.toLatin1().constData()); }

// A missing widget yields a marker text rather than a null dereference, so a misspelt name fails
// the comparison and the message shows the name.
QString styleOf(const WindowRig& rig, const QString& name) {
    QWidget* w = widget(rig, name);
    return w != nullptr ? w->styleSheet() : QStringLiteral("<no widget %1>").arg(name);
}

// Tries line edit, button and label in that order; any other widget type, or no widget, yields a
// marker that no expected value matches.
QString textOf(const WindowRig& rig, const QString& name) {
    QWidget* w = widget(rig, name);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return QStringLiteral("<no text widget %1>").arg(name);
}

// -100 is never a valid stack index, so a missing stack fails every comparison instead of
// crashing.
int indexOf(const WindowRig& rig, const char* stack) {
    auto* s = rig.find<QStackedWidget>(stack);
    return s != nullptr ? s->currentIndex() : -100;
}

// Every text, style sheet and stack page of the window, by object name.
QMap<QString, QString> snapshot(const WindowRig& rig) {
    QMap<QString, QString> shot;
    for (QWidget* w : rig.window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // The map is keyed by object name, so unnamed widgets cannot be told apart and are
        // skipped; two widgets with the same name leave only the later one.
        if (name.isEmpty()) continue;
        // Each entry is the style sheet plus, after a bar, the text of a line edit or button or
        // the current page of a stack; label text is not part of it.
        QString entry = w->styleSheet();
        if (auto* e = qobject_cast<QLineEdit*>(w)) entry += QStringLiteral("|") + e->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) entry += QStringLiteral("|") + b->text();
        if (auto* s = qobject_cast<QStackedWidget*>(w)) entry += QStringLiteral("|%1").arg(s->currentIndex());
        shot.insert(name, entry);
    }
    return shot;
}

// Maps the field column of setfavoritesBindsPosition_data to a member pointer so the test can
// compare it with the favourite reference the window bound; an unlisted name gives nullptr.
int Camera::*fieldNamed(const QString& name) {
    if (name == "gamma") return &Camera::gamma;
    if (name == "hue") return &Camera::hue;
    if (name == "saturation") return &Camera::saturation;
    if (name == "brightness") return &Camera::brightness;
    if (name == "panmove") return &Camera::panmove;
    if (name == "sharpness") return &Camera::sharpness;
    if (name == "shutter") return &Camera::shutter;
    if (name == "gain") return &Camera::gain;
    if (name == "redgain") return &Camera::redgain;
    if (name == "bluegain") return &Camera::bluegain;
    return nullptr;
}

// Counts what reaches the widgets: every text change of a line edit and every
// style sheet set on any widget (each one sends a StyleChange event).
class WriteCounter : public QObject {
public:
    // The connections use this object as context, so they end when the counter is destroyed.
    explicit WriteCounter(const WindowRig& rig) {
        for (QLineEdit* e : rig.window->findChildren<QLineEdit*>())
            connect(e, &QLineEdit::textChanged, this,
                    [this, e] { writes << e->objectName() + QStringLiteral(" text"); });
        // An application-wide filter sees events for every widget, which a per-widget filter would
        // only do for widgets known at construction.
        qApp->installEventFilter(this);
    }
    // Removing the filter matters because qApp outlives the counter; without it later events would
    // reach a destroyed object.
    ~WriteCounter() override { qApp->removeEventFilter(this); }
    QStringList writes;

protected:
    // Returns false so every event still reaches its widget; only StyleChange on widgets is
    // recorded, since other objects have no style sheet.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            writes << watched->objectName() + QStringLiteral(" style");
        return false;
    }
};

}  // namespace

// Each private slot is a Qt Test function; a slot ending in _data supplies the rows that its
// same-named test reads with QFETCH and QTEST.
class TestRefresh : public QObject {
    Q_OBJECT

private slots:
    void colourPage_data();
    void colourPage();
    void colourPresetThenManualShowsGains();
    void flagSplitsModesFromValues();
    void adjustPage_data();
    void adjustPage();
    void exposurePage_data();
    void exposurePage();
    void wrenGammaNameAfterFullRefreshNumberAfterValues();
    void automaticExposureGivesRightKnobToLowerTile();
    void setupLabel_data();
    void setupLabel();
    void lensPage_data();
    void lensPage();
    void favouritesPage_data();
    void favouritesPage();
    void codesWithoutAreaChangeNothing_data();
    void codesWithoutAreaChangeNothing();
    void sideButtons_data();
    void sideButtons();
    void cameraBarHighlightsSelectedSlot();
    void outputFormats_data();
    void outputFormats();
    void outputDisplayText();
    void formatTableMatchesTheForm();
    void modelPage_data();
    void modelPage();
    void advancedPage_data();
    void advancedPage();
    void stepReverseAndTextPages();
    void setfavoritesBindsPosition_data();
    void setfavoritesBindsPosition();
    void setfavoritesLeavesUnknownCodes_data();
    void setfavoritesLeavesUnknownCodes();
    void fullRefreshRebindsFavouritesAndPages();
    void availableFavourites_data();
    void availableFavourites();
    void helpModeHighlightsAndRestore();
    void repeatedFullRefreshWritesNothing_data();
    void repeatedFullRefreshWritesNothing();
};

// ---- colour page -----------------------------------------------------------

void TestRefresh::colourPage_data() {
    QTest::addColumn<int>("wbmode");
    QTest::addColumn<bool>("leftsat");
    QTest::addColumn<bool>("righthue");
    QTest::addColumn<int>("saturation");
    QTest::addColumn<int>("hue");
    QTest::addColumn<QString>("red");
    QTest::addColumn<QString>("blue");
    QTest::addColumn<QString>("satStyle");
    QTest::addColumn<QString>("hueStyle");
    QTest::addColumn<QString>("redStyle");
    QTest::addColumn<QString>("blueStyle");
    QTest::addColumn<QString>("preset");  // the preset button in yellow, "" for none

    // Mode 1 is the manual row: the gain fields show 130 and 150 and the two knob flags choose
    // which of SAT/Hue and red/blue gain is yellow; every other mode empties the gains and keeps
    // SAT and Hue yellow.
    QTest::newRow("manual, knobs on gains") << 1 << false << false << 7 << 7 << "130"
                                            << "150" << Plain << Plain << Sel << Sel << "";
    QTest::newRow("manual, knobs on SAT and Hue") << 1 << true << true << 0 << 14 << "130"
                                                  << "150" << Sel << Sel << Plain << Plain << "";
    QTest::newRow("manual, mixed knobs") << 1 << true << false << 7 << 7 << "130"
                                         << "150" << Sel << Plain << Plain << Sel << "";
    QTest::newRow("auto") << 2 << false << false << 7 << 7 << ""
                          << "" << Sel << Sel << Plain << Plain << "BtAutoWB";
    QTest::newRow("ATW") << 3 << false << false << 7 << 7 << ""
                         << "" << Sel << Sel << Plain << Plain << "BtATW";
    QTest::newRow("one-push") << 4 << false << false << 7 << 7 << ""
                              << "" << Sel << Sel << Plain << Plain << "Bt1PWB";
    // Mode 5 highlights Predefined but none of the five preset buttons, so the preset column is
    // empty.
    QTest::newRow("mode 5 has no button") << 5 << false << false << 7 << 7 << ""
                                          << "" << Sel << Sel << Plain << Plain << "";
    // The indoor row sets both knob flags yet expects the same styles as the other preset rows,
    // showing the flags only matter in manual mode.
    QTest::newRow("indoor") << 6 << true << true << 7 << 7 << ""
                            << "" << Sel << Sel << Plain << Plain << "BtIndoor";
    QTest::newRow("outdoor") << 7 << false << false << 7 << 7 << ""
                             << "" << Sel << Sel << Plain << Plain << "BtOutdoor";
}

void TestRefresh::colourPage() {
    QFETCH(int, wbmode);
    QFETCH(bool, leftsat);
    QFETCH(bool, righthue);
    QFETCH(int, saturation);
    QFETCH(int, hue);

    WindowRig rig;
    Camera& c = cam(rig);
    c.wbmode = wbmode;
    c.wbleftsat = leftsat;
    c.wbrighthue = righthue;
    c.saturation = saturation;
    c.hue = hue;
    // A full refresh with false, so both highlights and values are written before the checks.
    rig.window->updateui(RefreshArea::Whole, false);

    QTEST(textOf(rig, "W_RGain"), "red");
    QTEST(textOf(rig, "W_BGain"), "blue");
    QTEST(styleOf(rig, "BtSat"), "satStyle");
    QTEST(styleOf(rig, "BtHue"), "hueStyle");
    QTEST(styleOf(rig, "W_RGain"), "redStyle");
    QTEST(styleOf(rig, "W_BGain"), "blueStyle");
    // The fields show the record value minus 7: saturation 0 gives -7, 14 gives 7, and 7 gives 0.
    QCOMPARE(textOf(rig, "CGain"), QString::number(saturation - 7));
    QCOMPARE(textOf(rig, "Hue"), QString::number(hue - 7));
    // ManualWB and Predefined are exclusive: exactly one of them is yellow for any mode.
    QCOMPARE(styleOf(rig, "ManualWB"), wbmode == 1 ? Sel : Plain);
    QCOMPARE(styleOf(rig, "Predefined"), wbmode == 1 ? Plain : Sel);
    QFETCH(QString, preset);
    for (const char* b : {"BtAutoWB", "BtATW", "Bt1PWB", "BtIndoor", "BtOutdoor"})
        QCOMPARE(styleOf(rig, b), preset == b ? Sel : Plain);
}

void TestRefresh::colourPresetThenManualShowsGains() {
    WindowRig rig;
    Camera& c = cam(rig);
    c.wbmode = 3;
    // Mode 3 empties the gain fields, which is the state the switch back to manual has to undo.
    rig.window->updateui(RefreshArea::Whole, false);
    QCOMPARE(textOf(rig, "W_RGain"), QString());

    // What wbmode(1) asks of the screen.
    c.wbmode = 1;
    // Both passes are needed: false moves the highlights and true writes the gain values, so one
    // alone would leave either empty gains or a stale preset highlight.
    rig.window->updateui(RefreshArea::Colour, false);
    rig.window->updateui(RefreshArea::Colour, true);
    QCOMPARE(textOf(rig, "W_RGain"), QStringLiteral("130"));
    QCOMPARE(textOf(rig, "W_BGain"), QStringLiteral("150"));
    QCOMPARE(styleOf(rig, "BtATW"), Plain);
    QCOMPARE(styleOf(rig, "ManualWB"), Sel);
    QCOMPARE(styleOf(rig, "BtSat"), Plain);
    QCOMPARE(styleOf(rig, "W_RGain"), Sel);
}

void TestRefresh::flagSplitsModesFromValues() {
    WindowRig rig;
    Camera& c = cam(rig);

    // Colour page: false touches highlights only, true values only.
    c.redgain = 200;
    c.wbleftsat = true;
    // The value pass writes 200 but leaves BtSat Plain even though wbleftsat is now set.
    rig.window->updateui(RefreshArea::Colour, true);
    QCOMPARE(textOf(rig, "W_RGain"), QStringLiteral("200"));
    QCOMPARE(styleOf(rig, "BtSat"), Plain);
    c.redgain = 201;
    // The highlight pass turns BtSat yellow but leaves the text at 200 although the record now
    // holds 201.
    rig.window->updateui(RefreshArea::Colour, false);
    QCOMPARE(styleOf(rig, "BtSat"), Sel);
    QCOMPARE(textOf(rig, "W_RGain"), QStringLiteral("200"));

    // Exposure page: the same split.
    c.gain = 11;
    c.expoleftgamma = true;
    // Gain text becomes 11 while BtShutter keeps its highlight despite expoleftgamma being set.
    rig.window->updateui(RefreshArea::Exposure, true);
    QCOMPARE(textOf(rig, "Gain"), QStringLiteral("11"));
    QCOMPARE(styleOf(rig, "BtShutter"), Sel14);
    c.gain = 12;
    // Now the left-knob highlight moves from BtShutter, which drops to the one-space sheet, to
    // BtBrightness, and the Gain text stays at 11.
    rig.window->updateui(RefreshArea::Exposure, false);
    QCOMPARE(styleOf(rig, "BtShutter"), Blank);
    QCOMPARE(styleOf(rig, "BtBrightness"), Sel14);
    QCOMPARE(textOf(rig, "Gain"), QStringLiteral("11"));
}

// ---- adjust page -----------------------------------------------------------

void TestRefresh::adjustPage_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("gamma");
    QTest::addColumn<int>("nr");
    QTest::addColumn<bool>("leftgamma");
    QTest::addColumn<bool>("rightalt");
    QTest::addColumn<QString>("nrText");
    QTest::addColumn<QString>("gammaText");
    QTest::addColumn<QString>("sharpStyle");
    QTest::addColumn<QString>("gammaStyle");
    QTest::addColumn<QString>("nrStyle");

    // For the models that show a gamma number, the rows fit 0.3 plus 0.05 per step: 0 gives 0.3, 1
    // gives 0.35, 2 gives 0.4 and 10 gives 0.8.
    QTest::newRow("fresh Kite: NR off") << int(kdx::Kite) << 0 << 0 << false << false << "Off"
                                        << "0.3" << Sel << Plain << Sel;
    // Noise reduction 0 shows Off and any other value its number; leftgamma moves the highlight
    // from BtSharpness to BtGamma and rightalt clears BtNR.
    QTest::newRow("NR 2, knobs moved") << int(kdx::Kite) << 10 << 2 << true << true << "2"
                                       << "0.8" << Plain << Sel << Plain;
    QTest::newRow("Vella gamma number") << int(kdx::Vella) << 1 << 3 << false << false << "3"
                                        << "0.35" << Sel << Plain << Sel;
    QTest::newRow("Finch gamma number") << int(kdx::Finch) << 2 << 0 << false << false << "Off"
                                        << "0.4" << Sel << Plain << Sel;
    // These two models show a gamma name instead of a number for the same record value.
    QTest::newRow("Wren gamma name") << int(kdx::Wren) << 1 << 0 << false << false << "Off"
                                     << "Straight" << Sel << Plain << Sel;
    QTest::newRow("Heron gamma name") << int(kdx::Heron) << 4 << 0 << false << false << "Off"
                                      << "High" << Sel << Plain << Sel;
}

void TestRefresh::adjustPage() {
    QFETCH(int, model);
    QFETCH(int, gamma);
    QFETCH(int, nr);
    QFETCH(bool, leftgamma);
    QFETCH(bool, rightalt);

    WindowRig rig;
    Camera& c = cam(rig);
    c.model = model;
    c.gamma = gamma;
    c.noisereduction = nr;
    // Sharpness is shown as the raw value, 13 gives 13, with none of the offset the colour fields
    // apply.
    c.sharpness = 13;
    c.detailleftgamma = leftgamma;
    c.detailrightalt = rightalt;
    rig.window->updateui(RefreshArea::Adjust, false);

    QTEST(textOf(rig, "NR"), "nrText");
    QTEST(textOf(rig, "Gamma"), "gammaText");
    QCOMPARE(textOf(rig, "Sharpness"), QStringLiteral("13"));
    QTEST(styleOf(rig, "BtSharpness"), "sharpStyle");
    QTEST(styleOf(rig, "BtGamma"), "gammaStyle");
    QTEST(styleOf(rig, "BtNR"), "nrStyle");
}

// ---- exposure page ---------------------------------------------------------

void TestRefresh::exposurePage_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("leftgamma");
    QTest::addColumn<bool>("rightalt");
    QTest::addColumn<bool>("backlight");
    QTest::addColumn<int>("brightness");
    // Upper left, upper right, lower left, lower right: name, then value.
    QTest::addColumn<QStringList>("texts");
    // BtAutoExposure, BtShutter, BtGain, BtBrightness, BtIris.
    QTest::addColumn<QStringList>("styles");

    // Both labels span two lines, so the expected texts carry the newline.
    const QString ae = QStringLiteral("AE\nOffset");
    const QString blc = QStringLiteral("Back Light\nComp");

    // In manual the upper tiles show shutter and gain and the lower ones gamma and a fourth
    // control: Pedestal on this model, Iris on the others listed.
    QTest::newRow("manual Kite, fresh record")
        << int(kdx::Kite) << false << false << false << false << 0
        << QStringList{"Shutter", "1/60", "Gain", "4", "Gamma", "0.3", "Pedestal", "0"}
        << QStringList{Plain, Sel14, Sel14, Small, Plain};
    QTest::newRow("manual Vella, knobs on gamma and iris")
        << int(kdx::Vella) << false << true << true << false << 0
        << QStringList{"Shutter", "1/60", "Gain", "4", "Gamma", "0.3", "Iris", "9"}
        << QStringList{Plain, Blank, Plain, Sel14, Sel14};
    QTest::newRow("manual Generic shows iris")
        << int(kdx::Generic) << false << false << false << false << 0
        << QStringList{"Shutter", "1/60", "Gain", "4", "Gamma", "0.3", "Iris", "9"}
        << QStringList{Plain, Sel14, Sel14, Small, Plain};
    // Model number 9 is outside the enumerators; the row expects the same texts and styles as the
    // Generic row.
    QTest::newRow("unknown model takes the Generic row")
        << 9 << false << false << false << false << 0
        << QStringList{"Shutter", "1/60", "Gain", "4", "Gamma", "0.3", "Iris", "9"}
        << QStringList{Plain, Sel14, Sel14, Small, Plain};
    // Automatic puts AE offset and back light compensation on the upper tiles; the offset value is
    // brightness minus 7, so 0 shows -7 and 10 shows 3.
    QTest::newRow("automatic Kite, fresh record") << int(kdx::Kite) << true << false << false << false << 0
                                                  << QStringList{ae, "-7", blc, "Off", "Gamma", "0.3", "Pedestal", "0"}
                                                  << QStringList{Sel, Sel14, Plain, Small, Sel14};
    QTest::newRow("automatic, back light on, left knob on gamma")
        << int(kdx::Vella) << true << true << false << true << 10
        << QStringList{ae, "3", blc, "On", "Gamma", "0.3", "Iris", "9"} << QStringList{Sel, Blank, Sel14, Sel14, Sel14};
}

void TestRefresh::exposurePage() {
    QFETCH(int, model);
    QFETCH(bool, automatic);
    QFETCH(bool, leftgamma);
    QFETCH(bool, rightalt);
    QFETCH(bool, backlight);
    QFETCH(int, brightness);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, styles);

    WindowRig rig;
    Camera& c = cam(rig);
    c.model = model;
    c.exposuremode = automatic;
    c.expoleftgamma = leftgamma;
    c.exporightalt = rightalt;
    c.backlight = backlight;
    c.brightness = brightness;
    // A full refresh, because the test also checks that mode-dependent tile names are written, not
    // only values.
    rig.window->updateui(RefreshArea::Whole, false);

    // Tile order: each button name is followed by its value field, so the list lines up with the
    // name-then-value order of the texts column.
    const char* const names[] = {"BtShutter",    "Shutter",    "BtGain", "Gain",
                                 "BtBrightness", "Brightness", "BtIris", "Iris"};
    QStringList shown;
    for (const char* n : names) shown << textOf(rig, n);
    QCOMPARE(shown, texts);

    QStringList looks;
    // Five styles in the order the exposuremode column comment lists them.
    for (const char* n : {"BtAutoExposure", "BtShutter", "BtGain", "BtBrightness", "BtIris"}) looks << styleOf(rig, n);
    QCOMPARE(looks, styles);
}

void TestRefresh::wrenGammaNameAfterFullRefreshNumberAfterValues() {
    WindowRig rig;
    Camera& c = cam(rig);
    c.model = kdx::Wren;
    c.gamma = 1;
    c.exposuremode = true;

    // After a full refresh in automatic exposure the lower-left value holds the gamma name.
    rig.window->updateui(RefreshArea::Whole, false);
    QCOMPARE(textOf(rig, "Brightness"), QStringLiteral("Straight"));

    // The value pass alone writes the gamma number for the same record, 1 giving 0.35 as in the
    // adjust table.
    rig.window->updateui(RefreshArea::Exposure, true);
    QCOMPARE(textOf(rig, "Brightness"), QStringLiteral("0.35"));

    // In manual exposure the value refresh keeps the name.
    c.exposuremode = false;
    rig.window->updateui(RefreshArea::Exposure, true);
    QCOMPARE(textOf(rig, "Brightness"), QStringLiteral("Straight"));
}

// No refresh is called before the first check, so it reads what the start-up refresh left on
// screen.
void TestRefresh::automaticExposureGivesRightKnobToLowerTile() {
    WindowRig rig;
    Camera& c = cam(rig);
    c.model = kdx::Vella;
    QCOMPARE(styleOf(rig, "BtGain"), Sel14);

    c.exposuremode = true;
    c.exporightalt = false;
    // A highlight pass in automatic sets exporightalt in the record as well as on screen.
    rig.window->updateui(RefreshArea::Exposure, false);
    QVERIFY(c.exporightalt);
    QCOMPARE(styleOf(rig, "BtIris"), Sel14);

    // Back in manual the right knob stays on the lower tile.
    c.exposuremode = false;
    // Both passes are run so that names, values and highlights are all rewritten for manual mode
    // before the checks.
    rig.window->updateui(RefreshArea::Exposure, false);
    rig.window->updateui(RefreshArea::Exposure, true);
    QVERIFY(c.exporightalt);
    QCOMPARE(styleOf(rig, "BtIris"), Sel14);
    // With the right knob on the lower tile the upper-right tile loses its highlight but returns
    // to the manual name Gain and value 4.
    QCOMPARE(styleOf(rig, "BtGain"), Plain);
    QCOMPARE(textOf(rig, "BtGain"), QStringLiteral("Gain"));
    QCOMPARE(textOf(rig, "Gain"), QStringLiteral("4"));
}

// ---- slot set-up label ------------------------------------------------------

void TestRefresh::setupLabel_data() {
    QTest::addColumn<int>("labelnum");
    QTest::addColumn<char>("labelchar");
    QTest::addColumn<QString>("text");

    // A non-negative labelnum is shown as its decimal number; 999 is the largest case covered
    // here.
    QTest::newRow("number") << 42 << ' ' << "42";
    QTest::newRow("zero") << 0 << ' ' << "0";
    QTest::newRow("largest number") << 999 << ' ' << "999";
    // labelnum -1 shows a single space; the rows from -2 to -27 show labelchar instead of a
    // number.
    QTest::newRow("blank") << -1 << ' ' << " ";
    QTest::newRow("letter A") << -2 << 'A' << "A";
    QTest::newRow("letter Z") << -27 << 'Z' << "Z";
    // A byte above 127 from an edited file stays that Latin-1 letter.
    QTest::newRow("high byte") << -2 << '\xC4' << QString(QChar(0xC4));
}

void TestRefresh::setupLabel() {
    QFETCH(int, labelnum);
    QFETCH(char, labelchar);
    QFETCH(QString, text);

    WindowRig rig;
    // Slot 3 is selected, so the label appears on CameraC and Cpy3 while CameraA and Cpy1 keep the
    // first slot's label 1.
    rig.window->cameraSlots().select(3);
    Camera& c = cam(rig);
    c.labelnum = labelnum;
    c.labelchar = labelchar;
    c.id = 5;
    rig.window->updateui(RefreshArea::Whole, false);

    QCOMPARE(textOf(rig, "CamLabel"), text);
    QCOMPARE(textOf(rig, "CamID"), QStringLiteral("5"));
    QCOMPARE(textOf(rig, "CameraC"), text);
    QCOMPARE(textOf(rig, "Cpy3"), QStringLiteral("Cam ") + text);
    QCOMPARE(textOf(rig, "CameraA"), QStringLiteral("1"));
    QCOMPARE(textOf(rig, "Cpy1"), QStringLiteral("Cam 1"));

    // Slots outside 1 to 7 label nothing.
    const auto before = snapshot(rig);
    // Slot numbers 0 and 8 fall outside 1 to 7; the snapshot check shows neither call writes any
    // text or style.
    rig.window->setcamlabel(0, 7, 1);
    rig.window->setcamlabel(8, 7, 1);
    QCOMPARE(snapshot(rig), before);
}

// ---- lens page -------------------------------------------------------------

void TestRefresh::lensPage_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("autofocus");
    QTest::addColumn<bool>("lefttilt");
    QTest::addColumn<bool>("rightpan");
    // BtFocus, BigTilt, BtZoom, BigPan, BtAutoFocus.
    QTest::addColumn<QStringList>("styles");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("zoom");

    // These models have no lens controls: all four tiles grey and Focus and Zoom show a single
    // space.
    QTest::newRow("Kite greys the whole page")
        << int(kdx::Kite) << false << false << false << QStringList{Grey, Grey, Grey, Grey, Plain} << " "
        << " ";
    QTest::newRow("Finch greys the whole page, knobs moved")
        << int(kdx::Finch) << false << true << true << QStringList{Grey, Grey, Grey, Grey, Plain} << " "
        << " ";
    // The two knob flags choose between focus and zoom on one side and tilt and pan on the other.
    QTest::newRow("Heron, knobs on focus and zoom")
        << int(kdx::Heron) << false << false << false << QStringList{Sel, Plain, Sel, Plain, Plain} << "9000"
        << "1000";
    QTest::newRow("Heron, knobs on tilt and pan")
        << int(kdx::Heron) << false << true << true << QStringList{Plain, Sel, Plain, Sel, Plain} << "9000"
        << "1000";
    // Autofocus greys BtFocus, blanks its value and turns BigTilt yellow although lefttilt is
    // false; BtAutoFocus itself turns yellow.
    QTest::newRow("Heron autofocus hands the left knob to tilt")
        << int(kdx::Heron) << true << false << false << QStringList{Grey, Sel, Sel, Plain, Sel} << " "
        << "1000";
    // Pan and tilt grey while focus and zoom keep their highlights and values.
    QTest::newRow("Vella has no pan or tilt")
        << int(kdx::Vella) << false << false << false << QStringList{Sel, Grey, Sel, Grey, Plain} << "9000"
        << "1000";
}

void TestRefresh::lensPage() {
    QFETCH(int, model);
    QFETCH(bool, autofocus);
    QFETCH(bool, lefttilt);
    QFETCH(bool, rightpan);
    QFETCH(QStringList, styles);

    WindowRig rig;
    Camera& c = cam(rig);
    c.model = model;
    c.autofocus = autofocus;
    c.lenslefttilt = lefttilt;
    c.lensrightpan = rightpan;
    // Distinct positions so that a swap of the zoom and focus fields would show.
    c.zoompos = 1000;
    c.focuspos = 9000;
    rig.window->updateui(RefreshArea::Whole, false);

    QStringList looks;
    for (const char* n : {"BtFocus", "BigTilt", "BtZoom", "BigPan", "BtAutoFocus"}) looks << styleOf(rig, n);
    QCOMPARE(looks, styles);
    QTEST(textOf(rig, "Focus"), "focus");
    QTEST(textOf(rig, "Zoom"), "zoom");
    // The set-up pages' fields show the positions whatever the model.
    QCOMPARE(textOf(rig, "Zoom_2"), QStringLiteral("1000"));
    QCOMPARE(textOf(rig, "Focus_2"), QStringLiteral("9000"));
}

// ---- favourites page -------------------------------------------------------

void TestRefresh::favouritesPage_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("leftfav3");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("value");

    for (int p = 1; p <= 4; ++p) {
        // Rows whose names pair codes with functions: 8 shutter, 9 gain, 16 AE offset, 4 gamma, 5
        // saturation, 13 pan, 1 red gain.
        QTest::addRow("shutter at %d, automatic", p) << p << 8 << true << false << Grey << "1/60";
    }
    // In manual a yellow favourite follows the knob: position 1 with leftfav3 false, position 3
    // only with leftfav3 true.
    QTest::newRow("shutter at 1, manual, knob there") << 1 << 8 << false << false << Sel << "1/60";
    QTest::newRow("shutter at 3, manual, knob elsewhere") << 3 << 8 << false << false << Plain << "1/60";
    QTest::newRow("shutter at 3, manual, knob there") << 3 << 8 << false << true << Sel << "1/60";
    QTest::newRow("gain at 4, automatic") << 4 << 9 << true << false << Grey << "4";
    QTest::newRow("gain at 2, manual") << 2 << 9 << false << false << Sel << "4";
    // AE offset greys in manual and is usable in automatic, the opposite of shutter and gain.
    QTest::newRow("AE offset at 2, manual") << 2 << 16 << false << false << Grey << "-7";
    QTest::newRow("AE offset at 2, automatic") << 2 << 16 << true << false << Sel << "-7";
    QTest::newRow("gamma number") << 1 << 4 << false << false << Sel << "0.3";
    QTest::newRow("saturation offset") << 1 << 5 << false << false << Sel << "0";
    // Pan has no value to show, so its field is empty and its button Plain.
    QTest::newRow("pan has no value") << 4 << 13 << false << false << Plain << "";
    QTest::newRow("red gain through its field") << 3 << 1 << true << false << Plain << "130";
}

void TestRefresh::favouritesPage() {
    QFETCH(int, position);
    QFETCH(int, code);
    QFETCH(bool, automatic);
    QFETCH(bool, leftfav3);

    WindowRig rig;
    Camera& c = cam(rig);
    // The other positions hold functions that are never greyed.
    int* const codes[4] = {&c.fav1, &c.fav2, &c.fav3, &c.fav4};
    const int others[4] = {2, 3, 11, 12};
    for (int p = 0; p < 4; ++p) *codes[p] = others[p];
    *codes[position - 1] = code;
    c.exposuremode = automatic;
    c.leftfav3 = leftfav3;
    // The full refresh rebinds each favourite from its code before the Favourites area refresh
    // writes the page.
    rig.window->updateui(RefreshArea::Whole, false);
    rig.window->updateui(RefreshArea::Favourites, false);

    const QString button = QStringLiteral("BtFav%1").arg(position);
    QTEST(styleOf(rig, button), "style");
    QTEST(textOf(rig, QStringLiteral("Fav%1").arg(position)), "value");
    // The other positions hold codes 2, 3, 11 and 12, which must never turn grey, so a grey there
    // means the wrong position was greyed.
    for (int p = 1; p <= 4; ++p)
        if (p != position) QVERIFY2(styleOf(rig, QStringLiteral("BtFav%1").arg(p)) != Grey, qPrintable(button));
}

// ---- codes without an area -------------------------------------------------

void TestRefresh::codesWithoutAreaChangeNothing_data() {
    QTest::addColumn<int>("code");
    // updateui takes a plain int here; these values match no refresh area and must be ignored on
    // both passes.
    QTest::newRow("9") << 9;
    QTest::newRow("19") << 19;
    QTest::newRow("-1") << -1;
    QTest::newRow("910") << 910;
    QTest::newRow("912") << 912;
}

void TestRefresh::codesWithoutAreaChangeNothing() {
    QFETCH(int, code);
    WindowRig rig;
    // Taken before any record change, so any write from a refresh with these codes would make the
    // later comparison fail.
    const auto before = snapshot(rig);

    // Change something in every area so that any refresh would show it.
    Camera& c = cam(rig);
    c.wbmode = 3;
    c.noisereduction = 2;
    c.exposuremode = true;
    c.model = kdx::Heron;
    c.outputformat = 20;
    c.page = Page::Exposure;
    c.labelnum = 42;
    c.fav1 = 12;
    c.autofocus = true;
    c.vflip = true;
    c.zoompos = 500;
    c.focusrev = true;
    c.dzoomrev = true;
    c.panspeed = 3;
    c.id = 4;
    rig.window->commands().setViscaidnum(6);
    // infoflag is a global, so the test clears it again before it ends.
    kdx::infoflag = true;

    rig.window->updateui(code, false);
    rig.window->updateui(code, true);
    QCOMPARE(snapshot(rig), before);
    // An Exposure refresh in automatic would set exporightalt, so it staying false shows that no
    // exposure code ran.
    QVERIFY(!c.exporightalt);
    QCOMPARE(c.favslot, 4);  // as the start-up refresh left it

    // The final full refresh must change the screen, which proves the record edits were visible
    // and the earlier equality was not empty.
    kdx::infoflag = false;
    rig.window->updateui(RefreshArea::Whole, false);
    QVERIFY(snapshot(rig) != before);
}

// ---- side buttons and camera bar -------------------------------------------

void TestRefresh::sideButtons_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("chosen");
    // Page numbers fall to side buttons: 0 and 4 to BtWB, 6, 8 and 9 to BtAdvanced, 11 and 28 to
    // BtDZoom; pages 2, 10 and 16 highlight none.
    QTest::newRow("colour") << 0 << "BtWB";
    QTest::newRow("presets") << 4 << "BtWB";
    QTest::newRow("adjust") << 3 << "BtAdjust";
    QTest::newRow("exposure") << 7 << "BtExposure";
    QTest::newRow("advanced") << 6 << "BtAdvanced";
    QTest::newRow("model page") << 8 << "BtAdvanced";
    QTest::newRow("old formats") << 9 << "BtAdvanced";
    QTest::newRow("lens") << 11 << "BtDZoom";
    QTest::newRow("digital zoom") << 28 << "BtDZoom";
    QTest::newRow("favourites") << 15 << "BtFav";
    QTest::newRow("empty page 2") << 2 << "";
    QTest::newRow("slot set-up") << 10 << "";
    QTest::newRow("function list") << 16 << "";
}

void TestRefresh::sideButtons() {
    QFETCH(int, page);
    QFETCH(QString, chosen);
    WindowRig rig;
    // Starts on a page that highlights some other button, so the second refresh has to clear that
    // highlight as well as set the new one.
    cam(rig).page = page == Page::Exposure ? Page::AdjustMenu : Page::Exposure;  // start from another highlight
    rig.window->updateui(RefreshArea::SideButtons, false);
    cam(rig).page = page;
    rig.window->updateui(RefreshArea::SideButtons, false);
    for (const char* b : {"BtWB", "BtAdjust", "BtExposure", "BtAdvanced", "BtDZoom", "BtFav"})
        QCOMPARE(styleOf(rig, b), chosen == b ? SelSide : Side);
}

void TestRefresh::cameraBarHighlightsSelectedSlot() {
    WindowRig rig;
    // CameraA is yellow straight after start-up, the first slot being selected.
    QCOMPARE(styleOf(rig, "CameraA"), SelCam);
    rig.window->cameraSlots().select(5);
    // Only the camera bar area is refreshed, and only CameraE may keep SelCam.
    rig.window->updateui(RefreshArea::CameraBar, false);
    for (const char* b : {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG"})
        QCOMPARE(styleOf(rig, b), QByteArray(b) == "CameraE" ? SelCam : Cam);
}

// ---- output formats and model page ------------------------------------------

void TestRefresh::outputFormats_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("grey");

    // The buttons greyed for each model; the rows expect the same grey list whatever format is
    // stored.
    const QStringList vellaLacks{"Bt1080i60", "Bt1080p25", "Bt1080p29", "Bt1080p30", "Bt1080p60",
                                 "Bt720p25",  "Bt720p29",  "Bt720p30",  "Bt720p60"};
    const QStringList kiteLacks{"Bt720p25", "Bt720p30", "BtNTSC", "BtPAL", "BtUHD", "BtUHD25", "BtUHD29"};

    QTest::newRow("Vella 1080p 50") << int(kdx::Vella) << 20 << QStringList{"Bt1080p", "Bt1080p50"} << vellaLacks;
    QTest::newRow("Vella UHD 25") << int(kdx::Vella) << 30 << QStringList{"BtUHD", "BtUHD25"} << vellaLacks;
    // A format with no resolution button highlights only its own button.
    QTest::newRow("Vella PAL has no resolution button") << int(kdx::Vella) << 28 << QStringList{"BtPAL"} << vellaLacks;
    // A stored format the model lacks: its frame rate is grey, its resolution yellow.
    QTest::newRow("Vella with 1080i 60 from a file") << int(kdx::Vella) << 2 << QStringList{"Bt1080i"} << vellaLacks;
    QTest::newRow("Kite 720p 59.94") << int(kdx::Kite) << 9 << QStringList{"Bt720p", "Bt720p59"} << kiteLacks;
    QTest::newRow("Kite 1080i 59.94") << int(kdx::Kite) << 1 << QStringList{"Bt1080i", "Bt1080i59"} << kiteLacks;
    // Format 3 matches no button, and this model greys none, so every button stays Plain.
    QTest::newRow("Heron, code with no button") << int(kdx::Heron) << 3 << QStringList{} << QStringList{};
}

void TestRefresh::outputFormats() {
    QFETCH(int, model);
    QFETCH(int, format);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, grey);

    WindowRig rig;
    Camera& c = cam(rig);
    // Show another model's greys first: the refresh must clear them.
    c.model = model == kdx::Vella ? kdx::Kite : kdx::Vella;
    c.outputformat = 12;
    rig.window->updateui(RefreshArea::Formats, false);

    c.model = model;
    c.outputformat = format;
    // Moves both stacks away from their expected pages so the checks below show the Formats
    // refresh set them.
    c.page = Page::CamerID;
    rig.find<QStackedWidget>("OutputTree")->setCurrentIndex(3);
    rig.window->updateui(RefreshArea::Formats, false);

    for (const char* b : kFormatButtons) {
        const QString expected = grey.contains(b) ? Grey : selected.contains(b) ? Sel : Plain;
        QVERIFY2(styleOf(rig, b) == expected, b);
    }
    // The refresh returns OutputTree to its first page and stackedWidget to page 10.
    QCOMPARE(indexOf(rig, "OutputTree"), 0);
    QCOMPARE(indexOf(rig, "stackedWidget"), 10);

    // outputoptions only adds grey, on top of whatever is there.
    for (const char* b : kFormatButtons) rig.find(b)->setStyleSheet(Sel);
    // Buttons preset yellow stay yellow unless greyed, so outputoptions never resets a style to
    // Plain.
    rig.window->outputoptions();
    for (const char* b : kFormatButtons) QVERIFY2(styleOf(rig, b) == (grey.contains(b) ? Grey : Sel), b);
}

void TestRefresh::outputDisplayText() {
    WindowRig rig;
    // The text at start-up comes from the default record's format.
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("1080i - 59.94 FPS"));
    rig.window->outputdisplay(27);
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("480p - 59.94 FPS"));
    // Codes 3 and 31 leave the text at its last value, so an unmatched code writes nothing.
    rig.window->outputdisplay(3);
    rig.window->outputdisplay(31);
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("480p - 59.94 FPS"));
    cam(rig).outputformat = 30;
    // A full refresh writes the text from the record's outputformat, 30 and 17 here.
    rig.window->updateui(RefreshArea::Whole, false);
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("2160p - 25 FPS"));
    cam(rig).outputformat = 17;
    rig.window->updateui(RefreshArea::Whole, false);
    QCOMPARE(textOf(rig, "BtCamOutput2"), QStringLiteral("720p - 25 FPS"));
}

// The format table names its buttons by object name: a misspelt name or a
// wrong page would leave a button dead or grey it wrongly without a compile
// error. Every button of the output format page must be one row, on the page
// its row says, and a tap on it must reach its own code or page.
void TestRefresh::formatTableMatchesTheForm() {
    WindowRig rig;
    auto* tree = rig.find<QStackedWidget>("OutputTree");
    QSet<QString> onForm;
    // Builds the set of push buttons on every page of OutputTree as name plus page, skipping the
    // Back buttons that return between pages.
    for (int page = 0; page < tree->count(); ++page) {
        for (QPushButton* b : tree->widget(page)->findChildren<QPushButton*>()) {
            const QString name = b->objectName();
            if (name.startsWith(QLatin1String("Back"))) continue;
            onForm.insert(QStringLiteral("%1 on %2").arg(name).arg(page));
        }
    }
    QSet<QString> inTable;
    // The format rows give their own page; every resolution row is expected on page 0.
    for (const kdx::OutputFormat& f : kdx::kOutputFormats)
        inTable.insert(QStringLiteral("%1 on %2").arg(QLatin1String(f.button)).arg(f.page));
    for (const kdx::Resolution& r : kdx::kResolutions)
        inTable.insert(QStringLiteral("%1 on 0").arg(QLatin1String(r.button)));
    // Set equality fails both for a table row with no button and for a button with no row.
    QCOMPARE(inTable, onForm);

    cam(rig).model = kdx::Generic;  // offers every format
    // Each resolution button is clicked from page 0 and must turn the stack to the page its row
    // names.
    for (const kdx::Resolution& r : kdx::kResolutions) {
        tree->setCurrentIndex(0);
        rig.find<QPushButton>(r.button)->click();
        QVERIFY2(tree->currentIndex() == r.page, r.button);
    }
    for (const kdx::OutputFormat& f : kdx::kOutputFormats) {
        // A format click must set the record's outputformat to the row's code and show the row's
        // text.
        rig.find<QPushButton>(f.button)->click();
        QVERIFY2(cam(rig).outputformat == f.code, f.button);
        QCOMPARE(textOf(rig, "BtCamOutput2"), QString::fromLatin1(f.text));
    }
}

void TestRefresh::modelPage_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    // Model numbers 0 to 5 each select one model button and set the model name text.
    QTest::newRow("Vella") << 0 << "Vella"
                           << "Tarno Vellacam";
    QTest::newRow("Kite") << 1 << "Kite"
                          << "Brellin Kite L";
    QTest::newRow("Wren") << 2 << "Wren"
                          << "Brellin Wren L";
    QTest::newRow("Heron") << 3 << "Heron"
                           << "Brellin Heron L";
    QTest::newRow("Generic") << 4 << "Generic"
                             << "Generic";
    QTest::newRow("Finch") << 5 << "Finch"
                           << "Brellin Finch L";
    // Unknown: nothing chosen, the previous name stays.
    QTest::newRow("unknown 6") << 6 << ""
                               << "Brellin Heron L";
    QTest::newRow("unknown -1") << -1 << ""
                                << "Brellin Heron L";
}

void TestRefresh::modelPage() {
    QFETCH(int, model);
    QFETCH(QString, button);
    WindowRig rig;
    Camera& c = cam(rig);
    c.model = kdx::Heron;
    // The first refresh on Heron writes the name that the unknown rows expect to remain.
    rig.window->updateui(RefreshArea::Models, false);
    c.model = model;
    rig.window->updateui(RefreshArea::Models, false);
    QTEST(textOf(rig, "BtCamType2"), "name");
    for (const char* b : {"Vella", "Kite", "Wren", "Heron", "Generic", "Finch"})
        QCOMPARE(styleOf(rig, b), button == b ? Sel : Plain);
}

// ---- advanced, step, reverse and text pages --------------------------------

void TestRefresh::advancedPage_data() {
    QTest::addColumn<bool>("vflip");
    QTest::addColumn<bool>("hflip");
    QTest::addColumn<bool>("infrared");
    QTest::addColumn<bool>("autoicr");
    // VFlip, HFlip, Infrared, AutoICR.
    QTest::addColumn<QStringList>("styles");
    QTest::newRow("all off") << false << false << false << false << QStringList{Plain, Plain, Plain, Plain};
    QTest::newRow("flips") << true << true << false << false << QStringList{Sel, Sel, Plain, Plain};
    QTest::newRow("manual infrared") << false << false << true << false << QStringList{Plain, Plain, Sel, Plain};
    // With autoicr set the Infrared button stays Plain although infrared is true.
    QTest::newRow("auto switching hides manual infrared")
        << false << true << true << true << QStringList{Plain, Sel, Plain, Sel};
}

void TestRefresh::advancedPage() {
    QFETCH(bool, vflip);
    QFETCH(bool, hflip);
    QFETCH(bool, infrared);
    QFETCH(bool, autoicr);
    QFETCH(QStringList, styles);
    WindowRig rig;
    Camera& c = cam(rig);
    c.vflip = vflip;
    c.hflip = hflip;
    c.infrared = infrared;
    c.autoicr = autoicr;
    rig.window->updateui(RefreshArea::Advanced, false);
    QStringList looks;
    for (const char* n : {"VFlip", "HFlip", "Infrared", "AutoICR"}) looks << styleOf(rig, n);
    QCOMPARE(looks, styles);
}

void TestRefresh::stepReverseAndTextPages() {
    WindowRig rig;
    Camera& c = cam(rig);
    // Start-up values: zoom step 327 and focus step 550, with both focus and zoom step buttons
    // yellow.
    QCOMPARE(textOf(rig, "ZoomStep"), QStringLiteral("327"));
    QCOMPARE(textOf(rig, "FocusStep"), QStringLiteral("550"));
    QCOMPARE(styleOf(rig, "BtFocusStep"), Sel);
    QCOMPARE(styleOf(rig, "BtZoomStep"), Sel);
    // The profile buttons carry the names profileName returns for their numbers.
    QCOMPARE(textOf(rig, "LoadP3"), rig.window->profileName(3));
    QCOMPARE(textOf(rig, "SaveP7"), rig.window->profileName(7));

    // The two step flags move the highlights from focus and zoom to tilt and pan.
    c.steplefttilt = true;
    c.steprightpan = true;
    c.panspeed = 20;
    c.tiltspeed = 2;
    rig.window->updateui(RefreshArea::Steps, false);
    QCOMPARE(textOf(rig, "PanStep"), QStringLiteral("20"));
    QCOMPARE(textOf(rig, "TiltStep"), QStringLiteral("2"));
    QCOMPARE(styleOf(rig, "BtFocusStep"), Plain);
    QCOMPARE(styleOf(rig, "BtTiltStep"), Sel);
    QCOMPARE(styleOf(rig, "BtZoomStep"), Plain);
    QCOMPARE(styleOf(rig, "BtPanStep"), Sel);

    c.tiltrev = true;
    c.zoomrev = true;
    rig.window->updateui(RefreshArea::Reverse, false);
    QCOMPARE(styleOf(rig, "BtTiltRev"), Sel);
    QCOMPARE(styleOf(rig, "BtZoomRev"), Sel);
    QCOMPARE(styleOf(rig, "BtPanRev"), Plain);
    QCOMPARE(styleOf(rig, "BtFocusRev"), Plain);

    c.dzoomrev = true;
    rig.window->updateui(RefreshArea::DigiZoom, false);
    QCOMPARE(styleOf(rig, "BtDigiZoomRev"), Sel);

    // The VISCA id is held by commands(), not by the camera record, and the ViscaId refresh reads
    // it from there.
    rig.window->commands().setViscaidnum(6);
    rig.window->updateui(RefreshArea::ViscaId, false);
    QCOMPARE(textOf(rig, "VISCAID"), QStringLiteral("6"));
}

// ---- favourite bindings ------------------------------------------------------

void TestRefresh::setfavoritesBindsPosition_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");

    // The values fit the other pages: gamma 2 gives 0.4, hue and saturation 7 give 0 after the
    // offset of 7, brightness 0 gives -7, and sharpness shows raw.
    QTest::newRow("gamma 2 at 1") << 1 << 4 << "Gamma"
                                  << "0.4"
                                  << "gamma";
    QTest::newRow("hue 7 at 2") << 2 << 12 << "Hue"
                                << "0"
                                << "hue";
    QTest::newRow("saturation 7 at 3") << 3 << 5 << "SAT"
                                       << "0"
                                       << "saturation";
    QTest::newRow("AE offset at 4") << 4 << 16 << "AE Offset"
                                    << "-7"
                                    << "brightness";
    QTest::newRow("pan shows no value") << 2 << 13 << "Pan"
                                        << ""
                                        << "panmove";
    QTest::newRow("detail") << 1 << 3 << "Detail"
                            << "5"
                            << "sharpness";
    QTest::newRow("shutter") << 3 << 8 << "Shutter\nSpeed"
                             << "1/60"
                             << "shutter";
}

void TestRefresh::setfavoritesBindsPosition() {
    QFETCH(int, position);
    QFETCH(int, code);
    QFETCH(QString, field);

    WindowRig rig;
    Camera& c = cam(rig);
    c.gamma = 2;
    c.sharpness = 5;
    // setfavorites binds the position held in favslot, so it is set first.
    c.favslot = position;
    rig.window->setfavorites(code);

    // The record's reference must point at the field the row names, matching the fav code and the
    // favourites() model code.
    int Camera::*const refs[4] = {c.favref1, c.favref2, c.favref3, c.favref4};
    const int codes[4] = {c.fav1, c.fav2, c.fav3, c.fav4};
    QCOMPARE(codes[position - 1], code);
    QVERIFY(refs[position - 1] == fieldNamed(field));
    QCOMPARE(rig.window->favourites().code(position), code);
    QTEST(textOf(rig, QStringLiteral("BtFav%1").arg(position)), "button");
    QTEST(textOf(rig, QStringLiteral("Fav%1").arg(position)), "value");
    // Binding leaves favslot at the position it used.
    QCOMPARE(c.favslot, position);
}

void TestRefresh::setfavoritesLeavesUnknownCodes_data() {
    QTest::addColumn<int>("favslot");
    QTest::addColumn<int>("code");
    // Codes 0, 18 and -1 bind no function; positions 0 and 5 lie outside 1 to 4.
    QTest::newRow("code 0") << 3 << 0;
    QTest::newRow("code 18") << 3 << 18;
    QTest::newRow("code -1") << 3 << -1;
    QTest::newRow("no position 0") << 0 << 4;
    QTest::newRow("no position 5") << 5 << 4;
}

void TestRefresh::setfavoritesLeavesUnknownCodes() {
    QFETCH(int, favslot);
    QFETCH(int, code);
    WindowRig rig;
    Camera& c = cam(rig);
    // A copy of the record so the bound references can be compared after the call.
    const Camera kept = c;
    const auto before = snapshot(rig);

    c.favslot = favslot;
    rig.window->setfavorites(code);

    QCOMPARE(snapshot(rig), before);
    QVERIFY(c.favref1 == kept.favref1 && c.favref2 == kept.favref2);
    QVERIFY(c.favref3 == kept.favref3 && c.favref4 == kept.favref4);
    // 8, 9, 1 and 2 are the start-up codes: shutter, gain, red gain and blue gain, as
    // fullRefreshRebindsFavouritesAndPages reads from the buttons.
    QCOMPARE(QList<int>({c.fav1, c.fav2, c.fav3, c.fav4}), QList<int>({8, 9, 1, 2}));
    for (int p = 1; p <= 4; ++p) QCOMPARE(rig.window->favourites().code(p), QList<int>({8, 9, 1, 2})[p - 1]);
}

void TestRefresh::fullRefreshRebindsFavouritesAndPages() {
    WindowRig rig;
    // Start-up texts of the four favourite buttons, which the record changes below must alter.
    QCOMPARE(textOf(rig, "BtFav1"), QStringLiteral("Shutter\nSpeed"));
    QCOMPARE(textOf(rig, "BtFav2"), QStringLiteral("Gain"));
    QCOMPARE(textOf(rig, "BtFav3"), QStringLiteral("Red Gain"));
    QCOMPARE(textOf(rig, "BtFav4"), QStringLiteral("Blue Gain"));

    // As if read from a file: codes changed, references not.
    Camera& c = cam(rig);
    c.fav1 = 12;
    c.fav2 = 18;
    c.fav3 = 16;
    c.fav4 = 4;
    // Hue 10 shows as 3 after the offset of 7.
    c.hue = 10;
    c.favslot = 1;
    c.page = Page::Exposure;
    // Moves all three stacks away from where the full refresh is expected to leave them.
    rig.find<QStackedWidget>("FunctionList")->setCurrentIndex(2);
    rig.find<QStackedWidget>("OutputTree")->setCurrentIndex(3);
    rig.find<QStackedWidget>("stackedWidget")->setCurrentIndex(0);
    rig.window->updateui(RefreshArea::Whole, false);

    QVERIFY(c.favref1 == &Camera::hue);
    QCOMPARE(rig.window->favourites().code(1), 12);
    QCOMPARE(textOf(rig, "BtFav1"), QStringLiteral("Hue"));
    QCOMPARE(textOf(rig, "Fav1"), QStringLiteral("3"));
    // Code 18 binds nothing: position 2 keeps gain.
    QVERIFY(c.favref2 == &Camera::gain);
    // Code 18 is dropped from the model as well: position 2 reverts to code 9.
    QCOMPARE(rig.window->favourites().code(2), 9);
    QCOMPARE(textOf(rig, "BtFav2"), QStringLiteral("Gain"));
    QCOMPARE(rig.window->favourites().code(3), 16);
    QVERIFY(c.favref4 == &Camera::gamma);
    QCOMPARE(textOf(rig, "Fav4"), QStringLiteral("0.3"));
    // The full refresh leaves favslot at 4 even though 1 was set before it.
    QCOMPARE(c.favslot, 4);

    QCOMPARE(indexOf(rig, "FunctionList"), 0);
    QCOMPARE(indexOf(rig, "OutputTree"), 0);
    // Page Exposure puts stackedWidget on index 7, while the other two stacks return to their
    // first page.
    QCOMPARE(indexOf(rig, "stackedWidget"), 7);
}

void TestRefresh::availableFavourites_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QStringList>("grey");
    // This model greys zoom, focus, iris, pan and tilt; manual also greys AE offset and automatic
    // greys gain.
    QTest::newRow("Kite manual") << int(kdx::Kite) << false
                                 << QStringList{"F_zoom", "F_focus", "F_iris", "F_pan", "F_tilt", "F_aeoffset"};
    QTest::newRow("Kite automatic") << int(kdx::Kite) << true
                                    << QStringList{"F_zoom", "F_focus", "F_iris", "F_pan", "F_tilt", "F_gain"};
    QTest::newRow("Heron manual") << int(kdx::Heron) << false << QStringList{"F_aeoffset"};
    QTest::newRow("Vella automatic") << int(kdx::Vella) << true << QStringList{"F_pan", "F_tilt", "F_gain"};
}

void TestRefresh::availableFavourites() {
    QFETCH(int, model);
    QFETCH(bool, automatic);
    QFETCH(QStringList, grey);
    WindowRig rig;
    Camera& c = cam(rig);
    c.model = model;
    c.exposuremode = automatic;
    // Every list control starts grey, so a Plain result proves the call cleared it.
    for (const char* b : kListControls) rig.find(b)->setStyleSheet(Grey);
    const QString marker = QStringLiteral("color: red;");
    // A red marker on the two unlisted controls shows availablefavorites leaves them alone.
    rig.find("F_dzoom")->setStyleSheet(marker);
    rig.find("F_pedestal")->setStyleSheet(marker);

    rig.window->availablefavorites();

    for (const char* b : kListControls) QVERIFY2(styleOf(rig, b) == (grey.contains(b) ? Grey : Plain), b);
    QCOMPARE(styleOf(rig, "F_dzoom"), marker);
    QCOMPARE(styleOf(rig, "F_pedestal"), marker);
}

// ---- help mode -------------------------------------------------------------

void TestRefresh::helpModeHighlightsAndRestore() {
    WindowRig rig;
    // Help mode is driven by the global infoflag, not by the record.
    kdx::infoflag = true;
    rig.window->updateui(RefreshArea::Help, false);
    for (const char* b : {"BtInfo", "BtFav1", "BtFav2", "BtFav3", "BtFav4", "BtCamID"}) QCOMPARE(styleOf(rig, b), Help);
    for (const char* b : {"CameraA", "CameraB", "CameraC", "CameraD", "CameraE", "CameraF", "CameraG"})
        QCOMPARE(styleOf(rig, b), HelpCam);
    QCOMPARE(styleOf(rig, "BtOSL"), HelpLabel);

    // infoflag is cleared here so later tests do not start in help mode.
    kdx::infoflag = false;
    cam(rig).page = Page::AdjustMenu;
    // Leaving help mode runs the full refresh: BtAdjust highlight and stack index 3 both follow
    // page AdjustMenu.
    rig.window->updateui(RefreshArea::Help, false);
    QCOMPARE(styleOf(rig, "BtInfo"), Plain);
    QCOMPARE(styleOf(rig, "BtOSL"), SelLabel);
    QCOMPARE(styleOf(rig, "BtCamID"), Sel);
    QCOMPARE(styleOf(rig, "CameraA"), SelCam);
    QCOMPARE(styleOf(rig, "CameraB"), Cam);
    QCOMPARE(styleOf(rig, "BtFav1"), Sel);
    QCOMPARE(styleOf(rig, "BtFav3"), Plain);
    QCOMPARE(styleOf(rig, "BtAdjust"), SelSide);  // the full refresh ran
    QCOMPARE(indexOf(rig, "stackedWidget"), 3);
}

// ---- writes of a full refresh ------------------------------------------------

// A full refresh of a camera whose state has not changed since the last one
// writes no text and no style sheet: each field's final text is worked out
// before it is written, so a block that blanks what an earlier block wrote
// (the lens page on a model without zoom and focus, the exposure modes after
// its values) does not write twice.
void TestRefresh::repeatedFullRefreshWritesNothing_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("page");
    // Each row starts from a different page, so the page-dependent parts of the refresh are
    // covered too.
    QTest::newRow("Kite (the default), manual") << int(kdx::Kite) << false << int(Page::BalanceMenu);
    QTest::newRow("Vella, manual, lens page") << int(kdx::Vella) << false << int(Page::ZFPTPage);
    QTest::newRow("Wren, automatic: gamma name") << int(kdx::Wren) << true << int(Page::Exposure);
    QTest::newRow("Heron, manual") << int(kdx::Heron) << false << int(Page::Favorites);
    QTest::newRow("Finch, automatic") << int(kdx::Finch) << true << int(Page::DigiZoomSet);
    QTest::newRow("Generic, manual") << int(kdx::Generic) << false << int(Page::AdvancedMenuTop);
}

void TestRefresh::repeatedFullRefreshWritesNothing() {
    QFETCH(int, model);
    QFETCH(bool, automatic);
    QFETCH(int, page);
    WindowRig rig;
    Camera& c = cam(rig);
    c.model = model;
    c.exposuremode = automatic;
    c.page = page;
    // The first full refresh settles the screen for the new model, mode and page; only the second
    // is measured.
    rig.window->updateui(RefreshArea::Whole, false);
    const QMap<QString, QString> before = snapshot(rig);

    // Created after that refresh, so only the writes of the second refresh are recorded.
    WriteCounter counter(rig);
    rig.window->updateui(RefreshArea::Whole, false);
    QCOMPARE(counter.writes, QStringList());
    // The snapshot check also catches a value written twice that ends up unchanged but was not
    // counted.
    QCOMPARE(snapshot(rig), before);
}

// Creates the application object the window needs and runs every test slot in declaration order;
// the moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestRefresh)
#include "test_refresh.moc"
