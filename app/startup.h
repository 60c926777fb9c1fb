// Process start-up: GPIO set-up, the user-interface thread that builds and
// shows the main window, and the two knob threads.
#pragma once

namespace kdx {

extern int argcactual;  // the application object keeps a reference to it
extern int final;       // what the event loop returned

// The program's main: sets the pins up, starts the user-interface thread and
// ends the initial thread. Returns only when the options say to stop.
int panelMain(int argc, char** argv);

// Thread entry of the user-interface thread; its argument is main's argv.
void* user(void* argv);

}  // namespace kdx
