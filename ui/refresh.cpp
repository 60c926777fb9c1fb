// The screen refresh: writes texts and styles of one screen area from the
// selected record. The screens never read camera state any other way, so
// every operation that changes the record calls updateui with its area code.
#include "ui/mainwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "camera/address.h"
#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/slotsetup.h"
#include "control/favourites.h"
#include "link/netcameras.h"
#include "ui/styles.h"
#include "ui_mainwindow.h"
#include "visca/models.h"

namespace kdx {

namespace {

using FormButton = QPushButton* Ui_MainWindow::*;

// Model page buttons by model code, with the name shown on BtCamType2.
struct ModelEntry {
    FormButton button;
    const char* name;
};

// clang-format off
const ModelEntry kModels[kModelCount] = {
    {&Ui_MainWindow::Vella,   "Tarno Vellacam"},
    {&Ui_MainWindow::Kite,    "Brellin Kite L"},
    {&Ui_MainWindow::Wren,    "Brellin Wren L"},
    {&Ui_MainWindow::Heron,   "Brellin Heron L"},
    {&Ui_MainWindow::Generic, "Generic"},
    {&Ui_MainWindow::Finch,   "Brellin Finch L"},
};

// Function list controls greyed by availablefavorites, by function code.
// Digital zoom and pedestal are left alone there.
struct ListControl {
    int code;
    FormButton button;
};

const ListControl kListControls[] = {
    {FavCode::RedGain,        &Ui_MainWindow::F_wbred},          {FavCode::BlueGain,       &Ui_MainWindow::F_wbblue},
    {FavCode::Detail,         &Ui_MainWindow::F_sharpness},      {FavCode::Gamma,          &Ui_MainWindow::F_gamma},
    {FavCode::Saturation,     &Ui_MainWindow::F_saturation},     {FavCode::Zoom,           &Ui_MainWindow::F_zoom},
    {FavCode::Focus,          &Ui_MainWindow::F_focus},          {FavCode::Shutter,        &Ui_MainWindow::F_shutterspeed},
    {FavCode::Gain,           &Ui_MainWindow::F_gain},           {FavCode::Iris,           &Ui_MainWindow::F_iris},
    {FavCode::NoiseReduction, &Ui_MainWindow::F_nr},             {FavCode::Hue,            &Ui_MainWindow::F_hue},
    {FavCode::Pan,            &Ui_MainWindow::F_pan},            {FavCode::Tilt,           &Ui_MainWindow::F_tilt},
    {FavCode::AeOffset,       &Ui_MainWindow::F_aeoffset},
};
// clang-format on

// setText re-lays out the widget even when the text is the same; skip that.
template <typename W>
void putText(W* w, const QString& text) {
    if (w->text() != text) w->setText(text);
}

// Texts of one refresh pass, written when the pass ends. Where the rules
// write a field and a later block overwrites it (the lens block blanking the
// zoom and focus fields of a model without them, the exposure modes after
// the values), only the last text reaches the widget.
class PendingTexts {
public:
    PendingTexts() = default;
    PendingTexts(const PendingTexts&) = delete;
    PendingTexts& operator=(const PendingTexts&) = delete;
    ~PendingTexts() { flush(); }

    template <typename W>
    void put(W* w, const QString& text) {
        for (Entry& e : entries_) {
            if (e.widget == w) {
                e.text = text;
                return;
            }
        }
        entries_.push_back({w, text, [](QWidget* widget, const QString& t) { putText(static_cast<W*>(widget), t); }});
    }

