// Small fixtures shared by the tests: fresh process-wide state, a command rig
// without widgets, and a main window writing to a pseudo-terminal.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "support/ptyline.h"
#include "support/recordingsink.h"
#include "support/scripteddialogs.h"
#include "ui/mainwindow.h"
#include "visca/commands.h"

namespace kdx::test {

// Puts what stays process-wide back to its power-on values
// (resetProcessWide) and points the home and media folders at new, empty
// temporary folders.
void resetPanelGlobals();
// Only the folders part of it.
void freshFolders();

// A Screen that records what the operations asked of it.
class RecordingScreen : public Screen {
public:
    std::vector<std::pair<int, bool>> refreshes;
    std::vector<int> displayed;  // outputdisplay codes
    int focusShown = -1;
    int zoomShown = -1;
    std::vector<int> pages;        // showPage
    QStringList labelEdits;        // showLabelEdit
    std::vector<int> idEdits;      // showIdEdit
    QStringList slotLabels;        // setcamlabel as "slot:text"
    int outputOptions = 0;         // outputoptions calls
    int formatStylesCleared = 0;   // clearFormatStyles calls
    std::function<void()> during;  // runs inside every call, when set
    void updateui(int code, bool flag) override {
        refreshes.emplace_back(code, flag);
        touched();
    }
    void outputdisplay(int code) override {
        displayed.push_back(code);
        touched();
    }
    void showFocus(int position) override {
        focusShown = position;
        touched();
    }
    void showZoom(int position) override {
        zoomShown = position;
        touched();
    }
    void showPage(int page) override {
        pages.push_back(page);
        touched();
    }
    void showLabelEdit(const std::string& text) override {
        labelEdits << QString::fromStdString(text);
        touched();
    }
    void showIdEdit(int id) override {
        idEdits.push_back(id);
        touched();
    }
    void setcamlabel(int slot, int value, int isnumber) override {
        slotLabels << QStringLiteral("%1:%2").arg(slot).arg(isnumber == 1 ? QString::number(value)
                                                                          : QString(QChar::fromLatin1(char(value))));
        touched();
    }
    void outputoptions() override {
        ++outputOptions;
        touched();
    }
    void clearFormatStyles() override {
        ++formatStylesCleared;
        touched();
    }

private:
    void touched() {
        if (during) during();
    }
};

// Commands on seven private records, writing to a recording sink: for
// command and dispatch tests, which look at whole packets.
struct RecordingRig {
    RecordingRig();
    Camera records[7];
    CameraSlots cameraSlots;
    PacketSet packets;
    RecordingSink sink;
    RecordingScreen screen;
    Commands commands;
    Camera& cam() { return cameraSlots.setcamera(); }
    // Selects slot n (1 to 7).
    void select(int n) { cameraSlots.select(n); }
};

// Commands on seven private records, writing to a pseudo-terminal through
// the real serial link: for tests that must see the bytes on a line.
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
    // beforeWindow runs on the fresh globals and folders, before the window
    // is built: the place to leave autosave files for the start-up to read.
    // `choose` may add to the port choice (a cameras or tally file).
    explicit WindowRig(const std::function<void()>& beforeWindow = {},
                       const std::function<void(PortChoice&)>& choose = {});
    PtyLine line;
    std::unique_ptr<MainWindow> window;

    template <typename T = QWidget>
    T* find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
};

// Waits for the window's file writer and runs what it sent back, until
// both are done: what the operator sees once the disk has finished.
void settleFiles(MainWindow& window);

// What reached the line since the last look, one "81 01 04 ... FF" per packet.
QStringList written(PtyLine& line);
inline QStringList written(CommandRig& rig) { return written(rig.line); }
inline QStringList written(RecordingRig& rig) { return rig.sink.take(); }

}  // namespace kdx::test
