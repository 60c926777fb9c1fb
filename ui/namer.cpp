#include "ui/namer.h"

#include <QTimer>

#include "camera/namerules.h"
#include "control/knobs.h"
#include "ui_namer.h"

namespace kdx {

namespace {
constexpr int kProfilePage = 1;
}  // namespace

namer::namer(QWidget* parent)
    : QDialog(parent), ui(new Ui::namer), pottimer(new QTimer(this)), blinktimer(new QTimer(this)) {
    ui->setupUi(this);
    // Movement before the dialog opened belongs to the page underneath.
    p1 = cur1;
    p2 = cur2;
    connect(pottimer, &QTimer::timeout, this, &namer::potchecker);
    connect(blinktimer, &QTimer::timeout, this, &namer::blinker);
    pottimer->start(50);
    blinktimer->start(500);
    showname();
}

namer::~namer() { delete ui; }

void namer::setpage(int page) {
    ui->stackedWidget->setCurrentIndex(page);
    showname();
}

void namer::potchecker() {
    const int left = cur1;
    if (left != p1) {
        turnLetter(knobDelta(left, p1));
        p1 = left;
    }
    const int right = cur2;
    if (right != p2) {
        turnCursor(knobDelta(right, p2));
        p2 = right;
    }
    showname();
}

void namer::blinker() {
    blink2 = !blink2;
    if (blink2) {
        flashing = true;
        // Bound to the dialog: a dialog closed and destroyed in between drops it.
        QTimer::singleShot(100, this, &namer::flasher);
    }
}

void namer::flasher() { flashing = false; }

void namer::showname() {
    const QString shown = QString::fromStdString(nameDisplay(docname, arrayslot, flashing));
    if (ui->stackedWidget->currentIndex() == kProfilePage)
        ui->profilename->setText(shown);
    else
        ui->filename->setText(shown + QStringLiteral(".kdx"));
}

void namer::finish(const std::string& result) {
    savename(result);
    clearName();
}

void namer::on_Accept_clicked() {
    finish(fileNameResult(nameText(docname)));
    accept();
}

void namer::on_AcceptP_clicked() {
    finish(profileNameResult(nameText(docname)));
    accept();
}

void namer::on_Cancel_clicked() { reject(); }

void namer::on_CancelP_clicked() { reject(); }

void namer::reject() {
    cancel(true);
    finish(nameText(docname));
    QDialog::reject();
}

}  // namespace kdx