    void flush() {
        for (const Entry& e : entries_) e.apply(e.widget, e.text);
        entries_.clear();
    }

private:
    struct Entry {
        QWidget* widget;
        QString text;
        void (*apply)(QWidget*, const QString&);
    };
    std::vector<Entry> entries_;
};

QString decimal(int v) { return QString::number(v); }
QString offset7(int v) { return QString::number(v - 7); }
QString fromStd(const std::string& s) { return QString::fromStdString(s); }
QString letter(char c) { return QString(QChar::fromLatin1(c)); }

using StyleFn = std::function<void(QWidget*, const QString&)>;

// One refresh pass over the selected record. Where the rules give a widget a
// style and then override it (a highlight replaced by grey, for instance),
// the final style is worked out first and set once, and texts are collected
// and written when the pass ends: re-polishing and re-laying out a widget is
// what makes a refresh slow on the panel.
class Refresh {
public:
    Refresh(Ui::MainWindow* form, const FormatButtons& formatButtons, Camera& record, const Commands& operations,
            StyleFn styleFn)
        : ui(form), formats(formatButtons), cam(record), commands(operations), style(std::move(styleFn)) {}

    // Writes the texts worked out so far.
    void flush() { texts.flush(); }

    void colourValues();
    void colourModes();
    void adjustPage();
    void exposureValues();
    void exposureModes();
    void positions();
    void advancedPage();
    void formatButtons();
    void modelPage();
    void favouritesPage();
    void cameraBar(int selectedSlot, const std::array<SlotLook, 7>& looks);
    void sideButtons();
    void lensPage();
    void profileNames(const MainWindow& window);
    void viscaPage();
    void stepPages();
    void reverseButtons();
    void setupPage();
    void digiZoomPage();

private:
    bool has(Feature f) const { return hasFeature(cam.model, f); }
    QString gammaText() const;
    QString shutterText() const { return fromStd(commands.writeshutter()); }
    void exposureIrisTile();
    void exposureLeftKnob();
    template <typename W>
    void putText(W* w, const QString& text) {
        texts.put(w, text);
    }

