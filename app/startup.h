// Process start-up: GPIO set-up, the user-interface thread that builds and
// shows the main window, and the two knob threads.
#pragma once

namespace kdx {

// The program's main: sets the pins up, starts the user-interface thread and
// ends the initial thread. Returns only when the options say to stop.
int panelMain(int argc, char** argv);

// Thread entry of the user-interface thread (main's argc and argv): runs the
// panel until a stop signal or the end of the event loop, saves, gives the
// line its last packets and ends the process with the loop's status.
void* user(void* arguments);

}  // namespace kdx
