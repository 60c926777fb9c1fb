// Every operation that changes a camera setting: it takes the selected slot's
// record, clamps the change with the model's limits, sends the VISCA packets
// and asks the screens to show the result. No widgets here: the screens are
// reached through the Screen interface.
#pragma once

#include <string>

#include "camera/camera.h"
#include "camera/pages.h"
#include "visca/models.h"
#include "visca/packets.h"
#include "visca/packetsink.h"

namespace kdx {

// What the operations, the knob dispatch and the set-up and file work ask of
// the screens. The main window implements it; tests record the calls.
class Screen {
public:
    virtual ~Screen() = default;
    virtual void updateui(int code, bool flag) = 0;           // code: a RefreshArea
    virtual void outputdisplay(int code) = 0;                 // BtCamOutput2's text for a format code
    virtual void showFocus(int position) = 0;                 // the focus fields of the lens pages
    virtual void showZoom(int position) = 0;                  // the zoom fields of the lens pages
    virtual void showPage(int page) = 0;                      // main stack to a Page, without remembering it
    virtual void showLabelEdit(const std::string& text) = 0;  // the set-up page's label field
    virtual void showIdEdit(int id) = 0;                      // the set-up page's id field
    // Camera button and copy check box of a slot: the number `value` when
    // isnumber is 1, otherwise the one character `value`.
    virtual void setcamlabel(int slot, int value, int isnumber) = 0;
    virtual void outputoptions() = 0;  // greys the formats the selected model lacks
    // Clears the style sheets of the resolution and frame-rate buttons, so
    // that outputoptions can grey a new model's gaps from scratch.
    virtual void clearFormatStyles() = 0;
};

// A Screen that shows nothing: for operations run without a window (a
// tool working out what a push sends, a line-rate measurement).
class NoScreen : public Screen {
public:
    void updateui(int, bool) override {}
    void outputdisplay(int) override {}
    void showFocus(int) override {}
    void showZoom(int) override {}
    void showPage(int) override {}
    void showLabelEdit(const std::string&) override {}
    void showIdEdit(int) override {}
    void setcamlabel(int, int, int) override {}
    void outputoptions() override {}
    void clearFormatStyles() override {}
};

// Lens axis of step(d, axis), the speed set-up.
struct StepAxis {
    enum Code : int { Focus = 1, Zoom = 2, Pan = 3, Tilt = 4 };
};

// Lens axis of reverse(axis), the direction buttons (tilt before pan here).
struct ReverseAxis {
    enum Code : int { Focus = 1, Zoom = 2, Tilt = 3, Pan = 4 };
};

// Gamma as the screens show it as a number: gamma x 0.05 + 0.3 in the
// shortest general notation, up to 6 significant digits ("0.3", "0.35").
std::string gammaNumber(int gamma);

class Commands {
public:
    Commands(CameraSlots& slots, PacketSet& packets, PacketSink& link, Screen& screen);

    // Picture
    void wbmode(int mode);
    void wbred(int d);
    void wbblue(int d);
    void saturation(int d);
    void hue(int d);
    void sharpness(int d);
    void noisereduction(int d);
    void gamma(int d);
    void pedestal(int d);
    void exposuremode(bool toggle);
    void backlightfn();
    void shutter(int d);
    void brightness(int d);
    void gain(int d);
    void iris(int d);
    void trig();  // one-push white balance, from the hold timer
    std::string writeshutter() const;
    std::string writegamma() const;

    // Lens, motion and orientation
    void focus(int d);
    void zoom(int d);
    void pan(int d);
    void tilt(int d);
    void digizoom(int d);
    void step(int d, int kind);  // kind: a StepAxis
    void autofocus();
    void focusButton();  // left knob to focus (BtFocus)
    void zoomButton();   // right knob to zoom (BtZoom)
    void tiltButton();   // left knob to tilt (BigTilt)
    void panButton();    // right knob to pan (BigPan)
    void allStop();
    void digiZoomRev();
    void reverse(int kind);  // kind: a ReverseAxis
    void vflip();
    void hflip();
    void infrared(bool manual);
    void digizoomwrite();

    // Service
    void format(int code);
    void onscreenmenu(int key);  // key: a MenuKey
    void menuOnOff();
    void viscaid(int d);
    // The number shown on the VISCA id page, 1 to 7; not stored.
    int viscaidnum() const { return viscaidnum_; }
    void setViscaidnum(int n) { viscaidnum_ = n; }

    // Full-state push of the selected camera
    void block485();

    Camera& cam() const { return slots_.setcamera(); }
    int sub60() const { return sub60_; }
    bool onoff() const { return onoff_; }

private:
    void send(Packet& p);  // address byte from the selected record, then one write
    void sendFlip(const Camera& c);

    CameraSlots& slots_;
    PacketSet& pk_;
    PacketSink& link_;
    Screen& screen_;
    int sub60_ = 0;       // shutter decreases held at index 6, across all cameras
    bool onoff_ = false;  // last camera menu toggle, one for the whole panel
    int viscaidnum_ = 1;
};

}  // namespace kdx
