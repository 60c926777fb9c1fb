// Records for the persistence tests: one whose every field differs from a
// new record's, built from the field table so that a field added later is
// changed too.
#pragma once

#include "camera/camera.h"
#include "camera/fields.h"

namespace kdx::testing {

// Every field moved off its construction value into its range (two thirds
// up), the identity of slot 5, a number label with letters left over from an
// earlier letter label, a pending edit and a drive state far from zero.
inline Camera changedRecord() {
    Camera cam;
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        long long v = f.lower + (static_cast<long long>(f.upper) - f.lower) * 2 / 3;
        if (v == f.construction) v = v + 1 <= f.upper ? v + 1 : v - 1;
        f.set(cam, static_cast<int>(v));
    }
    cam.id = 5;
    cam.address = 0x85;
    cam.slot = 5;
    cam.labelnum = 250;
    cam.labelchar = 'K';
    cam.editlabelnum = 12;
    cam.editlabelchar = 'M';
    cam.editid = 2;
    cam.panmove = -123456;
    cam.tiltmove = 2147483647;
    return cam;
}

// A new record bound to slot n, as the window's initcamera leaves it.
inline Camera boundRecord(int n) {
    Camera cam;
    CameraSlots().initcamera(&cam, n);
    return cam;
}

}  // namespace kdx::testing
