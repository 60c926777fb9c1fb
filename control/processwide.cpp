/*
 * Restores the seven camera records, both panel flags and the two knob counters to a new process's
 * values.
 */
#include "control/processwide.h"

#include "camera/camera.h"
#include "camera/panelflags.h"
#include "control/knobs.h"

namespace kdx {

void resetProcessWide() {
    for (Camera* c : {camA, camB, camC, camD, camE, camF, camG}) *c = Camera();
    infoflag = false;
    checkencoder = false;
    cur1 = 0;
    cur2 = 0;
}

}  // namespace kdx