    Ui::MainWindow* ui;
    const FormatButtons& formats;
    Camera& cam;
    const Commands& commands;
    StyleFn style;
    PendingTexts texts;
};

// Wren and Heron name their gamma curves; the others show the curve value.
QString Refresh::gammaText() const {
    const int row = modelRow(cam.model);
    if (row == Wren || row == Heron) return fromStd(commands.writegamma());
    return fromStd(gammaNumber(cam.gamma));
}

void Refresh::colourModes() {
    const bool manual = cam.wbmode == WbMode::Manual;
    QPushButton* const presets[] = {ui->BtAutoWB, ui->BtATW, ui->Bt1PWB, ui->BtIndoor, ui->BtOutdoor};
    QPushButton* chosen = nullptr;
    switch (cam.wbmode) {
    case WbMode::Auto: chosen = ui->BtAutoWB; break;
    case WbMode::Atw: chosen = ui->BtATW; break;
    case WbMode::OnePush: chosen = ui->Bt1PWB; break;
    case WbMode::Indoor: chosen = ui->BtIndoor; break;
    case WbMode::Outdoor: chosen = ui->BtOutdoor; break;
    default: break;  // manual, or a re-trigger request, which has no button
    }
    style(ui->ManualWB, manual ? kStyleSelected : kStylePlain);
    style(ui->Predefined, manual ? kStylePlain : kStyleSelected);
    for (QPushButton* b : presets) style(b, b == chosen ? kStyleSelected : kStylePlain);

    if (manual) {
        style(ui->BtSat, cam.wbleftsat ? kStyleSelected : kStylePlain);
        style(ui->W_RGain, cam.wbleftsat ? kStylePlain : kStyleSelected);
        style(ui->BtHue, cam.wbrighthue ? kStyleSelected : kStylePlain);
        style(ui->W_BGain, cam.wbrighthue ? kStylePlain : kStyleSelected);
    } else {
        // In a preset mode the knobs can only reach saturation and hue.
        putText(ui->W_BGain, QString());
        putText(ui->W_RGain, QString());
        style(ui->BtSat, kStyleSelected);
        style(ui->BtHue, kStyleSelected);
        style(ui->W_BGain, kStylePlain);
        style(ui->W_RGain, kStylePlain);
    }
}

void Refresh::colourValues() {
    if (cam.wbmode == WbMode::Manual) {
        putText(ui->W_RGain, decimal(cam.redgain));
        putText(ui->W_BGain, decimal(cam.bluegain));
    }
    putText(ui->Hue, offset7(cam.hue));
    putText(ui->CGain, offset7(cam.saturation));
}

void Refresh::adjustPage() {
    style(ui->BtSharpness, cam.detailleftgamma ? kStylePlain : kStyleSelected);
    style(ui->BtGamma, cam.detailleftgamma ? kStyleSelected : kStylePlain);
    style(ui->BtNR, cam.detailrightalt ? kStylePlain : kStyleSelected);
    putText(ui->Sharpness, decimal(cam.sharpness));
    putText(ui->Gamma, gammaText());
    putText(ui->NR, cam.noisereduction == 0 ? QStringLiteral("Off") : decimal(cam.noisereduction));
}

// Lower right tile: iris where the model has one (Generic has both and shows
// iris), pedestal otherwise.
void Refresh::exposureIrisTile() {
    if (has(FeatIris)) {
        putText(ui->Iris, decimal(cam.iris));
        putText(ui->BtIris, QStringLiteral("Iris"));
    } else {
        putText(ui->Iris, decimal(cam.pedestal));
        putText(ui->BtIris, QStringLiteral("Pedestal"));
    }
}

void Refresh::exposureLeftKnob() {
    if (!cam.expoleftgamma) {
        style(ui->BtShutter, kStyleSelected14);
        style(ui->BtBrightness, kStyleSmall);
    } else {
        style(ui->BtShutter, kStyleBlank);
        style(ui->BtBrightness, kStyleSelected14);
    }
}

void Refresh::exposureModes() {
    const bool iris = has(FeatIris);
    const bool noTile = !iris && !has(FeatPedestal);

    if (cam.exposuremode) {
        style(ui->BtAutoExposure, kStyleSelected);
        putText(ui->BtBrightness, QStringLiteral("Gamma"));
        putText(ui->Brightness, gammaText());
        exposureIrisTile();
        putText(ui->BtShutter, QStringLiteral("AE\nOffset"));
        putText(ui->Shutter, offset7(cam.brightness));
        putText(ui->BtGain, QStringLiteral("Back Light\nComp"));
        putText(ui->Gain, cam.backlight ? QStringLiteral("On") : QStringLiteral("Off"));
        style(ui->BtGain, cam.backlight ? kStyleSelected14 : kStylePlain);
        exposureLeftKnob();
        // The camera has no gain to drive in automatic exposure, so the right
        // knob always goes to the lower right tile.
        cam.exporightalt = true;
        style(ui->BtIris, kStyleSelected14);
        return;
    }

    style(ui->BtAutoExposure, kStylePlain);
    putText(ui->BtShutter, QStringLiteral("Shutter"));
    putText(ui->BtGain, QStringLiteral("Gain"));
    putText(ui->BtIris, iris ? QStringLiteral("Iris") : QStringLiteral("Pedestal"));
    exposureLeftKnob();

    const QString gainStyle = !has(FeatGain) ? kStyleUnavailable : cam.exporightalt ? kStylePlain : kStyleSelected14;
    style(ui->BtGain, gainStyle);
    if (noTile) {
        style(ui->BtIris, kStyleUnavailable);
        putText(ui->Iris, QString());
    } else if (!cam.exporightalt) {
        style(ui->BtIris, kStylePlain);
        putText(ui->Iris, decimal(iris ? cam.iris : cam.pedestal));
    } else {
        style(ui->BtIris, kStyleSelected14);
    }
}

void Refresh::exposureValues() {
    if (!cam.exposuremode) {
        putText(ui->Shutter, shutterText());
        putText(ui->Gain, decimal(cam.gain));
        putText(ui->BtBrightness, QStringLiteral("Gamma"));
        putText(ui->Brightness, gammaText());
    } else {
        putText(ui->Brightness, fromStd(gammaNumber(cam.gamma)));
        putText(ui->Shutter, offset7(cam.brightness));
    }
    exposureIrisTile();
}

void Refresh::positions() {
    putText(ui->Zoom, decimal(cam.zoompos));
    putText(ui->Zoom_2, decimal(cam.zoompos));
    putText(ui->Focus, decimal(cam.focuspos));
    putText(ui->Focus_2, decimal(cam.focuspos));
}

void Refresh::advancedPage() {
    style(ui->VFlip, cam.vflip ? kStyleSelected : kStylePlain);
    style(ui->HFlip, cam.hflip ? kStyleSelected : kStylePlain);
    // Automatic switching overrides the manual infrared toggle.
    style(ui->Infrared, !cam.autoicr && cam.infrared ? kStyleSelected : kStylePlain);
    style(ui->AutoICR, cam.autoicr ? kStyleSelected : kStylePlain);
}

void Refresh::formatButtons() {
    // The chosen format in yellow, what the model lacks in grey (grey wins,
    // as outputoptions would lay it over the highlight).
    const OutputFormat* chosen = outputFormat(cam.outputformat);
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
        const int code = kOutputFormats[i].code;
        const QString& s = !offersFormat(cam.model, code) ? kStyleUnavailable
                           : code == cam.outputformat     ? kStyleSelected
                                                          : kStylePlain;
        if (formats.format[i] != nullptr) style(formats.format[i], s);
    }
    for (std::size_t i = 0; i < kResolutions.size(); ++i) {
        const int page = kResolutions[i].page;
        const QString& s = !offersPage(cam.model, page)                ? kStyleUnavailable
                           : chosen != nullptr && chosen->page == page ? kStyleSelected
                                                                       : kStylePlain;
        if (formats.resolution[i] != nullptr) style(formats.resolution[i], s);
    }
    ui->OutputTree->setCurrentIndex(0);
    ui->stackedWidget->setCurrentIndex(cam.page);
}

void Refresh::modelPage() {
    const bool known = cam.model >= 0 && cam.model < kModelCount;
    for (int m = 0; m < kModelCount; ++m)
        style(ui->*kModels[m].button, known && m == cam.model ? kStyleSelected : kStylePlain);
    if (known) putText(ui->BtCamType2, QString::fromLatin1(kModels[cam.model].name));
}

void Refresh::favouritesPage() {
    QPushButton* const buttons[4] = {ui->BtFav1, ui->BtFav2, ui->BtFav3, ui->BtFav4};
    QLineEdit* const fields[4] = {ui->Fav1, ui->Fav2, ui->Fav3, ui->Fav4};
    const int codes[4] = {cam.fav1, cam.fav2, cam.fav3, cam.fav4};
    int Camera::*const refs[4] = {cam.favref1, cam.favref2, cam.favref3, cam.favref4};
    // Which position of each knob pair has the knob.
    const bool knob[4] = {!cam.leftfav3, !cam.rightfav4, cam.leftfav3, cam.rightfav4};

    for (int p = 0; p < 4; ++p) {
        bool grey = false;
        switch (codes[p]) {
        case FavCode::Shutter:
        case FavCode::Gain: grey = cam.exposuremode; break;
        case FavCode::AeOffset: grey = !cam.exposuremode; break;
        default: break;
        }
        putText(fields[p], fromStd(favouriteValueText(codes[p], cam, commands, refs[p])));
        style(buttons[p], grey ? kStyleUnavailable : knob[p] ? kStyleSelected : kStylePlain);
    }
}

void Refresh::cameraBar(int selectedSlot, const std::array<SlotLook, 7>& looks) {
    QPushButton* const buttons[7] = {ui->CameraA, ui->CameraB, ui->CameraC, ui->CameraD,
                                     ui->CameraE, ui->CameraF, ui->CameraG};
    for (int n = 1; n <= 7; ++n) style(buttons[n - 1], cameraButtonStyle(n == selectedSlot, looks[n - 1]));
}

void Refresh::sideButtons() {
    QPushButton* chosen = nullptr;
    switch (cam.page) {
    case Page::BalanceMenu:
    case Page::PredefWB: chosen = ui->BtWB; break;
    case Page::AdjustMenu: chosen = ui->BtAdjust; break;
    case Page::Exposure: chosen = ui->BtExposure; break;
    case Page::AdvancedMenuTop:
    case Page::CameraType:
    case Page::old: chosen = ui->BtAdvanced; break;
    case Page::ZFPTPage:
    case Page::DigiZoomSet: chosen = ui->BtDZoom; break;
    case Page::Favorites: chosen = ui->BtFav; break;
    default: break;
    }
    for (QPushButton* b : {ui->BtWB, ui->BtAdjust, ui->BtExposure, ui->BtAdvanced, ui->BtDZoom, ui->BtFav})
        style(b, b == chosen ? kStyleSelectedSide : kStyleSide);
}

void Refresh::lensPage() {
    const bool focusDead = !has(FeatFocus) || cam.autofocus;
    // With autofocus on, the left knob falls to tilt even when focus has it.
    const bool focusKnob = !cam.lenslefttilt && !cam.autofocus;

    style(ui->BtFocus, focusDead ? kStyleUnavailable : focusKnob ? kStyleSelected : kStylePlain);
    style(ui->BigTilt, !has(FeatTilt) ? kStyleUnavailable : focusKnob ? kStylePlain : kStyleSelected);
    style(ui->BtZoom, !has(FeatZoom) ? kStyleUnavailable : cam.lensrightpan ? kStylePlain : kStyleSelected);
    style(ui->BigPan, !has(FeatPan) ? kStyleUnavailable : cam.lensrightpan ? kStyleSelected : kStylePlain);

    putText(ui->Zoom, has(FeatZoom) ? decimal(cam.zoompos) : QStringLiteral(" "));
    putText(ui->Focus, focusDead ? QStringLiteral(" ") : decimal(cam.focuspos));
    style(ui->BtAutoFocus, cam.autofocus ? kStyleSelected : kStylePlain);
}

void Refresh::profileNames(const MainWindow& window) {
    QRadioButton* const save[7] = {ui->SaveP1, ui->SaveP2, ui->SaveP3, ui->SaveP4, ui->SaveP5, ui->SaveP6, ui->SaveP7};
    QRadioButton* const load[7] = {ui->LoadP1, ui->LoadP2, ui->LoadP3, ui->LoadP4, ui->LoadP5, ui->LoadP6, ui->LoadP7};
    for (int n = 1; n <= 7; ++n) {
        putText(save[n - 1], window.profileName(n));
        putText(load[n - 1], window.profileName(n));
    }
    // The chosen memory is the one Save writes and Load reads: show it, also
    // after another slot (with another memory chosen) was selected.
    if (cam.profile >= 1 && cam.profile <= 7) {
        save[cam.profile - 1]->setChecked(true);
        load[cam.profile - 1]->setChecked(true);
    }
}

void Refresh::viscaPage() { putText(ui->VISCAID, decimal(commands.viscaidnum())); }

void Refresh::stepPages() {
    putText(ui->FocusStep, decimal(cam.focusstep));
    putText(ui->ZoomStep, decimal(cam.zoomstep));
    putText(ui->PanStep, decimal(cam.panspeed));
    putText(ui->TiltStep, decimal(cam.tiltspeed));
    style(ui->BtFocusStep, cam.steplefttilt ? kStylePlain : kStyleSelected);
    style(ui->BtTiltStep, cam.steplefttilt ? kStyleSelected : kStylePlain);
    style(ui->BtZoomStep, cam.steprightpan ? kStylePlain : kStyleSelected);
    style(ui->BtPanStep, cam.steprightpan ? kStyleSelected : kStylePlain);
}

void Refresh::reverseButtons() {
    style(ui->BtFocusRev, cam.focusrev ? kStyleSelected : kStylePlain);
    style(ui->BtZoomRev, cam.zoomrev ? kStyleSelected : kStylePlain);
    style(ui->BtTiltRev, cam.tiltrev ? kStyleSelected : kStylePlain);
    style(ui->BtPanRev, cam.panrev ? kStyleSelected : kStylePlain);
}

void Refresh::setupPage() {
    putText(ui->CamID, decimal(cam.id));
    putText(ui->CamLabel, QString::fromLatin1(labelText(cam.labelnum, cam.labelchar).c_str()));
}

void Refresh::digiZoomPage() { style(ui->BtDigiZoomRev, cam.dzoomrev ? kStyleSelected : kStylePlain); }

}  // namespace

