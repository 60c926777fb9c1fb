#include "camera/factoryreset.h"

#include "camera/address.h"
#include "camera/fields.h"

namespace kdx {

void factoryresetFields(Camera& cam) {
    const Field* rows = fieldTable();
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        if (rows[i].factory == Factory::Constant) rows[i].set(cam, rows[i].factoryValue);
    }
}

void factoryresetSlot(Camera& cam, int n) {
    if (n < 1 || n > 7) return;  // no such slot: no identity to give
    cam.id = n;
    cam.labelnum = n;
    cam.slot = n;
    cam.address = addressByte(n);
    cam.editlabelnum = cam.labelnum;
    cam.editid = cam.id;
    cam.labelchar = ' ';
    cam.editlabelchar = ' ';
    factoryresetFields(cam);
}

void copySettings(const Camera& from, Camera& to) {
    const Field* rows = fieldTable();
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = rows[i];
        // Same rule as the reader: a value no field can hold is not taken.
        if (f.line != 0 && !f.skippedBySettingsRead && f.holds(f.get(from))) f.set(to, f.get(from));
    }
}

}  // namespace kdx
