// The full-screen name entry dialog: the left knob picks the letter under the
// cursor, the right knob moves the cursor. The result goes back to the caller
// in `nameholder` and `cancelflag` (camera/namerules.h).
#pragma once

#include <QDialog>
#include <string>

class QTimer;

QT_BEGIN_NAMESPACE
namespace Ui {
class namer;
}
QT_END_NAMESPACE

namespace kdx {

class namer : public QDialog {
    Q_OBJECT

public:
    explicit namer(QWidget* parent = nullptr);
    ~namer() override;

    // 0: the file-name page (USB export), 1: the profile-name page (user memory).
    void setpage(int page);
    Ui::namer* form() const { return ui; }

public slots:
    void potchecker();
    void blinker();
    void flasher();
    // Escape or a window close is a cancel, so the name is never left behind.
    void reject() override;

private slots:
    void on_Accept_clicked();
    void on_AcceptP_clicked();
    void on_Cancel_clicked();
    void on_CancelP_clicked();

private:
    void showname();
    void finish(const std::string& result);

    Ui::namer* ui;
    QTimer* pottimer;
    QTimer* blinktimer;
};

}  // namespace kdx
