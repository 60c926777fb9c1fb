// Control slots of the command pages: each forwards to a camera operation.
#include "ui/mainwindow.h"

#include "camera/panelflags.h"
#include "ui_mainwindow.h"

namespace kdx {

namespace {
constexpr int kOnePushRepeatMs = 2000;  // one-push again every 2 s while Bt1PWB is held
}  // namespace

// ---------------------------------------------------- colour and white balance

void MainWindow::on_ManualWB_clicked() {
    if (infoflag) return;
    commands_.wbmode(WbMode::Manual);
}
void MainWindow::on_BtAutoWB_clicked() { commands_.wbmode(WbMode::Auto); }
void MainWindow::on_BtATW_clicked() { commands_.wbmode(WbMode::Atw); }
void MainWindow::on_BtIndoor_clicked() { commands_.wbmode(WbMode::Indoor); }
void MainWindow::on_BtOutdoor_clicked() { commands_.wbmode(WbMode::Outdoor); }

// One-push white balance is taken only while the button is held: one timer
// for the window, made on the first press and re-armed by every later press.
void MainWindow::on_Bt1PWB_pressed() {
    if (trigtimer == nullptr) {
        trigtimer = new QTimer(this);
        trigtimer->setSingleShot(false);
        connect(trigtimer, &QTimer::timeout, this, &MainWindow::trig);
    }
    trigtimer->start(kOnePushRepeatMs);
}
void MainWindow::on_Bt1PWB_released() {
    if (trigtimer != nullptr) trigtimer->stop();
}

void MainWindow::on_BtWbRed_clicked() {
    slots_.setcamera().wbleftsat = false;  // acts in help mode too
    updateui(RefreshArea::Colour, false);
}
void MainWindow::on_BtSat_clicked() {
    if (infoflag) return;
    slots_.setcamera().wbleftsat = true;
    updateui(RefreshArea::Colour, false);
    updateui(RefreshArea::Colour, true);
}
void MainWindow::on_BtWbBlue_clicked() {
    slots_.setcamera().wbrighthue = false;  // acts in help mode too
    updateui(RefreshArea::Colour, false);
}
void MainWindow::on_BtHue_clicked() {
    if (infoflag) return;
    slots_.setcamera().wbrighthue = true;
    updateui(RefreshArea::Colour, false);
}

// ---------------------------------------------------------------- adjust page

void MainWindow::on_BtSharpness_clicked() {
    if (infoflag) return;
    slots_.setcamera().detailleftgamma = false;
    updateui(RefreshArea::Adjust, false);
}
void MainWindow::on_BtGamma_clicked() {
    if (infoflag) return;
    slots_.setcamera().detailleftgamma = true;
    updateui(RefreshArea::Adjust, false);
}
void MainWindow::on_BtNR_clicked() {
    if (infoflag) return;
    slots_.setcamera().detailrightalt = false;
}

// -------------------------------------------------------------- exposure page

void MainWindow::on_BtAutoExposure_clicked() {
    if (infoflag) return;
    commands_.exposuremode(true);
}
void MainWindow::on_bigshutter_clicked() { dispatch_.exparrows(false, false); }
void MainWindow::on_bigbright_clicked() { dispatch_.exparrows(false, true); }
void MainWindow::on_biggain_clicked() { dispatch_.exparrows(true, false); }
void MainWindow::on_bigiris_clicked() { dispatch_.exparrows(true, true); }

// ----------------------------------------------- lens page and axis set-up pages

void MainWindow::on_BtAutoFocus_clicked() { commands_.autofocus(); }
void MainWindow::on_BtFocus_clicked() { commands_.focusButton(); }
void MainWindow::on_BtZoom_clicked() { commands_.zoomButton(); }
void MainWindow::on_Wide_clicked() {
    if (infoflag) return;
    commands_.focusButton();
}
void MainWindow::on_Tele_clicked() {
    if (infoflag) return;
    commands_.zoomButton();
}
void MainWindow::on_BigTilt_clicked() { commands_.tiltButton(); }
void MainWindow::on_BigPan_clicked() { commands_.panButton(); }
void MainWindow::on_BtAllStop_clicked() { commands_.allStop(); }
void MainWindow::on_BtDigiZoomRev_clicked() { commands_.digiZoomRev(); }
void MainWindow::on_BtFocusRev_clicked() { commands_.reverse(ReverseAxis::Focus); }
void MainWindow::on_BtZoomRev_clicked() { commands_.reverse(ReverseAxis::Zoom); }
void MainWindow::on_BtTiltRev_clicked() { commands_.reverse(ReverseAxis::Tilt); }
void MainWindow::on_BtPanRev_clicked() { commands_.reverse(ReverseAxis::Pan); }
void MainWindow::on_BigFocusStep_clicked() {
    if (infoflag) return;
    slots_.setcamera().steplefttilt = false;
    updateui(RefreshArea::Steps, false);
}
void MainWindow::on_BigTiltStep_clicked() {
    if (infoflag) return;
    slots_.setcamera().steplefttilt = true;
    updateui(RefreshArea::Steps, false);
}
void MainWindow::on_BigZoomStep_clicked() {
    if (infoflag) return;
    slots_.setcamera().steprightpan = false;
    updateui(RefreshArea::Steps, false);
}
void MainWindow::on_BigPanStep_clicked() {
    if (infoflag) return;
    slots_.setcamera().steprightpan = true;
    updateui(RefreshArea::Steps, false);
}

// -------------------------------------------------------------- advanced page

void MainWindow::on_VFlip_clicked() {
    if (infoflag) return;
    commands_.vflip();
}
void MainWindow::on_HFlip_clicked() {
    if (infoflag) return;
    commands_.hflip();
}
void MainWindow::on_Infrared_clicked() { commands_.infrared(true); }
void MainWindow::on_AutoICR_clicked() { commands_.infrared(false); }

// ------------------------------------------- camera on-screen menu, VISCA id

void MainWindow::on_BtUp_clicked() { commands_.onscreenmenu(MenuKey::Up); }
void MainWindow::on_BtDown_clicked() { commands_.onscreenmenu(MenuKey::Down); }
void MainWindow::on_BtLeft_clicked() { commands_.onscreenmenu(MenuKey::Left); }
void MainWindow::on_BtRight_clicked() { commands_.onscreenmenu(MenuKey::Right); }
void MainWindow::on_BtEnter_clicked() { commands_.onscreenmenu(MenuKey::Enter); }
void MainWindow::on_BtMenuOnOff_clicked() { commands_.menuOnOff(); }
// The VISCA id page only edits the number; nothing is sent to the camera.
void MainWindow::on_ApplyVISCA_clicked() {}

// ------------------------------------------------------------- output formats
// format() refuses in help mode and for codes the model does not offer.

void MainWindow::connectFormatButtons() {
    formatButtons_.find(*this);
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i) {
        if (formatButtons_.format[i] == nullptr) continue;
        const int code = kOutputFormats[i].code;
        connect(formatButtons_.format[i], &QPushButton::clicked, this, [this, code] { commands_.format(code); });
    }
    // A resolution opens its frame rates only when the model offers at least one of them.
    for (std::size_t i = 0; i < kResolutions.size(); ++i) {
        if (formatButtons_.resolution[i] == nullptr) continue;
        const int page = kResolutions[i].page;
        connect(formatButtons_.resolution[i], &QPushButton::clicked, this, [this, page] {
            if (infoflag) return;
            if (offersPage(slots_.setcamera().model, page)) ui->OutputTree->setCurrentIndex(page);
        });
    }
}

// Format codes without a button on the form.
void MainWindow::on_Bt108059_clicked() { commands_.format(1); }
void MainWindow::on_Bt108050_clicked() { commands_.format(4); }
void MainWindow::on_Bt72059_clicked() { commands_.format(9); }
void MainWindow::on_Bt72050_clicked() { commands_.format(12); }

}  // namespace kdx
