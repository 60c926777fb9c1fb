#include "camera/camera.h"

#include "camera/address.h"

namespace kdx {

namespace {
// Static storage: the records exist before main and live until the process ends.
Camera records[7];
}  // namespace

Camera* const camA = &records[0];
Camera* const camB = &records[1];
Camera* const camC = &records[2];
Camera* const camD = &records[3];
Camera* const camE = &records[4];
Camera* const camF = &records[5];
Camera* const camG = &records[6];

char labelLetter(int labelnum) {
    if (labelnum <= -2 && labelnum >= -27) return static_cast<char>(63 - labelnum);
    return ' ';
}

CameraSlots::CameraSlots() {
    // Until initcamera binds them, the slots point at the process-wide records,
    // so no lookup can ever reach an empty entry.
    Camera* const all[7] = {camA, camB, camC, camD, camE, camF, camG};
    table_[0] = camA;
    for (int n = 1; n <= 7; ++n) table_[n] = all[n - 1];
}

void CameraSlots::initcamera(Camera* cam, int n) {
    if (n < 1 || n > 7 || cam == nullptr) return;
    table_[n] = cam;
    cam->id = n;
    cam->address = addressByte(n);
    cam->slot = n;
    cam->labelnum = cam->id;
}

Camera& CameraSlots::setcamera() const { return pull(selected_); }

Camera& CameraSlots::pull(int n) const {
    if (n < 1 || n > 7) n = 1;
    return *table_[n];
}

}  // namespace kdx