SlotLook MainWindow::slotLook(int slot) const {
    SlotLook look;
    if (network_) look.absent = !network_->answering(addressedId(static_cast<std::uint8_t>(slots_.pull(slot).address)));
    if (tally_) {
        const TallyLight& light = lights_[static_cast<std::size_t>(addressedId(slots_.pull(slot).address))];
        look.program = light.program;
        look.preview = light.preview;
    }
    return look;
}

void MainWindow::updateui(int code, bool flag) {
    Camera& cam = slots_.setcamera();
    Refresh r(ui, formatButtons_, cam, commands_, [this](QWidget* w, const QString& s) { setStyle(w, s); });
    const bool all = code == RefreshArea::Whole;
    auto inArea = [&](int k) { return all || code == k; };

    // Values go before modes: in a full refresh the modes part has the last
    // word, so the exposure page's gamma field shows the model's own gamma
    // text rather than the bare curve value.
    if (inArea(RefreshArea::Colour)) {
        if (flag || all) r.colourValues();
        if (!flag || all) r.colourModes();
    }
    if (inArea(RefreshArea::Adjust)) r.adjustPage();
    if (inArea(RefreshArea::Exposure)) {
        if (flag || all) r.exposureValues();
        if (!flag || all) r.exposureModes();
    }
    if (inArea(RefreshArea::Positions)) r.positions();
    if (inArea(RefreshArea::Advanced)) r.advancedPage();
    if (inArea(RefreshArea::Formats)) r.formatButtons();
    if (inArea(RefreshArea::Models)) r.modelPage();
    if (inArea(RefreshArea::Favourites)) r.favouritesPage();
    if (inArea(RefreshArea::CameraBar)) {
        std::array<SlotLook, 7> looks;
        for (int n = 1; n <= 7; ++n) looks[n - 1] = slotLook(n);
        r.cameraBar(slots_.selected(), looks);
    }
    if (inArea(RefreshArea::SideButtons)) r.sideButtons();
    if (inArea(RefreshArea::Lens)) r.lensPage();
    if (inArea(RefreshArea::ProfileNames)) r.profileNames(*this);
    if (inArea(RefreshArea::ViscaId)) r.viscaPage();
    if (inArea(RefreshArea::Steps)) r.stepPages();
    if (inArea(RefreshArea::Reverse)) r.reverseButtons();
    if (inArea(RefreshArea::Setup)) r.setupPage();
    if (inArea(RefreshArea::DigiZoom)) r.digiZoomPage();
    r.flush();

    if (code == RefreshArea::Help) {
        QPushButton* const cameras[7] = {ui->CameraA, ui->CameraB, ui->CameraC, ui->CameraD,
                                         ui->CameraE, ui->CameraF, ui->CameraG};
        if (infoflag) {
            for (QWidget* w : {ui->BtInfo, ui->BtFav1, ui->BtFav2, ui->BtFav3, ui->BtFav4, ui->BtCamID})
                setStyle(w, kStyleHelp);
            for (QPushButton* b : cameras) setStyle(b, kStyleHelpCamera);
            setStyle(ui->BtOSL, kStyleHelpLabel);
        } else {
            setStyle(ui->BtInfo, kStylePlain);
            setStyle(ui->BtOSL, kStyleSelectedLabel);
            setStyle(ui->BtCamID, kStyleSelected);
            // The full refresh puts back every other style help mode replaced.
            updateui(RefreshArea::Whole, false);
        }
        return;
    }

    if (!all) return;

    // Rebind the four favourite positions to this camera's functions.
    for (int p = 1; p <= 4; ++p) {
        cam.favslot = p;
        const int codes[4] = {cam.fav1, cam.fav2, cam.fav3, cam.fav4};
        setfavorites(codes[p - 1]);
    }
    ui->FunctionList->setCurrentIndex(0);
    outputdisplay(cam.outputformat);
    setcamlabel(cam.slot, cam);
    availablefavorites();
}

