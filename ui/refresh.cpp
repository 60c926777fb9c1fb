// The screen refresh: writes texts and styles of one screen area from the
// selected record.
#include "ui/mainwindow.h"

#include "camera/panelflags.h"
#include "ui_mainwindow.h"

namespace kdx {

void MainWindow::updateui(int, bool) {}
void MainWindow::outputdisplay(int) {}
void MainWindow::setcamlabel(int, int, int) {}
void MainWindow::outputoptions() {}
void MainWindow::setfavorites(int) {}
void MainWindow::availablefavorites() {}

}  // namespace kdx
