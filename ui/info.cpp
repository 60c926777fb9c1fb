/*
 * Builds and owns the generated form, opens full screen, turns the stack to the requested help
 * page, and closes on the button's click.
 */
#include "ui/info.h"

#include "ui_info.h"

namespace kdx {

Info::Info(QWidget* parent) : QDialog(parent), ui(new Ui::Info) {
    ui->setupUi(this);
    setWindowState(windowState() | Qt::WindowFullScreen);
}

Info::~Info() { delete ui; }

void Info::settext(int n) { ui->stackedWidget->setCurrentIndex(n); }

void Info::on_Button_clicked() { close(); }

}  // namespace kdx
