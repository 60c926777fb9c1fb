#include "control/dispatch.h"

#include "camera/panelflags.h"
#include "control/knobs.h"

namespace kdx {

KnobDispatch::KnobDispatch(CameraSlots& slots, Commands& commands, FavouriteBindings& favourites, Screen& screen)
    : slots_(slots), commands_(commands), favourites_(favourites), screen_(screen) {}

void KnobDispatch::updateval() {}
void KnobDispatch::exparrows(bool, bool) {}
void KnobDispatch::left(int) {}
void KnobDispatch::right(int) {}

void KnobDispatch::resync() {
    prev1 = cur1.load();
    prev2 = cur2.load();
}

}  // namespace kdx
