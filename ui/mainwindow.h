// The panel's one window. It owns the form, the packets, the timers and the
// command and dispatch objects; its slots are bound to the form's controls by
// object name and forward to code that needs no widgets.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "camera/camera.h"
#include "camera/pages.h"
#include "control/dialogs.h"
#include "control/dispatch.h"
#include "control/favourites.h"
#include "control/filewriter.h"
#include "control/memories.h"
#include "control/slotadmin.h"
#include "control/tallylamps.h"
#include "link/netcameras.h"
#include "link/router.h"
#include "link/serialport.h"
#include "tally/tallyreceiver.h"
#include "tally/tallystate.h"
#include "ui/formatbuttons.h"
#include "ui/paneldialogs.h"
#include "ui/styles.h"
#include "visca/commands.h"
#include "visca/packets.h"

QT_BEGIN_NAMESPACE
namespace Ui {
class MainWindow;
}
QT_END_NAMESPACE

namespace kdx {

// What a press starts timing (longpress).
struct HoldKind {
    enum Code : int {
        CameraButton = 1,  // slot set-up
        Favourite1 = 3,    // BtFav1 .. BtFav4 (3 to 6): function chooser
        Favourite4 = 6,
        FocusTile = 9,    // Wide: focus set-up
        ZoomTile = 10,    // Tele: zoom set-up
        TiltButton = 11,  // BigTilt: tilt set-up
        PanButton = 12,   // BigPan: pan set-up
    };
};

// What a release stops (stoptimer). Only a camera button and a favourite do
// more than stop the timer.
struct ReleaseKind {
    enum Code : int {
        CameraButton = 1,
        Favourite = 3,
        FocusTile = 6,
        ZoomTile = 7,
        TiltButton = 8,
        PanButton = 9,
    };
};

// Which serial line the window writes to. With the defaults it opens
// /dev/ttyS0 itself (and reopens it after an adapter is replugged); a
// descriptor opened elsewhere (simulation) may be given.
struct PortChoice {
    std::string path = "/dev/ttyS0";
    int fd = -1;          // already open: configure and use it
    std::string cameras;  // the cameras file; empty: every camera on the line
    bool camerasGiven = false;
    PacketSink* observer = nullptr;   // sees every packet once routed (the soak's check)
    Resolver resolver = resolveName;  // looks up the cameras file's host names
    std::string tally;                // the tally file; empty: no tally
    bool tallyGiven = false;
    TallyTiming tallyTiming;                   // the tests shorten it
    int lampRepeatMs = TallyLamps::kRepeatMs;  // "on" again to network cameras
};

class MainWindow : public QMainWindow, public Screen {
    Q_OBJECT

public:
    explicit MainWindow(const PortChoice& port = PortChoice(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // Screen
    void updateui(int code, bool flag) override;
    void outputdisplay(int code) override;
    void showFocus(int position) override;
    void showZoom(int position) override;
    void showPage(int page) override;
    void showLabelEdit(const std::string& text) override;
    void showIdEdit(int id) override;
    void setcamlabel(int slot, int value, int isnumber) override;
    void outputoptions() override;
    void clearFormatStyles() override;

    // Display helpers of the refresh.
    // Labels slot `slot` from a record: its number, a blank or its letter.
    void setcamlabel(int slot, const Camera& cam);
    void setfavorites(int code);
    void availablefavorites();

    // Navigation and help.
    void sidenavigation(int page);
    void helpinfo(int topic);  // topic: a HelpTopic (ui/info.h)
    // The "?" is in its blue phase of the help-mode blink.
    bool helpBlink() const { return blink_; }
    // The help mode introduction has been shown (once per run).
    bool helpIntroduced() const { return firsttimehelp_; }
    void setHelpIntroduced(bool shown) { firsttimehelp_ = shown; }

    // Press-and-hold: kind is a HoldKind for longpress, a ReleaseKind for stoptimer.
    void longpress(int kind);
    void stoptimer(int kind);

    // Start-up: reads every slot's autosave file, labels the slots and
    // pushes each record to its camera.
    void recall();
    // The serial line is back after a replug: every camera gets its full
    // state again, the selected slot stays selected.
    void pushAllSlots();
    // A network camera is back: the slots with its VISCA id get their full state.
    void pushCamera(int id);

    Ui::MainWindow* form() const { return ui; }
    CameraSlots& cameraSlots() { return slots_; }
    Commands& commands() { return commands_; }
    KnobDispatch& dispatch() { return dispatch_; }
    FavouriteBindings& favourites() { return favourites_; }
    SerialLink& link() { return link_; }
    NetworkCameras* network() { return network_.get(); }  // nullptr: every camera on the line
    TallyState* tally() { return tally_.get(); }          // nullptr: no tally file
    SlotAdmin& admin() { return admin_; }
    Memories& memories() { return memories_; }
    // The thread that writes and reads the panel's files.
    FileWriter& fileWriter() { return writer_; }
    QString profileName(int n) const {
        return QString::fromStdString(memories_.names()[(n >= 1 && n <= 7) ? n - 1 : 0]);
    }
    // The dialogs the memory and USB work opens; nullptr puts the real ones back.
    void setDialogs(Dialogs* dialogs);

public slots:
    void updateval();
    void autosave();
    void flash();
    void trig();
    void changeidwindow();
    void favorite();
    void fset();
    void zset();
    void tset();
    void pset();

private slots:
    // Side buttons and page navigation
    void on_BtWB_clicked();
    void on_BtAdjust_clicked();
    void on_BtExposure_clicked();
    void on_BtDZoom_clicked();
    void on_BtAdvanced_clicked();
    void on_BtFav_clicked();
    void on_Predefined_clicked();
    void on_BacktoMenuG_clicked();
    void on_OSM_clicked();
    void on_BacktoCamID_6_clicked();
    void on_BacktoCamID_7_clicked();
    void on_Save_2_clicked();
    void on_Load_2_clicked();
    void on_BtCamType2_clicked();
    void on_BtCamOutput2_clicked();
    void on_Local_clicked();
    void on_BtMigrate_clicked();
    void on_BtLoad_clicked();
    void on_BacktoCamID_clicked();
    void on_BacktoCamID_2_clicked();
    void on_BacktoCamID_3_clicked();
    void on_BacktoCamID_4_clicked();
    void on_BacktoCamID_5_clicked();
    void on_BacktoCamIDCT_clicked();
    void on_BacktoCamID2_clicked();
    void on_Back1080i_clicked();
    void on_Back1080p_clicked();
    void on_BackUHD_clicked();
    void on_Back720_clicked();
    void on_BacktoSet2_clicked();
    void on_BacktoSet2_2_clicked();
    void on_BacktoSet2_3_clicked();
    void on_BacktoSet2_4_clicked();
    void on_BacktoZoom_clicked();
    void on_more_clicked();
    void on_back_clicked();
    void on_topage2_clicked();
    void on_page3to2_clicked();
    void on_page3to4_clicked();
    void on_topage1_clicked();
    void on_BtCamerasR_clicked();
    void on_BtCamerasL_clicked();

    // Favourite function list
    void on_F_wbred_clicked();
    void on_F_wbblue_clicked();
    void on_F_sharpness_clicked();
    void on_F_gamma_clicked();
    void on_F_saturation_clicked();
    void on_F_zoom_clicked();
    void on_F_focus_clicked();
    void on_F_shutterspeed_clicked();
    void on_F_gain_clicked();
    void on_F_iris_clicked();
    void on_F_nr_clicked();
    void on_F_hue_clicked();
    void on_F_pan_clicked();
    void on_F_tilt_clicked();
    void on_F_dzoom_clicked();
    void on_F_aeoffset_clicked();
    void on_F_pedestal_clicked();

    // Favourites page
    void on_BtFav1_clicked();
    void on_BtFav2_clicked();
    void on_BtFav3_clicked();
    void on_BtFav4_clicked();
    void on_BtFav1_pressed();
    void on_BtFav2_pressed();
    void on_BtFav3_pressed();
    void on_BtFav4_pressed();
    void on_BtFav1_released();
    void on_BtFav2_released();
    void on_BtFav3_released();
    void on_BtFav4_released();

    // Camera bar
    void on_CameraA_pressed();
    void on_CameraB_pressed();
    void on_CameraC_pressed();
    void on_CameraD_pressed();
    void on_CameraE_pressed();
    void on_CameraF_pressed();
    void on_CameraG_pressed();
    void on_CameraA_released();
    void on_CameraB_released();
    void on_CameraC_released();
    void on_CameraD_released();
    void on_CameraE_released();
    void on_CameraF_released();
    void on_CameraG_released();

    // Help
    void on_BtInfo_clicked();
    void on_BtOSL_clicked();
    void on_BtCamID_clicked();

    // Colour and white balance
    void on_ManualWB_clicked();
    void on_BtAutoWB_clicked();
    void on_BtATW_clicked();
    void on_BtIndoor_clicked();
    void on_BtOutdoor_clicked();
    void on_Bt1PWB_pressed();
    void on_Bt1PWB_released();
    void on_BtWbRed_clicked();
    void on_BtSat_clicked();
    void on_BtWbBlue_clicked();
    void on_BtHue_clicked();

    // Adjust page
    void on_BtSharpness_clicked();
    void on_BtGamma_clicked();
    void on_BtNR_clicked();

    // Exposure page
    void on_BtAutoExposure_clicked();
    void on_bigshutter_clicked();
    void on_bigbright_clicked();
    void on_biggain_clicked();
    void on_bigiris_clicked();

    // Lens page and axis set-up pages
    void on_BtAutoFocus_clicked();
    void on_BtFocus_clicked();
    void on_BtZoom_clicked();
    void on_Wide_clicked();
    void on_Tele_clicked();
    void on_BigTilt_clicked();
    void on_BigPan_clicked();
    void on_Wide_pressed();
    void on_Tele_pressed();
    void on_BigTilt_pressed();
    void on_BigPan_pressed();
    void on_Wide_released();
    void on_Tele_released();
    void on_BigTilt_released();
    void on_BigPan_released();
    void on_BtAllStop_clicked();
    void on_BtDigiZoomRev_clicked();
    void on_BtFocusRev_clicked();
    void on_BtZoomRev_clicked();
    void on_BtTiltRev_clicked();
    void on_BtPanRev_clicked();
    void on_BigFocusStep_clicked();
    void on_BigTiltStep_clicked();
    void on_BigZoomStep_clicked();
    void on_BigPanStep_clicked();

    // Advanced page
    void on_VFlip_clicked();
    void on_HFlip_clicked();
    void on_Infrared_clicked();
    void on_AutoICR_clicked();

    // Camera on-screen menu and VISCA id page
    void on_BtUp_clicked();
    void on_BtDown_clicked();
    void on_BtLeft_clicked();
    void on_BtRight_clicked();
    void on_BtEnter_clicked();
    void on_BtMenuOnOff_clicked();
    void on_ApplyVISCA_clicked();

    // Format codes without a button on the form (the page's own buttons are
    // wired by connectFormatButtons)
    void on_Bt108059_clicked();
    void on_Bt108050_clicked();
    void on_Bt72059_clicked();
    void on_Bt72050_clicked();

    // Slot set-up, model page, user memories, copy and USB
    void on_BtApply_clicked();
    void on_Vella_clicked();
    void on_Kite_clicked();
    void on_Wren_clicked();
    void on_Heron_clicked();
    void on_Generic_clicked();
    void on_Finch_clicked();
    void on_SaveP1_clicked();
    void on_SaveP2_clicked();
    void on_SaveP3_clicked();
    void on_SaveP4_clicked();
    void on_SaveP5_clicked();
    void on_SaveP6_clicked();
    void on_SaveP7_clicked();
    void on_LoadP1_clicked();
    void on_LoadP2_clicked();
    void on_LoadP3_clicked();
    void on_LoadP4_clicked();
    void on_LoadP5_clicked();
    void on_LoadP6_clicked();
    void on_LoadP7_clicked();
    void on_BtLocal_clicked();
    void on_Load_clicked();
    void on_Copy_clicked();
    void on_BtSave_clicked();
    void on_BtLoadUSB_clicked();
    void on_Cpy1_clicked();
    void on_Cpy2_clicked();
    void on_Cpy3_clicked();
    void on_Cpy4_clicked();
    void on_Cpy5_clicked();
    void on_Cpy6_clicked();
    void on_Cpy7_clicked();

private:
    void chooseFavourite(int code);  // a function list button
    void cameraPressed(int slot);
    void favouritePressed(int position);
    void favouriteReleased();
    void setStyle(QWidget* w, const QString& style);  // skips a style that would not change
    // What slot `slot`'s button shows besides selection (camera bar refresh).
    SlotLook slotLook(int slot) const;
    // The tally file's state, receiver and lamps; nothing without the file.
    void startTally(const PortChoice& port);
    // On the tick: a changed tally redraws the camera bar and tells the lamps.
    void tallyTick();
    // A slot's camera started or stopped answering, or its tally changed.
    void slotLooksChanged();
    // The full state of every slot (id 0) or of the slots addressed to camera `id`.
    void pushSlots(int id);
    // Shows a page and makes it the one the selected camera returns to.
    void showAndRemember(int page);
    // The output format page's buttons: a format sets it, a resolution opens its frame rates.
    void connectFormatButtons();

    QTimer* holdtimer = nullptr;  // press-and-hold, armed by longpress
    QTimer* helptimer = nullptr;  // help-mode blink
    QTimer* trigtimer = nullptr;  // one-push white balance while Bt1PWB is held
    bool blink_ = false;          // phase of the blinking "?" in help mode
    bool firsttimehelp_ = false;  // the help mode introduction has been shown
    QMetaObject::Connection holdconnection_;
    PacketSet packets_;
    SerialLink link_;
    CameraRouter router_{link_};  // what the operations write to
    std::unique_ptr<NetworkCameras> network_;
    CameraSlots slots_;
    Ui::MainWindow* ui = nullptr;
    FormatButtons formatButtons_;
    FavouriteBindings favourites_;
    Commands commands_;
    KnobDispatch dispatch_;
    PanelDialogs panelDialogs_;
    SlotAdmin admin_;
    // Before the memories, which hand it their files; its completions come
    // back to this window's thread.
    FileWriter writer_;
    Memories memories_;
    std::unique_ptr<TallyState> tally_;
    std::unique_ptr<TallyReceiver> tallyReceiver_;  // after tally_: it writes there
    std::unique_ptr<TallyLamps> lamps_;
    unsigned tallySeen_ = 0;  // the tally generation the screen shows
    TallyLights lights_{};
};

}  // namespace kdx
