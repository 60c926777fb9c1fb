// Navigation between pages, press-and-hold, the camera bar and help mode.
#include "ui/mainwindow.h"

#include "camera/panelflags.h"
#include "control/favourites.h"
#include "ui/info.h"
#include "ui/styles.h"
#include "ui_mainwindow.h"
#include "visca/models.h"

namespace kdx {

namespace {

// A press must stay down this long before longpress's single-shot timer runs the hold slot; any
// release sooner reaches stoptimer, which stops the timer so only the tap's own action remains.
constexpr int kHoldMs = 2000;
// flash() flips the info button's style on every tick, so one full on-and-off blink takes two
// ticks, 2 s.
constexpr int kBlinkMs = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Page navigation

void MainWindow::sidenavigation(int page) {
    if (infoflag) return;
    // showAndRemember, unlike showPage, makes the page the one the selected camera comes back to;
    // stoptimer later shows slots_.setcamera().page on a camera button release.
    showAndRemember(page);
    // The side buttons are refreshed after the switch so their highlight follows the page just
    // shown.
    updateui(RefreshArea::SideButtons, false);
}

void MainWindow::on_BtWB_clicked() {
    if (infoflag) return;
    sidenavigation(Page::BalanceMenu);
}

void MainWindow::on_BtAdjust_clicked() {
    if (infoflag) return;
    sidenavigation(Page::AdjustMenu);
}

void MainWindow::on_BtExposure_clicked() {
    if (infoflag) return;
    sidenavigation(Page::Exposure);
    // The exposure page is refreshed with both values of updateui's flag, and only after the page
    // switch so the widgets refreshed belong to the visible page.
    updateui(RefreshArea::Exposure, false);
    updateui(RefreshArea::Exposure, true);
}

void MainWindow::on_BtDZoom_clicked() {
    if (infoflag) return;
    // Without an optical zoom and focus the lens page has nothing to drive;
    // those models get the digital zoom page instead.
    const int model = slots_.setcamera().model;
    // Both features are needed for the lens page: a model with zoom but no focus, or focus but no
    // zoom, also lands on DigiZoomSet.
    sidenavigation(hasFeature(model, FeatZoom) && hasFeature(model, FeatFocus) ? Page::ZFPTPage : Page::DigiZoomSet);
}

void MainWindow::on_BtAdvanced_clicked() {
    if (infoflag) return;
    // Resolution buttons move OutputTree to a frame-rate page; resetting it to 0 here opens the
    // output area at its first page whatever was left there.
    ui->OutputTree->setCurrentIndex(0);
    sidenavigation(Page::AdvancedMenuTop);
}

void MainWindow::on_BtFav_clicked() {
    if (infoflag) return;
    sidenavigation(Page::Favorites);
    updateui(RefreshArea::Favourites, false);
}

void MainWindow::on_Predefined_clicked() {
    if (infoflag) return;
    sidenavigation(Page::PredefWB);
}

// No help-mode guard, so this back button also works while help mode is on.
void MainWindow::on_BacktoMenuG_clicked() { showAndRemember(Page::BalanceMenu); }

void MainWindow::on_OSM_clicked() {
    if (infoflag) return;
    showAndRemember(Page::OnScreenMenu);
}

void MainWindow::on_BacktoCamID_6_clicked() { showAndRemember(Page::AdvancedMenuTop); }
void MainWindow::on_BacktoCamID_7_clicked() { showAndRemember(Page::AdvancedMenuTop); }

// The menus reached from the slot set-up page are not remembered: selecting
// the camera again comes back to the set-up page.
void MainWindow::on_Save_2_clicked() {
    if (infoflag) return;
    // Shown without being remembered, as the comment above describes.
    showPage(Page::Save);
}

void MainWindow::on_Load_2_clicked() {
    if (infoflag) return;
    showPage(Page::LoadPage);
}

void MainWindow::on_BtCamType2_clicked() {
    if (infoflag) return;
    showPage(Page::CameraType);
}

void MainWindow::on_BtCamOutput2_clicked() {
    if (infoflag) return;
    showPage(Page::OutputFormat);
}

void MainWindow::on_Local_clicked() {
    if (infoflag) return;
    showPage(Page::LocalSave);
}

void MainWindow::on_BtMigrate_clicked() {
    if (infoflag) return;
    // Unlike the other menus of the set-up page, the copy page is remembered.
    showAndRemember(Page::MigrateSettings);
}

void MainWindow::on_BtLoad_clicked() {
    if (infoflag) return;
    showPage(Page::LocalLoad);
}

void MainWindow::on_BacktoCamID_clicked() {
    if (infoflag) return;
    // Remembering the set-up page means the next camera button release comes back here.
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamID_2_clicked() {
    if (infoflag) return;
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamID_3_clicked() {
    if (infoflag) return;
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamID_4_clicked() {
    if (infoflag) return;
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamID_5_clicked() {
    if (infoflag) return;
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamIDCT_clicked() {
    if (infoflag) return;
    showAndRemember(Page::CamerID);
}

void MainWindow::on_BacktoCamID2_clicked() {
    if (infoflag) return;
    // Only shown: the camera keeps whatever page it last remembered.
    showPage(Page::CamerID);
}

void MainWindow::on_Back1080i_clicked() {
    if (infoflag) return;
    // Index 0 of OutputTree is the resolution list the frame-rate pages were opened from.
    ui->OutputTree->setCurrentIndex(0);
}

void MainWindow::on_Back1080p_clicked() {
    if (infoflag) return;
    ui->OutputTree->setCurrentIndex(0);
}

void MainWindow::on_BackUHD_clicked() {
    if (infoflag) return;
    ui->OutputTree->setCurrentIndex(0);
}

void MainWindow::on_Back720_clicked() {
    if (infoflag) return;
    ui->OutputTree->setCurrentIndex(0);
}

void MainWindow::on_BacktoSet2_clicked() {
    if (infoflag) return;
    // Each axis set-up page returns to the lens page and makes it the remembered one again.
    showAndRemember(Page::ZFPTPage);
}

void MainWindow::on_BacktoSet2_2_clicked() {
    if (infoflag) return;
    showAndRemember(Page::ZFPTPage);
}

void MainWindow::on_BacktoSet2_3_clicked() {
    if (infoflag) return;
    showAndRemember(Page::ZFPTPage);
}

void MainWindow::on_BacktoSet2_4_clicked() {
    if (infoflag) return;
    showAndRemember(Page::ZFPTPage);
}

void MainWindow::on_BacktoZoom_clicked() {
    if (infoflag) return;
    showAndRemember(Page::ZFPTPage);
}

// Function chooser arrows. The inner pages run 0, 1, 3, 2 on screen; the
// arrows work in help mode too.
void MainWindow::on_more_clicked() { ui->FunctionList->setCurrentIndex(1); }
void MainWindow::on_back_clicked() { ui->FunctionList->setCurrentIndex(0); }
void MainWindow::on_topage2_clicked() { ui->FunctionList->setCurrentIndex(3); }
void MainWindow::on_page3to2_clicked() { ui->FunctionList->setCurrentIndex(1); }
void MainWindow::on_page3to4_clicked() { ui->FunctionList->setCurrentIndex(2); }
void MainWindow::on_topage1_clicked() { ui->FunctionList->setCurrentIndex(3); }

// The camera bar has two halves: index 1 on the right arrow, index 0 on the left.
void MainWindow::on_BtCamerasR_clicked() { ui->Camerabar->setCurrentIndex(1); }
void MainWindow::on_BtCamerasL_clicked() { ui->Camerabar->setCurrentIndex(0); }

// ---------------------------------------------------------------------------
// Favourite function list and favourites page

void MainWindow::chooseFavourite(int code) {
    if (infoflag) return;
    Camera& cam = slots_.setcamera();
    // A code the model cannot serve is ignored and the list stays open; a valid one is stored and
    // the favourites page shown and remembered.
    if (!favouriteAvailable(code, cam)) return;
    setfavorites(code);
    showAndRemember(Page::Favorites);
}

void MainWindow::on_F_wbred_clicked() { chooseFavourite(FavCode::RedGain); }
void MainWindow::on_F_wbblue_clicked() { chooseFavourite(FavCode::BlueGain); }
void MainWindow::on_F_sharpness_clicked() { chooseFavourite(FavCode::Detail); }
void MainWindow::on_F_gamma_clicked() { chooseFavourite(FavCode::Gamma); }
void MainWindow::on_F_saturation_clicked() { chooseFavourite(FavCode::Saturation); }
void MainWindow::on_F_zoom_clicked() { chooseFavourite(FavCode::Zoom); }
void MainWindow::on_F_focus_clicked() { chooseFavourite(FavCode::Focus); }
void MainWindow::on_F_shutterspeed_clicked() { chooseFavourite(FavCode::Shutter); }
void MainWindow::on_F_gain_clicked() { chooseFavourite(FavCode::Gain); }
void MainWindow::on_F_iris_clicked() { chooseFavourite(FavCode::Iris); }
void MainWindow::on_F_nr_clicked() { chooseFavourite(FavCode::NoiseReduction); }
void MainWindow::on_F_hue_clicked() { chooseFavourite(FavCode::Hue); }
void MainWindow::on_F_pan_clicked() { chooseFavourite(FavCode::Pan); }
void MainWindow::on_F_tilt_clicked() { chooseFavourite(FavCode::Tilt); }
void MainWindow::on_F_dzoom_clicked() { chooseFavourite(FavCode::DigiZoom); }
void MainWindow::on_F_aeoffset_clicked() { chooseFavourite(FavCode::AeOffset); }
void MainWindow::on_F_pedestal_clicked() { chooseFavourite(FavCode::Pedestal); }

// Favourites 1 and 3 share the left knob, 2 and 4 the right one; a tap
// gives the knob to that position.
void MainWindow::on_BtFav1_clicked() {
    if (infoflag) {
        // In help mode a tap only explains the favourites and changes no knob assignment.
        helpinfo(HelpTopic::Favourites);
        return;
    }
    // leftfav3 false gives the left knob to position 1, true (BtFav3) to position 3; rightfav4
    // works the same for positions 2 and 4.
    slots_.setcamera().leftfav3 = false;
    updateui(RefreshArea::Favourites, false);
}

void MainWindow::on_BtFav2_clicked() {
    if (infoflag) {
        helpinfo(HelpTopic::Favourites);
        return;
    }
    slots_.setcamera().rightfav4 = false;
    updateui(RefreshArea::Favourites, false);
}

void MainWindow::on_BtFav3_clicked() {
    if (infoflag) {
        helpinfo(HelpTopic::Favourites);
        return;
    }
    slots_.setcamera().leftfav3 = true;
    updateui(RefreshArea::Favourites, false);
}

void MainWindow::on_BtFav4_clicked() {
    if (infoflag) {
        helpinfo(HelpTopic::Favourites);
        return;
    }
    slots_.setcamera().rightfav4 = true;
    updateui(RefreshArea::Favourites, false);
}

void MainWindow::favouritePressed(int position) {
    if (infoflag) return;
    // Positions 1 to 4 map to HoldKind::Favourite1 to Favourite1 + 3; e.g. position 3 gives
    // Favourite1 + 2. Position 4 reaches the hold only while Favourite4 equals Favourite1 + 3,
    // otherwise longpress falls to its default and returns.
    longpress(HoldKind::Favourite1 + position - 1);
}

void MainWindow::favouriteReleased() {
    if (infoflag) return;
    // The release goes through stoptimer, whose Favourite case refreshes the list of available
    // favourites.
    stoptimer(ReleaseKind::Favourite);
}

void MainWindow::on_BtFav1_pressed() { favouritePressed(1); }
void MainWindow::on_BtFav2_pressed() { favouritePressed(2); }
void MainWindow::on_BtFav3_pressed() { favouritePressed(3); }
void MainWindow::on_BtFav4_pressed() { favouritePressed(4); }
void MainWindow::on_BtFav1_released() { favouriteReleased(); }
void MainWindow::on_BtFav2_released() { favouriteReleased(); }
void MainWindow::on_BtFav3_released() { favouriteReleased(); }
void MainWindow::on_BtFav4_released() { favouriteReleased(); }

// ---------------------------------------------------------------------------
// Camera bar: a press selects the slot at once; holding it opens the slot's
// set-up page, and the release shows whatever page the camera now remembers.

void MainWindow::cameraPressed(int slot) {
    if (infoflag) {
        // In help mode no slot is selected and no hold is armed; the release still runs
        // stoptimer's camera case.
        helpinfo(HelpTopic::CameraButtons);
        return;
    }
    // Selecting before arming the timer lets a short tap switch cameras; the hold then only
    // decides which page the release shows.
    slots_.select(slot);
    longpress(HoldKind::CameraButton);
}

// Buttons A to G select slots 1 to 7.
void MainWindow::on_CameraA_pressed() { cameraPressed(1); }
void MainWindow::on_CameraB_pressed() { cameraPressed(2); }
void MainWindow::on_CameraC_pressed() { cameraPressed(3); }
void MainWindow::on_CameraD_pressed() { cameraPressed(4); }
void MainWindow::on_CameraE_pressed() { cameraPressed(5); }
void MainWindow::on_CameraF_pressed() { cameraPressed(6); }
void MainWindow::on_CameraG_pressed() { cameraPressed(7); }
void MainWindow::on_CameraA_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraB_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraC_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraD_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraE_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraF_released() { stoptimer(ReleaseKind::CameraButton); }
void MainWindow::on_CameraG_released() { stoptimer(ReleaseKind::CameraButton); }

// Lens page tiles: a hold opens the axis set-up page.
void MainWindow::on_Wide_pressed() { longpress(HoldKind::FocusTile); }
void MainWindow::on_Tele_pressed() { longpress(HoldKind::ZoomTile); }
void MainWindow::on_BigTilt_pressed() { longpress(HoldKind::TiltButton); }
void MainWindow::on_BigPan_pressed() { longpress(HoldKind::PanButton); }
void MainWindow::on_Wide_released() { stoptimer(ReleaseKind::FocusTile); }
void MainWindow::on_Tele_released() { stoptimer(ReleaseKind::ZoomTile); }
void MainWindow::on_BigTilt_released() { stoptimer(ReleaseKind::TiltButton); }
void MainWindow::on_BigPan_released() { stoptimer(ReleaseKind::PanButton); }

// ---------------------------------------------------------------------------
// Press-and-hold

void MainWindow::longpress(int kind) {
    // Help mode never arms a hold, so no set-up page can open while the help dialogs are in use.
    if (infoflag) return;
    Camera& cam = slots_.setcamera();

    // The switch only picks which member slot the timer will call; nothing runs until the timer
    // fires.
    void (MainWindow::*hold)() = nullptr;
    switch (kind) {
    case HoldKind::CameraButton: hold = &MainWindow::changeidwindow; break;
    case HoldKind::Favourite1:
    case HoldKind::Favourite1 + 1:
    case HoldKind::Favourite1 + 2:
    case HoldKind::Favourite4:
        // favslot becomes 1 to 4, e.g. Favourite1 + 2 gives 3, so the list opened by the hold
        // knows which position it is filling.
        cam.favslot = kind - HoldKind::Favourite1 + 1;
        hold = &MainWindow::favorite;
        break;
    case HoldKind::FocusTile: hold = &MainWindow::fset; break;
    case HoldKind::ZoomTile: hold = &MainWindow::zset; break;
    case HoldKind::TiltButton: hold = &MainWindow::tset; break;
    case HoldKind::PanButton: hold = &MainWindow::pset; break;
    // An unknown kind returns before the timer is touched, so a hold already armed keeps running.
    default: return;
    }

    // Made once on the first press, parented to the window, and reused for every later hold.
    if (!holdtimer) {
        holdtimer = new QTimer(this);
        holdtimer->setObjectName(QStringLiteral("holdtimer"));
        holdtimer->setSingleShot(true);
    }
    // One hold at a time: a press that arrives while another is still armed
    // (a second finger) replaces it instead of firing both slots.
    holdtimer->stop();
    // On the very first press holdconnection_ is empty and disconnect just returns false.
    disconnect(holdconnection_);
    holdconnection_ = connect(holdtimer, &QTimer::timeout, this, hold);
    // start on a stopped single-shot timer counts the full 2000 ms afresh from this press.
    holdtimer->start(kHoldMs);
}

void MainWindow::stoptimer(int kind) {
    // holdtimer is still null if no press ever reached longpress, e.g. only help-mode taps.
    if (holdtimer) holdtimer->stop();
    // The connection goes whether or not the hold fired, so a later press of
    // another control can never run this control's slot.
    disconnect(holdconnection_);
    // Resetting the handle leaves nothing for the next longpress to disconnect twice.
    holdconnection_ = QMetaObject::Connection();

    switch (kind) {
    case ReleaseKind::CameraButton:
        // Set-up widgets are refreshed first, then the remembered page is shown, then the whole
        // window is refreshed for the camera the press selected.
        updateui(RefreshArea::Setup, false);
        // After a completed hold on a camera button, changeidwindow has remembered CamerID, so the
        // release keeps the set-up page open; after a tap it is the camera's own last page.
        showPage(slots_.setcamera().page);
        updateui(RefreshArea::Whole, false);
        // A camera tap in help mode ends here too; the full refresh must not
        // take the blue highlights away while help mode is still on.
        if (infoflag) updateui(RefreshArea::Help, false);
        break;
    // Refreshing on release keeps the favourite buttons in step with what the current model
    // offers.
    case ReleaseKind::Favourite: availablefavorites(); break;
    default: break;
    }
}

void MainWindow::changeidwindow() {
    Camera& cam = slots_.setcamera();
    // Editing starts from the applied values; the page to return to is kept.
    cam.prevpage = cam.page;
    // The label number, label character and id are copied into the edit fields, so edits stay
    // apart from the applied values until applied.
    cam.editlabelnum = cam.labelnum;
    cam.editlabelchar = cam.labelchar;
    cam.editid = cam.id;
    // The set-up widgets are refreshed after the copies so they show the edit values.
    updateui(RefreshArea::Setup, false);
    showAndRemember(Page::CamerID);
}

void MainWindow::favorite() {
    // The list is refreshed before it is shown, so its buttons match the current model.
    availablefavorites();
    showAndRemember(Page::FavList);
}

// fset, zset, tset and pset are the hold slots of the four lens tiles; each opens and remembers
// its axis set-up page.
void MainWindow::fset() { showAndRemember(Page::FocusSet); }

void MainWindow::zset() { showAndRemember(Page::ZoomSet); }

void MainWindow::tset() { showAndRemember(Page::TiltSet); }

void MainWindow::pset() { showAndRemember(Page::PanSet); }

// ---------------------------------------------------------------------------
// Help mode

void MainWindow::on_BtInfo_clicked() {
    // Each click flips help mode; the Help refresh follows at once, in either direction.
    infoflag = !infoflag;
    updateui(RefreshArea::Help, false);
    if (infoflag) {
        // The introduction shows only on the first switch-on of a run; firsttimehelp_ is never
        // reset here.
        if (!firsttimehelp_) {
            firsttimehelp_ = true;
            helpinfo(HelpTopic::Introduction);
        }
        // One blink timer for the whole run, restarted at each switch-on.
        if (!helptimer) {
            helptimer = new QTimer(this);
            helptimer->setObjectName(QStringLiteral("helptimer"));
            connect(helptimer, &QTimer::timeout, this, &MainWindow::flash);
        }
        // Set on every switch-on, so the blink always repeats rather than firing once.
        helptimer->setSingleShot(false);
        helptimer->start(kBlinkMs);
    } else {
        if (helptimer) helptimer->stop();
        // Clearing blink_ makes the first tick of the next switch-on set kStyleHelp.
        blink_ = false;
    }
}

void MainWindow::flash() {
    // Each tick alternates between kStyleHelp and kStylePlain.
    blink_ = !blink_;
    setStyle(ui->BtInfo, blink_ ? kStyleHelp : kStylePlain);
}

void MainWindow::helpinfo(int topic) {
    // The dialog lives for one modal run only.
    Info dialog(this);
    dialog.settext(topic);
    // The window-state flag is added to the current state rather than replacing it.
    dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
    dialog.exec();
}

void MainWindow::on_BtOSL_clicked() {
    // Outside help mode these two buttons do nothing.
    if (infoflag) helpinfo(HelpTopic::OnScreenMenu);
}

void MainWindow::on_BtCamID_clicked() {
    if (infoflag) helpinfo(HelpTopic::CameraId);
}

}  // namespace kdx
