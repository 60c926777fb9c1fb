// Small fixtures shared by the tests: fresh process-wide state, a command rig
// without widgets, and a main window writing to a pseudo-terminal.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "support/ptyline.h"
#include "ui/mainwindow.h"
#include "visca/commands.h"

namespace kdx::test {

// Puts the seven records, help mode, the dialog flag, the knob counters and
// the VISCA id page back to their power-on values.
void resetPanelGlobals();

// A Screen that records what the operations asked of it.
class RecordingScreen : public Screen {
public:
    std::vector<std::pair<int, bool>> refreshes;
    std::vector<int> displayed;  // outputdisplay codes
    int focusShown = -1;
    int zoomShown = -1;
    void updateui(int code, bool flag) override { refreshes.emplace_back(code, flag); }
    void outputdisplay(int code) override { displayed.push_back(code); }
    void showFocus(int position) override { focusShown = position; }
    void showZoom(int position) override { zoomShown = position; }
};

// Commands on seven private records, writing to a pseudo-terminal.
struct CommandRig {
    CommandRig();
    ~CommandRig();
    Camera records[7];
    CameraSlots cameraSlots;
    PacketSet packets;
    PtyLine line;
    SerialLink link;
    RecordingScreen screen;
    Commands commands;
    Camera& cam() { return cameraSlots.setcamera(); }
    // Selects slot n (1 to 7).
    void select(int n) { cameraSlots.select(n); }
};

// The real main window on the global records, writing to a pseudo-terminal.
struct WindowRig {
    WindowRig();
    PtyLine line;
    std::unique_ptr<MainWindow> window;

    template <typename T = QWidget>
    T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};

// What reached the line since the last look, one "81 01 04 ... FF" per packet.
QStringList written(PtyLine& line);
inline QStringList written(CommandRig& rig) { return written(rig.line); }

}  // namespace kdx::test