void MainWindow::outputdisplay(int code) {
    const OutputFormat* f = outputFormat(code);
    if (f != nullptr) putText(ui->BtCamOutput2, QString::fromLatin1(f->text));
}

void MainWindow::setcamlabel(int slot, const Camera& cam) {
    const SlotLabel l = slotLabel(cam.labelnum, cam.labelchar);
    setcamlabel(slot, l.value, l.isnumber);
}

void MainWindow::setcamlabel(int slot, int value, int isnumber) {
    if (slot < 1 || slot > 7) return;
    QPushButton* const buttons[7] = {ui->CameraA, ui->CameraB, ui->CameraC, ui->CameraD,
                                     ui->CameraE, ui->CameraF, ui->CameraG};
    QCheckBox* const copies[7] = {ui->Cpy1, ui->Cpy2, ui->Cpy3, ui->Cpy4, ui->Cpy5, ui->Cpy6, ui->Cpy7};
    // A letter is one Latin-1 byte whichever way the caller's char was signed.
    const QString text = isnumber == 1 ? decimal(value) : letter(static_cast<char>(value));
    putText(buttons[slot - 1], text);
    putText(copies[slot - 1], QStringLiteral("Cam ") + text);
}

void MainWindow::outputoptions() {
    const int model = slots_.setcamera().model;
    // Only adds grey; callers clear the styles first when the model changed.
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i)
        if (formatButtons_.format[i] != nullptr && !offersFormat(model, kOutputFormats[i].code))
            setStyle(formatButtons_.format[i], kStyleUnavailable);
    for (std::size_t i = 0; i < kResolutions.size(); ++i)
        if (formatButtons_.resolution[i] != nullptr && !offersPage(model, kResolutions[i].page))
            setStyle(formatButtons_.resolution[i], kStyleUnavailable);
}

