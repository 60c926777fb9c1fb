// Process-wide switches that several subsystems read. They live in the lowest
// layer so that every layer above can see them; all are used on the
// user-interface thread only.
#pragma once

namespace kdx {

extern bool infoflag;      // help mode is on
extern bool checkencoder;  // a knob-driven dialog owns the knobs

}  // namespace kdx
