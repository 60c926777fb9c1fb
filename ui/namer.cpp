#include "ui/namer.h"

#include <QTimer>
#include <utility>

#include "control/knobs.h"
#include "ui_namer.h"

namespace kdx {

namespace {
constexpr int kPollMs = 50;    // the knobs are read this often
constexpr int kBlinkMs = 500;  // the cursor block shows every second tick
constexpr int kFlashMs = 100;  // for this long
}  // namespace

namer::namer(QWidget* parent)
    : QDialog(parent), ui(new Ui::namer), pottimer(new QTimer(this)), blinktimer(new QTimer(this)) {
    ui->setupUi(this);
    // Movement before the dialog opened belongs to the page underneath.
    p1_ = cur1;
    p2_ = cur2;
    connect(pottimer, &QTimer::timeout, this, &namer::potchecker);
    connect(blinktimer, &QTimer::timeout, this, &namer::blinker);
    pottimer->start(kPollMs);
    blinktimer->start(kBlinkMs);
    showname();
}

namer::~namer() { delete ui; }

void namer::setpage(int page) {
    ui->stackedWidget->setCurrentIndex(page);
    showname();
}

void namer::potchecker() {
    const int left = cur1;
    if (left != p1_) {
        entry_.turnLetter(knobDelta(left, p1_));
        p1_ = left;
    }
    const int right = cur2;
    if (right != p2_) {
        entry_.turnCursor(knobDelta(right, p2_));
        p2_ = right;
    }
    showname();
}

void namer::blinker() {
    blink2_ = !blink2_;
    if (blink2_) {
        flashing_ = true;
        // Bound to the dialog: a dialog closed and destroyed in between drops it.
        QTimer::singleShot(kFlashMs, this, &namer::flasher);
    }
}

void namer::flasher() { flashing_ = false; }

void namer::showname() {
    const QString shown = QString::fromStdString(entry_.display(flashing_));
    if (ui->stackedWidget->currentIndex() == NamePage::Profile)
        ui->profilename->setText(shown);
    else
        ui->filename->setText(shown + QStringLiteral(".kdx"));
}

void namer::finish(std::optional<std::string> result) {
    result_ = std::move(result);
    entry_.clear();
}

void namer::on_Accept_clicked() {
    finish(fileNameResult(entry_.text()));
    accept();
}

void namer::on_AcceptP_clicked() {
    finish(profileNameResult(entry_.text()));
    accept();
}

void namer::on_Cancel_clicked() { reject(); }

void namer::on_CancelP_clicked() { reject(); }

void namer::reject() {
    finish(std::nullopt);
    QDialog::reject();
}

}  // namespace kdx
