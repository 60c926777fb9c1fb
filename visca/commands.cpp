/*
 * Turns knob and button events into changes to the selected camera's record and into camera
 * packets, then asks the screen to redraw what changed. Each operation reads the record through
 * cam(), clamps the new value to the model's limits, writes it into a prepared packet held in the
 * PacketSet, and sends it through send, which stamps the camera address into byte 0. It then calls
 * updateui with an area code, or showFocus or showZoom for lens positions. Many entry points do
 * nothing while infoflag is set. block485 pushes the whole record in one pass and reuses format
 * and wbmode, so it also refreshes the screen areas those two refresh.
 */
#include "visca/commands.h"

#include <climits>
#include <cstdio>

#include "camera/pages.h"
#include "camera/panelflags.h"
#include "visca/formats.h"

namespace kdx {

// Maps a gamma index to its curve value, printed with %g so trailing zeros drop: index 0 gives
// "0.3", 4 gives "0.5", 10 gives "0.8".
std::string gammaNumber(int gamma) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", gamma * 0.05 + 0.3);
    return text;
}

namespace {

// A drive packet's speed bytes, held to what the camera accepts.
int holdSpeed(long long value, int lower, int upper) {
    if (value < lower) return lower;
    if (value > upper) return upper;
    return static_cast<int>(value);
}
// Callers pass long long so that a negated accumulator such as -(INT_MIN) still fits before it is
// clamped into the accepted speed range.
int panSpeed(long long value) { return holdSpeed(value, kPanSpeedLow, kPanSpeedHigh); }
int tiltSpeed(long long value) { return holdSpeed(value, kTiltSpeedLow, kTiltSpeedHigh); }

// A knob turned the other way. Negating INT_MIN is not possible; its
// nearest value moves the same way.
int reversed(int d) { return d == INT_MIN ? INT_MAX : -d; }

// Brings a widened sum back into int range by pinning it to INT_MAX or INT_MIN rather than letting
// it wrap; clampScaled and the pan and tilt accumulators rely on it.
int saturate(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// The clamping rule for a lens position moved by delta x step: the delta's
// sign chooses which limit is tested (for a non-negative step this is exactly
// clampStep with the product as the change). Widened so that a step read
// from a file cannot overflow.
int clampScaled(int value, int delta, int step, LimitPair lim) {
    // Example: value 950, delta 2, step 50, upper 1000 gives next 1050, so the result is 1000.
    // Value 100, delta -3, step 50, lower 0 gives next -50, so the result is 0. A next value
    // exactly on a limit also returns that limit.
    const long long next = static_cast<long long>(value) + static_cast<long long>(delta) * step;
    if (delta < 0) return next > lim.lower ? saturate(next) : lim.lower;
    return next < lim.upper ? saturate(next) : lim.upper;
}

// Digital zoom position by factor 1 to 12; any other factor gives 0x00.
int dzoomPosition(int factor) {
    static const int table[12] = {0x00, 0x80, 0xAA, 0xC0, 0xCC, 0xD5, 0xD8, 0xE0, 0xE3, 0xE6, 0xE8, 0xEB};
    // An out-of-range factor such as 0 or 13 gives the same byte as factor 1.
    return (factor >= 1 && factor <= 12) ? table[factor - 1] : 0x00;
}

}  // namespace

Commands::Commands(CameraSlots& slots, PacketSet& packets, PacketSink& link, Screen& screen)
    : slots_(slots), pk_(packets), link_(link), screen_(screen) {}

// The packet is changed in place, so the shared packet templates carry the last camera's address
// until the next send overwrites it.
void Commands::send(Packet& p) {
    p[0] = static_cast<std::uint8_t>(cam().address);
    link_.send(p);
}

// The vertical flip and, where the flip would disturb it, the mirror state.
void Commands::sendFlip(const Camera& c) {
    if (c.vflip) {
        send(pk_.fliponpkt);
        if (!c.hflip) send(pk_.mirroroffpkt);
    } else {
        send(pk_.flipoffpkt);
        if (c.hflip) send(pk_.mirroronpkt);
    }
}

// ---------------------------------------------------------------- picture

void Commands::wbmode(int mode) {
    // Help mode swallows the press before anything is stored or sent.
    if (infoflag) return;
    Camera& c = cam();
    switch (mode) {
    case WbMode::Manual:
        c.wbmode = WbMode::Manual;
        // Both gains are loaded before sending so that the camera gets the stored manual values,
        // not whatever a packet held from an earlier slot.
        putValue(pk_.rgainpkt, c.redgain);
        putValue(pk_.bgainpkt, c.bluegain);
        send(pk_.wbmanualpkt);
        send(pk_.rgainpkt);
        send(pk_.bgainpkt);
        // The values half of the colour refresh is needed only here, because only manual mode
        // shows the gain numbers.
        screen_.updateui(RefreshArea::Colour, true);
        break;
    case WbMode::Auto:
        c.wbmode = WbMode::Auto;
        send(pk_.wbautopkt);
        break;
    case WbMode::Atw:
        c.wbmode = WbMode::Atw;
        send(pk_.wbatwpkt);
        break;
    case WbMode::OnePush:
        c.wbmode = WbMode::OnePush;
        send(pk_.wbonepushpkt);
        // One-push sends the mode and then the trigger, so choosing it also runs a measurement.
        send(pk_.wbtriggerpkt);
        break;
    case WbMode::Retrigger:
        // A re-trigger request, never stored.
        if (c.wbmode == WbMode::OnePush) send(pk_.wbtriggerpkt);
        break;
    case WbMode::Indoor:
        c.wbmode = WbMode::Indoor;
        send(pk_.wbindoorpkt);
        break;
    case WbMode::Outdoor:
        c.wbmode = WbMode::Outdoor;
        send(pk_.wboutdoorpkt);
        break;
    default: break;
    }
    // The modes half of the colour refresh runs for every code, including the re-trigger and
    // unknown codes that leave the record unchanged.
    screen_.updateui(RefreshArea::Colour, false);
}

void Commands::wbred(int d) {
    Camera& c = cam();
    // The gain knobs are ignored outside manual white balance, and the manual-mode packet is
    // re-sent before each gain.
    if (c.wbmode != WbMode::Manual) return;
    c.redgain = clampStep(c.redgain, d, limits(c.model, LimRedGain));
    putValue(pk_.rgainpkt, c.redgain);
    send(pk_.wbmanualpkt);
    send(pk_.rgainpkt);
    screen_.updateui(RefreshArea::Colour, true);
}

void Commands::wbblue(int d) {
    Camera& c = cam();
    if (c.wbmode != WbMode::Manual) return;
    c.bluegain = clampStep(c.bluegain, d, limits(c.model, LimBlueGain));
    putValue(pk_.bgainpkt, c.bluegain);
    send(pk_.wbmanualpkt);
    send(pk_.bgainpkt);
    screen_.updateui(RefreshArea::Colour, true);
}

void Commands::saturation(int d) {
    Camera& c = cam();
    c.saturation = clampStep(c.saturation, d, limits(c.model, LimSaturation));
    putValue(pk_.colorpkt, c.saturation);
    send(pk_.colorpkt);
    screen_.updateui(RefreshArea::Colour, true);
}

void Commands::hue(int d) {
    Camera& c = cam();
    // Hue has a fixed range of 0 to 14 for every model; the screen shows it as hue - 7, so 0
    // appears as -7 and 14 as 7.
    c.hue = clampStep(c.hue, d, 0, 14);
    putValue(pk_.huepkt, c.hue);
    send(pk_.huepkt);
    screen_.updateui(RefreshArea::Colour, true);
}

void Commands::sharpness(int d) {
    Camera& c = cam();
    c.sharpness = clampStep(c.sharpness, d, limits(c.model, LimSharpness));
    putValue(pk_.aperturepkt, c.sharpness);
    send(pk_.aperturepkt);
    screen_.updateui(RefreshArea::Adjust, true);
}

void Commands::noisereduction(int d) {
    Camera& c = cam();
    // Noise reduction runs from 0 to 3, and the adjust page shows 0 as "Off".
    c.noisereduction = clampStep(c.noisereduction, d, 0, 3);
    putValue(pk_.nrpkt, c.noisereduction);
    send(pk_.nrpkt);
    screen_.updateui(RefreshArea::Adjust, true);
}

void Commands::gamma(int d) {
    Camera& c = cam();
    // A positive delta lowers the gamma index.
    c.gamma = clampStep(c.gamma, reversed(d), limits(c.model, LimGamma));
    putValue(pk_.gammapkt, c.gamma);
    send(pk_.gammapkt);
    // Gamma also appears on the exposure page. A non-Whole updateui runs only the modes half or
    // only the values half, depending on the flag, so both halves are requested separately.
    screen_.updateui(RefreshArea::Adjust, true);
    screen_.updateui(RefreshArea::Exposure, false);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::pedestal(int d) {
    Camera& c = cam();
    c.pedestal = clampStep(c.pedestal, d, limits(c.model, LimPedestal));
    putValue(pk_.pedestalpkt, c.pedestal);
    send(pk_.pedestalpkt);
    screen_.updateui(RefreshArea::Colour, true);
    screen_.updateui(RefreshArea::Exposure, false);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::exposuremode(bool toggle) {
    Camera& c = cam();
    // With toggle false the current mode is re-sent unchanged, which lets a caller re-apply the
    // exposure state.
    if (toggle) c.exposuremode = !c.exposuremode;
    if (c.exposuremode) {
        putChoice(pk_.backlightpkt, c.backlight ? kChoiceOn : kChoiceOff);
        send(pk_.aeautopkt);
        send(pk_.aeoffsetpkt);
        send(pk_.backlightpkt);
        screen_.updateui(RefreshArea::Exposure, false);
    } else {
        // Manual mode sends every stored manual value after the mode packet, so the camera picks
        // up this record's shutter, gain, iris and pedestal.
        putValue(pk_.shutterpkt, c.shutter);
        putValue(pk_.gainpkt, c.gain);
        putValue(pk_.irispkt, c.iris);
        putValue(pk_.pedestalpkt, c.pedestal);
        send(pk_.aemanualpkt);
        send(pk_.shutterpkt);
        send(pk_.gainpkt);
        send(pk_.irispkt);
        send(pk_.pedestalpkt);
        screen_.updateui(RefreshArea::Exposure, false);
        screen_.updateui(RefreshArea::Exposure, true);
    }
}

void Commands::backlightfn() {
    if (infoflag) return;
    Camera& c = cam();
    c.backlight = !c.backlight;
    putChoice(pk_.backlightpkt, c.backlight ? kChoiceOn : kChoiceOff);
    send(pk_.backlightpkt);
    screen_.updateui(RefreshArea::Exposure, false);
}

void Commands::shutter(int d) {
    Camera& c = cam();
    // Shutter speed is meaningless in automatic exposure, so the knob does nothing there.
    if (c.exposuremode) return;
    const LimitPair lim = limits(c.model, LimShutter);
    if (d >= 0) {
        c.shutter = clampStep(c.shutter, d, lim);
    } else {
        const long long s = static_cast<long long>(c.shutter) + d;
        if (s <= lim.lower) {
            c.shutter = lim.lower;
        } else if (c.shutter == 6 || (c.shutter > 6 && s <= 5)) {
            // Hold at index 6 ("1/60" or "1/50"); the tenth held request passes.
            ++sub60_;
            c.shutter = 6;
            if (sub60_ > 9) {
                // Passing the hold from well above 6 must still stop at the
                // lowest index, not go negative.
                c.shutter = clampStep(6, d, lim);
                sub60_ = 0;
            }
        } else {
            c.shutter = static_cast<int>(s);
        }
    }
    putValue(pk_.shutterpkt, c.shutter);
    send(pk_.shutterpkt);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::brightness(int d) {
    Camera& c = cam();
    c.brightness = clampStep(c.brightness, d, 0, 14);
    putValue(pk_.brightpkt, c.brightness);
    send(pk_.brightpkt);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::gain(int d) {
    Camera& c = cam();
    if (c.exposuremode) return;
    c.gain = clampStep(c.gain, d, limits(c.model, LimGain));
    putValue(pk_.gainpkt, c.gain);
    send(pk_.gainpkt);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::iris(int d) {
    Camera& c = cam();
    if (c.exposuremode) return;
    c.iris = clampStep(c.iris, d, limits(c.model, LimIris));
    putValue(pk_.irispkt, c.iris);
    send(pk_.irispkt);
    screen_.updateui(RefreshArea::Exposure, true);
}

void Commands::trig() { wbmode(WbMode::OnePush); }

std::string Commands::writeshutter() const {
    static const char* const hz50[22] = {"1/1",    "1/2",    "1/3",    "1/6",    "1/12",   "1/25",   "1/50",  "1/75",
                                         "1/100",  "1/120",  "1/150",  "1/215",  "1/300",  "1/425",  "1/600", "1/1000",
                                         "1/1250", "1/1750", "1/2500", "1/3500", "1/6000", "1/10000"};
    static const char* const hz60[22] = {"1/1",    "1/2",    "1/4",    "1/8",    "1/15",   "1/30",   "1/60",  "1/90",
                                         "1/100",  "1/125",  "1/180",  "1/250",  "1/350",  "1/500",  "1/725", "1/1000",
                                         "1/1500", "1/2000", "1/3000", "1/4000", "1/6000", "1/10000"};
    const Camera& c = cam();
    // An index outside the 22 entries shows a single space instead of reading past the table.
    if (c.shutter < 0 || c.shutter > 21) return " ";
    // The output format's 50 Hz test picks the column: index 6 gives "1/50" at 50 Hz and "1/60"
    // otherwise.
    return fiftyHertz(c.outputformat) ? hz50[c.shutter] : hz60[c.shutter];
}

std::string Commands::writegamma() const {
    static const char* const names[5] = {"Standard", "Straight", "Low", "Middle", "High"};
    const Camera& c = cam();
    const int row = modelRow(c.model);
    // Any model other than Wren, Heron or Finch shows "Standard" whatever its gamma index.
    if (row != Wren && row != Heron && row != Finch) return "Standard";
    if (c.gamma >= 0 && c.gamma <= 4) return names[c.gamma];
    // No name for this index (Finch goes up to 10): show the gamma number,
    // the same text the favourites page gives it.
    return gammaNumber(c.gamma);
}

// ------------------------------------------------- lens, motion, orientation

void Commands::focus(int d) {
    Camera& c = cam();
    // The reversal is applied before the feature test. The record's focus step scales each click,
    // so a delta of 1 with a step of 40 moves the position by 40 within the model's limits.
    if (c.focusrev) d = reversed(d);
    if (!hasFeature(c.model, FeatFocus)) return;
    c.focuspos = clampScaled(c.focuspos, d, c.focusstep, limits(c.model, LimFocusPos));
    putValue(pk_.focuspkt, c.focuspos);
    send(pk_.mfpkt);
    send(pk_.focuspkt);
    // Lens moves update only the position fields through showFocus and showZoom rather than
    // running a refresh pass.
    screen_.showFocus(c.focuspos);
}

void Commands::zoom(int d) {
    Camera& c = cam();
    if (c.zoomrev) d = reversed(d);
    if (!hasFeature(c.model, FeatZoom)) return;
    c.zoompos = clampScaled(c.zoompos, d, c.zoomstep, limits(c.model, LimZoomPos));
    putValue(pk_.zoompkt, c.zoompos);
    send(pk_.zoompkt);
    send(pk_.mfpkt);
    screen_.showZoom(c.zoompos);
}

void Commands::pan(int d) {
    Camera& c = cam();
    // Clearing the tilt accumulator makes a later tilt knob start from rest, because one drive
    // packet carries only one moving axis.
    c.tiltmove = 0;
    const long long delta = c.panrev ? -static_cast<long long>(d) : d;
    c.panmove = saturate(c.panmove + delta);
    // The accumulator adds each click. Values from -1 to 1 stop the head; beyond that the speed is
    // the magnitude minus 1, held to the accepted range. Example: from 0, d = 3 gives 3, which
    // drives right at speed 2 with the record's tilt speed.
    if (c.panmove <= -2) {
        putSpeeds(pk_.panleftpkt, panSpeed(-static_cast<long long>(c.panmove) - 1), tiltSpeed(c.tiltspeed));
        send(pk_.panleftpkt);
    } else if (c.panmove >= 2) {
        putSpeeds(pk_.panrightpkt, panSpeed(static_cast<long long>(c.panmove) - 1), tiltSpeed(c.tiltspeed));
        send(pk_.panrightpkt);
    } else {
        send(pk_.ptstoppkt);
    }
}

void Commands::tilt(int d) {
    Camera& c = cam();
    // Clearing the pan accumulator mirrors pan(), so switching knobs never resumes an old pan
    // speed.
    c.panmove = 0;
    const long long delta = c.tiltrev ? -static_cast<long long>(d) : d;
    c.tiltmove = saturate(c.tiltmove + delta);
    if (c.tiltmove <= -2) {
        putSpeeds(pk_.tiltdownpkt, panSpeed(c.panspeed), tiltSpeed(-static_cast<long long>(c.tiltmove) - 1));
        send(pk_.tiltdownpkt);
    } else if (c.tiltmove >= 2) {
        putSpeeds(pk_.tiltuppkt, panSpeed(c.panspeed), tiltSpeed(static_cast<long long>(c.tiltmove) - 1));
        send(pk_.tiltuppkt);
    } else {
        send(pk_.ptstoppkt);
    }
}

void Commands::digizoom(int d) {
    Camera& c = cam();
    if (c.dzoomrev) d = reversed(d);
    const LimitPair lim = limits(c.model, LimDZoom);
    // Each click sends a wide or tele packet by sign alone; a zero delta counts as tele.
    if (d < 0) {
        send(pk_.dzoomwidepkt);
    } else {
        send(pk_.dzoomtelepkt);
    }
    c.dzoom = clampStep(c.dzoom, d, lim);
    // The position is prepared but not sent (see digizoomwrite).
    pk_.dzoomonpkt[0] = static_cast<std::uint8_t>(c.address);
    pk_.dzoompkt[0] = static_cast<std::uint8_t>(c.address);
    putValue(pk_.dzoompkt, dzoomPosition(c.dzoom));
}

void Commands::digizoomwrite() {
    Camera& c = cam();
    // The position is recomputed from the record, so a write after a slot change uses that slot's
    // factor.
    putValue(pk_.dzoompkt, dzoomPosition(c.dzoom));
    send(pk_.dzoomonpkt);
    send(pk_.dzoompkt);
    screen_.updateui(RefreshArea::DigiZoom, false);
}

void Commands::step(int d, int kind) {
    Camera& c = cam();
    int* field = nullptr;
    long long largest = 24;
    long long smallest = 0;
    long long increment = 1;
    switch (kind) {
    case StepAxis::Focus:
    case StepAxis::Zoom: {
        // Focus and zoom steps scale with the lens range. A range of 16384 gives largest 655,
        // smallest 32 and increment (655 - 32) / 50 = 12. A range of 1000 gives 40, 2 and an
        // increment of 0, so the knob leaves the step unchanged.
        const LimitPair lim = limits(c.model, kind == StepAxis::Focus ? LimFocusPos : LimZoomPos);
        const long long range = static_cast<long long>(lim.upper) - lim.lower;
        largest = range / 25;
        smallest = range / 500;
        increment = (largest - smallest) / 50;
        field = (kind == StepAxis::Focus) ? &c.focusstep : &c.zoomstep;
        break;
    }
    // Pan and tilt speeds keep the defaults: 0 to 24 in steps of 1.
    case StepAxis::Pan: field = &c.panspeed; break;
    case StepAxis::Tilt: field = &c.tiltspeed; break;
    default: return;  // no other kind exists
    }
    const long long next = *field + static_cast<long long>(d) * increment;
    if (d < 0) {
        *field = static_cast<int>(next > smallest ? next : smallest);
    } else {
        *field = static_cast<int>(next < largest ? next : largest);
    }
    screen_.updateui(RefreshArea::Steps, false);
}

void Commands::autofocus() {
    if (infoflag) return;
    Camera& c = cam();
    c.autofocus = !c.autofocus;
    // The record flips first, so the packet sent always matches the state the lens page then
    // shows.
    send(c.autofocus ? pk_.afpkt : pk_.mfpkt);
    screen_.updateui(RefreshArea::Lens, false);
}

void Commands::focusButton() {
    Camera& c = cam();
    if (!hasFeature(c.model, FeatFocus)) return;
    // Gives the left knob to focus, and sends manual focus so the knob's moves take effect on the
    // camera.
    c.lenslefttilt = false;
    send(pk_.mfpkt);
    screen_.updateui(RefreshArea::Lens, false);
}

void Commands::zoomButton() {
    Camera& c = cam();
    if (!hasFeature(c.model, FeatZoom)) return;
    c.lensrightpan = false;
    // Gives the right knob back to zoom and sends the digital zoom on packet.
    send(pk_.dzoomonpkt);
    screen_.updateui(RefreshArea::Lens, false);
}

void Commands::tiltButton() {
    if (infoflag) return;
    Camera& c = cam();
    if (!hasFeature(c.model, FeatTilt)) return;
    c.lenslefttilt = true;
    screen_.updateui(RefreshArea::Lens, false);
}

void Commands::panButton() {
    if (infoflag) return;
    Camera& c = cam();
    if (!hasFeature(c.model, FeatPan)) return;
    c.lensrightpan = true;
    screen_.updateui(RefreshArea::Lens, false);
}

void Commands::allStop() {
    Camera& c = cam();
    // Both accumulators are zeroed so the next pan or tilt click starts from rest.
    c.panmove = 0;
    c.tiltmove = 0;
    send(pk_.ptstoppkt);
}

void Commands::digiZoomRev() {
    if (infoflag) return;
    Camera& c = cam();
    c.dzoomrev = !c.dzoomrev;
    screen_.updateui(RefreshArea::DigiZoom, false);
}

void Commands::reverse(int kind) {
    if (infoflag) return;
    Camera& c = cam();
    switch (kind) {
    case ReverseAxis::Focus: c.focusrev = !c.focusrev; break;
    case ReverseAxis::Zoom: c.zoomrev = !c.zoomrev; break;
    case ReverseAxis::Tilt: c.tiltrev = !c.tiltrev; break;
    case ReverseAxis::Pan: c.panrev = !c.panrev; break;
    default: return;
    }
    screen_.updateui(RefreshArea::Reverse, false);
}

void Commands::vflip() {
    Camera& c = cam();
    c.vflip = !c.vflip;
    sendFlip(c);
    screen_.updateui(RefreshArea::Advanced, false);
}

void Commands::hflip() {
    Camera& c = cam();
    c.hflip = !c.hflip;
    send(c.hflip ? pk_.mirroronpkt : pk_.mirroroffpkt);
    screen_.updateui(RefreshArea::Advanced, false);
}

void Commands::infrared(bool manual) {
    if (infoflag) return;
    Camera& c = cam();
    if (manual) {
        // While automatic switching is on, the manual toggle is ignored; turning automatic on
        // clears the manual flag, so the two never both read as on.
        if (c.autoicr) return;
        c.infrared = !c.infrared;
        send(c.infrared ? pk_.icronpkt : pk_.icroffpkt);
    } else {
        c.autoicr = !c.autoicr;
        if (c.autoicr) c.infrared = false;
        send(c.autoicr ? pk_.autoicronpkt : pk_.autoicroffpkt);
    }
    screen_.updateui(RefreshArea::Advanced, false);
}

// ---------------------------------------------------------------- service

void Commands::format(int code) {
    if (infoflag) return;
    Camera& c = cam();
    if (!offersFormat(c.model, code)) return;
    // A code the model row allows but no format has (Heron, Generic) would
    // only re-send whatever format bytes were left over: refuse it.
    if (outputFormat(code) == nullptr) return;
    c.outputformat = code;
    putValue(pk_.formatpkt, code);
    // The output text is updated before the packet is sent; the Formats refresh then restyles the
    // format and resolution buttons.
    screen_.outputdisplay(code);
    send(pk_.formatpkt);
    screen_.updateui(RefreshArea::Formats, false);
}

void Commands::onscreenmenu(int key) {
    if (infoflag) return;
    // Keys outside Up to Enter are dropped; the offset from Up picks the packet's choice byte.
    if (key < MenuKey::Up || key > MenuKey::Enter) return;
    putChoice(pk_.menupkt, static_cast<std::size_t>(key - MenuKey::Up));
    send(pk_.menupkt);
}

void Commands::menuOnOff() {
    // Inverted even in help mode; onscreenmenu then refuses to send.
    onoff_ = !onoff_;
    onscreenmenu(onoff_ ? MenuKey::On : MenuKey::Off);
}

void Commands::viscaid(int d) {
    // The VISCA id is held by Commands, not by a camera record, and runs from 1 to 7.
    viscaidnum_ = clampStep(viscaidnum_, d, 1, 7);
    screen_.updateui(RefreshArea::ViscaId, true);
}

// ------------------------------------------------------- full-state push

void Commands::block485() {
    Camera& c = cam();

    // format returns early in help mode or for a code without a format entry, so the format packet
    // may not be re-sent here.
    format(c.outputformat);

    putValue(pk_.gammapkt, c.gamma);
    send(pk_.gammapkt);
    putValue(pk_.pedestalpkt, c.pedestal);
    send(pk_.pedestalpkt);

    putValue(pk_.brightpkt, c.brightness);
    // Brightness is sent in both branches; in manual mode it goes between the shutter and the
    // gain.
    if (!c.exposuremode) {
        putValue(pk_.shutterpkt, c.shutter);
        putValue(pk_.gainpkt, c.gain);
        putValue(pk_.irispkt, c.iris);
        send(pk_.aemanualpkt);
        send(pk_.shutterpkt);
        send(pk_.brightpkt);
        send(pk_.gainpkt);
        send(pk_.irispkt);
        screen_.updateui(RefreshArea::Exposure, false);
        screen_.updateui(RefreshArea::Exposure, true);
    } else {
        putChoice(pk_.backlightpkt, c.backlight ? kChoiceOn : kChoiceOff);
        send(pk_.aeautopkt);
        send(pk_.brightpkt);
        send(pk_.backlightpkt);
    }

    // wbmode re-sends the stored mode and refreshes the colour page. A stored one-push mode also
    // fires a new trigger.
    wbmode(c.wbmode);

    putValue(pk_.colorpkt, c.saturation);
    putValue(pk_.huepkt, c.hue);
    putValue(pk_.aperturepkt, c.sharpness);
    putValue(pk_.nrpkt, c.noisereduction);
    send(pk_.colorpkt);
    send(pk_.huepkt);
    send(pk_.aperturepkt);
    send(pk_.nrpkt);

    putValue(pk_.zoompkt, c.zoompos);
    send(pk_.zoompkt);

    if (c.autofocus) {
        send(pk_.afpkt);
    } else {
        putValue(pk_.focuspkt, c.focuspos);
        send(pk_.mfpkt);
        send(pk_.focuspkt);
    }

    sendFlip(c);
    // The mirror state is always sent after sendFlip, so the camera ends with this record's mirror
    // setting whichever packets sendFlip chose.
    send(c.hflip ? pk_.mirroronpkt : pk_.mirroroffpkt);

    if (c.autoicr) {
        send(pk_.autoicronpkt);
        // The record's manual flag is cleared to agree with automatic switching, as
        // infrared(false) does when it turns automatic on.
        c.infrared = false;
    } else {
        send(pk_.autoicroffpkt);
        send(c.infrared ? pk_.icronpkt : pk_.icroffpkt);
    }
}

}  // namespace kdx
