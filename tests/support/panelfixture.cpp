/*
 * Builds the shared test rigs. resetPanelGlobals returns process-wide state to its power-on values
 * and moves home and media into new temporary folders. Each rig binds records 0 to 6 to slots 1 to
 * 7. RecordingRig catches whole packets in a sink; CommandRig and WindowRig write through a serial
 * link to a pseudo-terminal, and their beforeTake hook drains that link first so a test reads
 * every byte sent.
 */
#include "support/panelfixture.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "camera/panelflags.h"
#include "camera/paths.h"
#include "control/processwide.h"

namespace kdx::test {

void freshFolders() {
    // Static so the folder outlives the call; assigning a new one destroys the previous
    // QTemporaryDir, which removes the previous test's files.
    static std::unique_ptr<QTemporaryDir> top;
    top = std::make_unique<QTemporaryDir>();
    paths().home = (top->path() + QStringLiteral("/home")).toStdString();
    paths().media = (top->path() + QStringLiteral("/media")).toStdString();
    QDir().mkpath(QString::fromStdString(paths().home));
    QDir().mkpath(QString::fromStdString(paths().media));
}

void resetPanelGlobals() {
    resetProcessWide();
    freshFolders();
}

RecordingRig::RecordingRig() : commands(cameraSlots, packets, sink, screen) {
    // Record n-1 is bound to slot n, so records[0] is slot 1.
    for (int n = 1; n <= 7; ++n) cameraSlots.initcamera(&records[n - 1], n);
    infoflag = false;
}

CommandRig::CommandRig() : link(-1), commands(cameraSlots, packets, link, screen) {
    for (int n = 1; n <= 7; ++n) cameraSlots.initcamera(&records[n - 1], n);
    // The link was built with -1 and gets its descriptor only once the slave side is opened and
    // configured.
    const int fd = openport(line.slavePath());
    configureport(fd);
    link.setFd(fd);  // the link owns and closes it
    // Without this drain, bytes still queued in the link would miss the test's read and show up in
    // the next one.
    line.beforeTake = [this] { link.drain(20000); };
    infoflag = false;
}

CommandRig::~CommandRig() = default;

WindowRig::WindowRig(const std::function<void()>& beforeWindow, const std::function<void(PortChoice&)>& choose) {
    // Reset runs first so that beforeWindow writes its autosave files into the new, empty folders.
    resetPanelGlobals();
    if (beforeWindow) beforeWindow();
    PortChoice port;
    port.path = line.slavePath();
    if (choose) choose(port);
    window = std::make_unique<MainWindow>(port);
    line.beforeTake = [this] { window->link().drain(20000); };
    line.take();  // the start-up push is not what a test looks at
}

void settleFiles(MainWindow& window) {
    // Running posted events can queue more writes, so the loop waits again until nothing is
    // pending.
    do {
        window.fileWriter().wait();
        QCoreApplication::sendPostedEvents();
    } while (window.fileWriter().pending() > 0);
}

QStringList written(PtyLine& line) {
    QStringList out;
    for (const Bytes& p : line.takePackets()) out << QString::fromStdString(toHex(p));
    return out;
}

}  // namespace kdx::test
