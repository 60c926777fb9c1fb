// The slot set-up page's actions that change a whole record: Apply, the model
// buttons and the factory resets. No widgets: the screens are reached through
// the Screen seam, the camera through Commands.
#pragma once

#include "camera/camera.h"
#include "visca/commands.h"

namespace kdx {

class SlotAdmin {
public:
    SlotAdmin(CameraSlots& slots, Commands& commands, Screen& screen);

    // Makes the edited label and VISCA id the slot's own and pushes the
    // camera's full state to the (new) address. Without `onScreen` (an
    // import finished after the operator chose another slot) the record,
    // its slot's label and its camera change, but not the page shown.
    void applylabelid(bool onScreen = true);
    // A model button: factory settings for the chosen model, nothing sent.
    void cameratype(int model);
    // true: the selected camera's settings; false: all seven records,
    // identities and labels included. Nothing is sent.
    void factoryreset(bool single);

private:
    CameraSlots& slots_;
    Commands& commands_;
    Screen& screen_;
};

}  // namespace kdx
