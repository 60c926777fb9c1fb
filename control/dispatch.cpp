/*
 * Turns knob movement into camera operations on the selected record. Each tick, updateval passes
 * the signed detent difference since the last dispatch to left or right. These switch on the
 * record's page and knob flags, and mostly call a Commands operation only when the model has that
 * feature. exparrows sets those flags from the exposure frame covers, and resync drops movement
 * made while the knobs were held.
 */
#include "control/dispatch.h"

#include <cstdint>

#include "camera/pages.h"
#include "camera/panelflags.h"
#include "camera/slotsetup.h"
#include "control/knobs.h"
#include "visca/models.h"

namespace kdx {

KnobDispatch::KnobDispatch(CameraSlots& slots, Commands& commands, FavouriteBindings& favourites, Screen& screen)
    : slots_(slots), commands_(commands), favourites_(favourites), screen_(screen) {}

void KnobDispatch::updateval() {
    // Help mode or a dialog owning the knobs: movement is thrown away.
    if (infoflag || checkencoder) {
        // Counting the held movement as handled keeps it from arriving all at once when the knobs
        // are released.
        prev1 = cur1.load();
        prev2 = cur2.load();
        return;
    }
    if (cur1.load() != prev1) {
        const std::int32_t current1 = cur1.load();
        // knobDelta wraps like the counter: a previous value of 2147483647 and a current value of
        // -2147483648 give 1, not a huge negative step.
        left(knobDelta(current1, prev1));
        prev1 = current1;  // from the snapshot: a detent counted meanwhile waits for the next tick
    }
    if (cur2.load() != prev2) {
        const std::int32_t current2 = cur2.load();
        right(knobDelta(current2, prev2));
        prev2 = current2;
    }
}

void KnobDispatch::left(int d) {
    Camera& c = slots_.setcamera();
    const int m = c.model;
    switch (c.page) {
    case Page::BalanceMenu:
        // Manual white balance gives the left knob red gain unless saturation was chosen; in any
        // other mode it always turns saturation.
        if (c.wbmode == WbMode::Manual && !c.wbleftsat) {
            if (hasFeature(m, FeatRedGain)) commands_.wbred(d);
        } else {
            commands_.saturation(d);
        }
        break;
    case Page::AdjustMenu:
        if (c.detailleftgamma) {
            if (hasFeature(m, FeatGamma)) commands_.gamma(d);
        } else if (hasFeature(m, FeatSharpness)) {
            commands_.sharpness(d);
        }
        break;
    case Page::Exposure:
        if (c.expoleftgamma) {
            commands_.gamma(d);
        } else if (c.exposuremode) {
            commands_.brightness(d);
        } else if (hasFeature(m, FeatShutter)) {
            commands_.shutter(d);
        }
        break;
    case Page::CamerID:
        label(c, d);
        screen_.showLabelEdit(labelText(c.editlabelnum, c.editlabelchar));
        break;
    case Page::ZFPTPage:
        if (c.lenslefttilt || c.autofocus) {
            if (hasFeature(m, FeatTilt)) commands_.tilt(d);
        } else if (hasFeature(m, FeatFocus)) {
            commands_.focus(d);
        }
        break;
    case Page::Favorites:
        // The left knob drives favourite position 3 or 1 and the right knob position 4 or 2; the
        // value fields are refreshed afterwards.
        favourites_.run(c.leftfav3 ? 3 : 1, d, commands_);
        screen_.updateui(RefreshArea::Favourites, false);
        break;
    case Page::ViscaMenu: commands_.viscaid(d); break;
    // On the step page each knob moves one of two axes by steps, chosen by the record's flags.
    case Page::BLANK2: commands_.step(d, c.steplefttilt ? StepAxis::Tilt : StepAxis::Focus); break;
    case Page::ZoomSet: commands_.zoom(d); break;
    case Page::FocusSet: commands_.focus(d); break;
    case Page::PanSet: commands_.pan(d); break;
    case Page::TiltSet: commands_.tilt(d); break;
    default: break;  // DigiZoomSet and every other page
    }
}

void KnobDispatch::right(int d) {
    Camera& c = slots_.setcamera();
    const int m = c.model;
    switch (c.page) {
    case Page::BalanceMenu:
        // Hue takes the right knob outside manual white balance, or when hue was chosen; blue gain
        // takes it otherwise.
        if (c.wbrighthue || c.wbmode != WbMode::Manual) {
            commands_.hue(d);
        } else if (hasFeature(m, FeatBlueGain)) {
            commands_.wbblue(d);
        }
        break;
    case Page::AdjustMenu: commands_.noisereduction(d); break;
    case Page::Exposure:
        if (c.exporightalt) {
            // The lower right frame. Iris is tested first, as the exposure
            // page refresh does, so that a Generic camera (both flags) turns
            // the setting its frame is labelled with.
            if (hasFeature(m, FeatIris)) {
                commands_.iris(d);
            } else if (hasFeature(m, FeatPedestal)) {
                commands_.pedestal(d);
            }
        } else if (!c.exposuremode) {
            if (hasFeature(m, FeatGain)) commands_.gain(d);
        }
        break;
    case Page::CamerID:
        idchange(c, d);
        screen_.showIdEdit(c.editid);
        break;
    case Page::ZFPTPage:
        if (c.lensrightpan) {
            if (hasFeature(m, FeatPan)) commands_.pan(d);
        } else if (hasFeature(m, FeatZoom)) {
            commands_.zoom(d);
        }
        break;
    case Page::Favorites:
        favourites_.run(c.rightfav4 ? 4 : 2, d, commands_);
        screen_.updateui(RefreshArea::Favourites, false);
        break;
    case Page::BLANK2: commands_.step(d, c.steprightpan ? StepAxis::Pan : StepAxis::Zoom); break;
    case Page::ZoomSet: commands_.step(d, StepAxis::Zoom); break;
    case Page::FocusSet: commands_.step(d, StepAxis::Focus); break;
    case Page::PanSet: commands_.step(d, StepAxis::Pan); break;
    case Page::TiltSet: commands_.step(d, StepAxis::Tilt); break;
    case Page::DigiZoomSet: commands_.digizoom(d); break;
    default: break;  // ViscaMenu and every other page
    }
}

// A flag changes only when the model has what the frame selects. In automatic exposure an upper
// right press selects the lower right frame if iris or pedestal exists, then toggles back light.
void KnobDispatch::exparrows(bool right, bool lower) {
    Camera& c = slots_.setcamera();
    if (infoflag) return;
    const int m = c.model;
    if (!right) {
        if (!lower) {
            if (hasFeature(m, FeatShutter)) c.expoleftgamma = false;
        } else {
            if (hasFeature(m, FeatExpoGamma)) c.expoleftgamma = true;
        }
    } else {
        if (!lower && !c.exposuremode) {
            if (hasFeature(m, FeatGain)) c.exporightalt = false;
        } else {
            if (hasFeature(m, FeatIris) || hasFeature(m, FeatPedestal)) c.exporightalt = true;
        }
    }
    screen_.updateui(RefreshArea::Exposure, false);
    // In automatic exposure the upper right frame is the back-light switch.
    if (c.exposuremode && right && !lower) commands_.backlightfn();
}

// Called when a dialog releases the knobs, so turns made meanwhile are dropped rather than
// dispatched on the next tick.
void KnobDispatch::resync() {
    prev1 = cur1.load();
    prev2 = cur2.load();
}

}  // namespace kdx
