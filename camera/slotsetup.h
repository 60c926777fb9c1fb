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

// What the label field shows for a label number and letter: the number from
// 0 up, otherwise the letter (a space for a blank label).
std::string labelText(int labelnum, char labelchar);

}  // namespace kdx
