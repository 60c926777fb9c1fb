// Slots of the slot set-up page, the model page, the user-memory pages and
// the copy page. The work itself is done by SlotAdmin and Memories.
#include "camera/panelflags.h"
#include "ui/mainwindow.h"
#include "ui_mainwindow.h"

namespace kdx {

void MainWindow::on_BtApply_clicked() {
    // In help mode nothing is applied; otherwise SlotAdmin applies the label and id edited on the
    // set-up page.
    if (infoflag) return;
    admin_.applylabelid();
}

// The model buttons have no help-mode guard here; each passes its model to SlotAdmin.
void MainWindow::on_Vella_clicked() { admin_.cameratype(Vella); }
void MainWindow::on_Kite_clicked() { admin_.cameratype(Kite); }
void MainWindow::on_Wren_clicked() { admin_.cameratype(Wren); }
void MainWindow::on_Heron_clicked() { admin_.cameratype(Heron); }
void MainWindow::on_Generic_clicked() { admin_.cameratype(Generic); }
void MainWindow::on_Finch_clicked() { admin_.cameratype(Finch); }

void MainWindow::clearFormatStyles() {
    // Every existing resolution and format button loses its style; entries formatButtons_.find
    // left null are skipped.
    for (QPushButton* button : formatButtons_.resolution)
        if (button != nullptr) setStyle(button, QString());
    for (QPushButton* button : formatButtons_.format)
        if (button != nullptr) setStyle(button, QString());
}

// The save and load pages share selectprofile, with the same profile numbers 1 to 7.
void MainWindow::on_SaveP1_clicked() { memories_.selectprofile(1); }
void MainWindow::on_SaveP2_clicked() { memories_.selectprofile(2); }
void MainWindow::on_SaveP3_clicked() { memories_.selectprofile(3); }
void MainWindow::on_SaveP4_clicked() { memories_.selectprofile(4); }
void MainWindow::on_SaveP5_clicked() { memories_.selectprofile(5); }
void MainWindow::on_SaveP6_clicked() { memories_.selectprofile(6); }
void MainWindow::on_SaveP7_clicked() { memories_.selectprofile(7); }
void MainWindow::on_LoadP1_clicked() { memories_.selectprofile(1); }
void MainWindow::on_LoadP2_clicked() { memories_.selectprofile(2); }
void MainWindow::on_LoadP3_clicked() { memories_.selectprofile(3); }
void MainWindow::on_LoadP4_clicked() { memories_.selectprofile(4); }
void MainWindow::on_LoadP5_clicked() { memories_.selectprofile(5); }
void MainWindow::on_LoadP6_clicked() { memories_.selectprofile(6); }
void MainWindow::on_LoadP7_clicked() { memories_.selectprofile(7); }

void MainWindow::on_BtLocal_clicked() { memories_.nameprofile(); }
void MainWindow::on_Load_clicked() { memories_.load(); }
void MainWindow::on_Copy_clicked() { memories_.copy(); }
// Export and import share usbsaveload and differ only in the direction passed.
void MainWindow::on_BtSave_clicked() { memories_.usbsaveload(UsbTransfer::Export); }
void MainWindow::on_BtLoadUSB_clicked() { memories_.usbsaveload(UsbTransfer::Import); }

// Each copy button passes its slot number, 1 to 7, to Memories.
void MainWindow::on_Cpy1_clicked() { memories_.toggleCopy(1); }
void MainWindow::on_Cpy2_clicked() { memories_.toggleCopy(2); }
void MainWindow::on_Cpy3_clicked() { memories_.toggleCopy(3); }
void MainWindow::on_Cpy4_clicked() { memories_.toggleCopy(4); }
void MainWindow::on_Cpy5_clicked() { memories_.toggleCopy(5); }
void MainWindow::on_Cpy6_clicked() { memories_.toggleCopy(6); }
void MainWindow::on_Cpy7_clicked() { memories_.toggleCopy(7); }

// A null pointer falls back to panelDialogs_, the window's own dialogs; any other object is passed
// by reference, so it must outlive its use by Memories.
void MainWindow::setDialogs(Dialogs* dialogs) { memories_.setDialogs(dialogs ? *dialogs : panelDialogs_); }

}  // namespace kdx
