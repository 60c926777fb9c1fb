// The 50 ms knob poll: hands each knob's movement since the last tick, as one
// signed detent count, to the operation the selected camera's page and knob
// assignments name.
#pragma once

#include "camera/camera.h"
#include "control/favourites.h"
#include "visca/commands.h"

namespace kdx {

class KnobDispatch {
public:
    KnobDispatch(CameraSlots& slots, Commands& commands, FavouriteBindings& favourites, Screen& screen);

    // One tick of the 50 ms timer.
    void updateval();

    // Exposure page frame selection (the four transparent covers).
    void exparrows(bool right, bool lower);

    // The left- and right-knob operation for the selected record's page.
    void left(int d);
    void right(int d);

    // Movement up to these counter values has been dispatched or discarded.
    int prev1 = 0;
    int prev2 = 0;
    // Takes the current counters as dispatched (after a dialog owned the knobs).
    void resync();

private:
    CameraSlots& slots_;
    Commands& commands_;
    FavouriteBindings& favourites_;
    Screen& screen_;
};

}  // namespace kdx
