/*
 * Provides the dialogs behind the Dialogs interface as modal, full-screen Qt dialogs parented to
 * the widget given at construction. nameDialog runs a namer on the requested page and returns
 * whatever its name() holds after exec. The two file choosers share runFileDialog, which picks a
 * folder to save into or a .kdx file to open and returns the first selected path.
 */
#include "ui/paneldialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "ui/namer.h"

namespace kdx {

namespace {

// Qt's own dialog (the platform's would not fit the panel), in a list, sized
// for the 480 x 320 screen.
std::optional<std::string> runFileDialog(QWidget* parent, const char* title, const std::string& start, bool save) {
    QFileDialog dialog(parent, QString::fromLatin1(title), QString::fromStdString(start));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Saving chooses only a directory; opening shows only .kdx files.
    if (save) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(QStringLiteral("(*.kdx)"));
    }
    dialog.setViewMode(QFileDialog::List);
    dialog.resize(480, 320);
    dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
    // A cancel or close gives nothing; so does an accept with an empty selection.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.first().toStdString();
}

}  // namespace

std::optional<std::string> PanelDialogs::nameDialog(int page) {
    namer dialog(parent_);
    dialog.setpage(page);
    dialog.setWindowState(dialog.windowState() | Qt::WindowFullScreen);
    dialog.exec();
    // The optional is copied out before the dialog is destroyed at the end of the function.
    return dialog.name();
}

std::optional<std::string> PanelDialogs::chooseExportFolder(const std::string& start) {
    return runFileDialog(parent_, "Save", start, true);
}

std::optional<std::string> PanelDialogs::chooseImportFile(const std::string& start) {
    return runFileDialog(parent_, "Open", start, false);
}

}  // namespace kdx
