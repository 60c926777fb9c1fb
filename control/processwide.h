// What stays process-wide: the seven records (camera/camera.h), help mode
// and the dialog flag (camera/panelflags.h) and the knob counters
// (control/knobs.h). Everything else lives in the window and its parts, so a
// new window starts fresh on its own.
#pragma once

namespace kdx {

// Puts all of it back to the values a new process has. The panel never needs
// it (one window per run); tests and the soak build many windows in one
// process and call it before each.
void resetProcessWide();

}  // namespace kdx
