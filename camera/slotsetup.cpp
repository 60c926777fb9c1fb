#include "camera/slotsetup.h"

namespace kdx {

void label(Camera& cam, int delta) {
    // Widened: a stored label far out of range plus a large turn cannot overflow.
    const long long n = static_cast<long long>(cam.editlabelnum) + delta;
    if (delta < 0) {
        if (n >= 0) {
            cam.editlabelnum = static_cast<int>(n);
        } else if (n < -26) {
            cam.editlabelnum = -27;
            cam.editlabelchar = 'Z';
        } else if (n == -1) {
            cam.editlabelnum = -1;
            cam.editlabelchar = ' ';
        } else {
            cam.editlabelnum = static_cast<int>(n);
            cam.editlabelchar = labelLetter(static_cast<int>(n));
        }
        return;
    }
    if (n == -1) {
        cam.editlabelnum = -1;
        cam.editlabelchar = ' ';
    } else if (n < 0) {
        // Below -27 only a damaged file can start; the letter stays in A..Z.
        cam.editlabelnum = n < -27 ? -27 : static_cast<int>(n);
        cam.editlabelchar = labelLetter(cam.editlabelnum);
    } else if (n > 998) {
        cam.editlabelnum = 999;
    } else {
        cam.editlabelnum = static_cast<int>(n);
    }
}

void idchange(Camera& cam, int delta) {
    const long long n = static_cast<long long>(cam.editid) + delta;
    cam.editid = n <= 1 ? 1 : (n >= 7 ? 7 : static_cast<int>(n));
}

SlotLabel slotLabel(int labelnum, char labelchar) {
    if (labelnum >= 0) return {labelnum, 1};
    if (labelnum == -1) return {' ', 0};
    // One Latin-1 byte whichever way char is signed.
    return {static_cast<unsigned char>(labelchar), 0};
}

std::string labelText(int labelnum, char labelchar) {
    const SlotLabel l = slotLabel(labelnum, labelchar);
    if (l.isnumber == 1) return std::to_string(l.value);
    return std::string(1, static_cast<char>(l.value));
}

}  // namespace kdx
