#include "control/slotadmin.h"

#include "camera/address.h"
#include "camera/factoryreset.h"
#include "camera/pages.h"
#include "camera/panelflags.h"

namespace kdx {

SlotAdmin::SlotAdmin(CameraSlots& slots, Commands& commands, Screen& screen)
    : slots_(slots), commands_(commands), screen_(screen) {}

void SlotAdmin::applylabelid(bool onScreen) {
    Camera& cam = slots_.setcamera();
    cam.labelnum = cam.editlabelnum;
    // A letter label's letter follows its number, also when a damaged file
    // left the edit copies disagreeing.
    cam.labelchar = cam.labelnum < 0 ? labelLetter(cam.labelnum) : cam.editlabelchar;
    if (cam.labelnum < 0)
        screen_.setcamlabel(cam.slot, cam.labelchar, 0);
    else
        screen_.setcamlabel(cam.slot, cam.labelnum, 1);
    // An edit copy that never passed the id knob (0 until the set-up page is
    // opened) is no camera: the applied id and address stay.
    if (cam.editid >= 1 && cam.editid <= 7) {
        cam.id = cam.editid;
        cam.address = addressByte(cam.id);
    }
    if (onScreen) {
        screen_.showPage(cam.page);
        screen_.updateui(RefreshArea::SideButtons, false);
    }
    commands_.block485();
}

void SlotAdmin::cameratype(int model) {
    if (infoflag) return;
    factoryreset(true);
    Camera& cam = slots_.setcamera();
    cam.page = Page::CamerID;
    cam.model = model;
    screen_.updateui(RefreshArea::Whole, false);
    screen_.clearFormatStyles();
    screen_.outputoptions();
    screen_.showPage(cam.page);
}

void SlotAdmin::factoryreset(bool single) {
    if (single) {
        factoryresetFields(slots_.setcamera());
    } else {
        for (int n = 1; n <= 7; ++n) {
            slots_.select(n);
            factoryresetSlot(slots_.setcamera(), n);
        }
        slots_.select(1);
        // The refresh relabels only the selected slot; the other six buttons
        // and copy boxes would keep labels their records no longer hold.
        for (int n = 1; n <= 7; ++n) screen_.setcamlabel(n, n, 1);
    }
    screen_.updateui(RefreshArea::Whole, false);
}

}  // namespace kdx
