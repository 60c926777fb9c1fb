// Label and VISCA id editing on the slot set-up page. The knobs change only
// the edit copies; Apply makes them the slot's own.
#pragma once

#include <string>

#include "camera/camera.h"

namespace kdx {

// Left knob: counts the label down 999 ... 1, 0, blank, "A" ... "Z" and back up.
void label(Camera& cam, int delta);

// Right knob: the VISCA id being edited, held to 1..7.
void idchange(Camera& cam, int delta);

// A label as setcamlabel takes it: the number from 0 up (isnumber 1),
// otherwise one character, a space for the blank label -1 and the letter
// for the others.
struct SlotLabel {
    int value;
    int isnumber;
};
SlotLabel slotLabel(int labelnum, char labelchar);

// The same label as text: what the camera button and the label field show.
std::string labelText(int labelnum, char labelchar);

}  // namespace kdx