void MainWindow::setfavorites(int code) {
    Camera& cam = slots_.setcamera();
    const FavouriteFunction* f = favouriteFunction(code);
    const int p = cam.favslot;
    if (f == nullptr || p < 1 || p > 4) return;

    int Camera::** const refs[4] = {&cam.favref1, &cam.favref2, &cam.favref3, &cam.favref4};
    int* const codes[4] = {&cam.fav1, &cam.fav2, &cam.fav3, &cam.fav4};
    QPushButton* const buttons[4] = {ui->BtFav1, ui->BtFav2, ui->BtFav3, ui->BtFav4};
    QLineEdit* const fields[4] = {ui->Fav1, ui->Fav2, ui->Fav3, ui->Fav4};

    favourites_.bind(p, code);
    *refs[p - 1] = f->field;
    *codes[p - 1] = code;
    putText(buttons[p - 1], QString::fromUtf8(f->buttonText));
    putText(fields[p - 1], fromStd(favouriteValueText(code, cam, commands_, f->field)));
}

void MainWindow::availablefavorites() {
    const Camera& cam = slots_.setcamera();
    // Grey exactly what the list would refuse: a function the model lacks,
    // gain in automatic exposure, AE offset in manual.
    for (const ListControl& c : kListControls)
        setStyle(ui->*c.button, favouriteAvailable(c.code, cam) ? kStylePlain : kStyleUnavailable);
}

}  // namespace kdx
