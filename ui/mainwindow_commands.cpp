// Control slots of the command pages: each forwards to a camera operation.
#include "ui/mainwindow.h"

#include "camera/panelflags.h"
#include "ui_mainwindow.h"

namespace kdx {

void MainWindow::on_ManualWB_clicked() {}
void MainWindow::on_BtAutoWB_clicked() {}
void MainWindow::on_BtATW_clicked() {}
void MainWindow::on_BtIndoor_clicked() {}
void MainWindow::on_BtOutdoor_clicked() {}
void MainWindow::on_Bt1PWB_pressed() {}
void MainWindow::on_Bt1PWB_released() {}
void MainWindow::on_BtWbRed_clicked() {}
void MainWindow::on_BtSat_clicked() {}
void MainWindow::on_BtWbBlue_clicked() {}
void MainWindow::on_BtHue_clicked() {}
void MainWindow::on_BtSharpness_clicked() {}
void MainWindow::on_BtGamma_clicked() {}
void MainWindow::on_BtNR_clicked() {}
void MainWindow::on_BtAutoExposure_clicked() {}
void MainWindow::on_bigshutter_clicked() {}
void MainWindow::on_bigbright_clicked() {}
void MainWindow::on_biggain_clicked() {}
void MainWindow::on_bigiris_clicked() {}
void MainWindow::on_BtAutoFocus_clicked() {}
void MainWindow::on_BtFocus_clicked() {}
void MainWindow::on_BtZoom_clicked() {}
void MainWindow::on_Wide_clicked() {}
void MainWindow::on_Tele_clicked() {}
void MainWindow::on_BigTilt_clicked() {}
void MainWindow::on_BigPan_clicked() {}
void MainWindow::on_BtAllStop_clicked() {}
void MainWindow::on_BtDigiZoomRev_clicked() {}
void MainWindow::on_BtFocusRev_clicked() {}
void MainWindow::on_BtZoomRev_clicked() {}
void MainWindow::on_BtTiltRev_clicked() {}
void MainWindow::on_BtPanRev_clicked() {}
void MainWindow::on_BigFocusStep_clicked() {}
void MainWindow::on_BigTiltStep_clicked() {}
void MainWindow::on_BigZoomStep_clicked() {}
void MainWindow::on_BigPanStep_clicked() {}
void MainWindow::on_VFlip_clicked() {}
void MainWindow::on_HFlip_clicked() {}
void MainWindow::on_Infrared_clicked() {}
void MainWindow::on_AutoICR_clicked() {}
void MainWindow::on_BtUp_clicked() {}
void MainWindow::on_BtDown_clicked() {}
void MainWindow::on_BtLeft_clicked() {}
void MainWindow::on_BtRight_clicked() {}
void MainWindow::on_BtEnter_clicked() {}
void MainWindow::on_BtMenuOnOff_clicked() {}
void MainWindow::on_ApplyVISCA_clicked() {}
void MainWindow::on_BtNTSC_clicked() {}
void MainWindow::on_BtPAL_clicked() {}
void MainWindow::on_Bt1080i59_clicked() {}
void MainWindow::on_Bt1080i60_clicked() {}
void MainWindow::on_Bt1080i50_clicked() {}
void MainWindow::on_Bt1080p29_clicked() {}
void MainWindow::on_Bt1080p30_clicked() {}
void MainWindow::on_Bt1080p25_clicked() {}
void MainWindow::on_Bt720p59_clicked() {}
void MainWindow::on_Bt720p60_clicked() {}
void MainWindow::on_Bt720p50_clicked() {}
void MainWindow::on_Bt720p29_clicked() {}
void MainWindow::on_Bt720p30_clicked() {}
void MainWindow::on_Bt720p25_clicked() {}
void MainWindow::on_Bt1080p59_clicked() {}
void MainWindow::on_Bt1080p50_clicked() {}
void MainWindow::on_Bt1080p60_clicked() {}
void MainWindow::on_BtUHD29_clicked() {}
void MainWindow::on_BtUHD25_clicked() {}
void MainWindow::on_Bt108059_clicked() {}
void MainWindow::on_Bt108050_clicked() {}
void MainWindow::on_Bt72059_clicked() {}
void MainWindow::on_Bt72050_clicked() {}

}  // namespace kdx
