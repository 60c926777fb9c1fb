// The field work of the factory reset and of copying settings between slots,
// on plain records: no screen, nothing sent.
#pragma once

#include "camera/camera.h"

namespace kdx {

// Single-camera reset: every field with a constant factory value gets it
// (brightness 24); identity, label, edit copies, pedestal, back light,
// digital zoom, autofocus and the two step-page flags stay.
void factoryresetFields(Camera& cam);

// All-slot reset of the record of slot n (1 to 7): id, label number and slot
// n, address 0x80 + n, blank label letters, edit copies equal to the applied
// values, plus the single-camera reset. Any other n changes nothing.
void factoryresetSlot(Camera& cam, int n);

// Gives `to` exactly the fields a settings-only read of a file written from
// `from` would give it.
void copySettings(const Camera& from, Camera& to);

}  // namespace kdx
