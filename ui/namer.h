// The full-screen name entry dialog: the left knob picks the letter under the
// cursor, the right knob moves the cursor. After exec() the caller takes the
// name from name(): nothing when the operator cancelled.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "camera/namerules.h"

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
    // What an Accept button handed back ("/name.kdx" on the file page, the
    // name on the profile page); nothing before that and after a cancel.
    const std::optional<std::string>& name() const { return result_; }
    // The name being built and its cursor.
    NameEntry& entry() { return entry_; }
    bool flashing() const { return flashing_; }  // the cursor block is shown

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
    // Every closing button leaves an empty name with the cursor at 0.
    void finish(std::optional<std::string> result);

    Ui::namer* ui;
    QTimer* pottimer;
    QTimer* blinktimer;
    NameEntry entry_;
    std::optional<std::string> result_;
    int p1_ = 0;             // left knob counter last taken over
    int p2_ = 0;             // right knob counter last taken over
    bool blink2_ = false;    // phase of the cursor blink
    bool flashing_ = false;  // the cursor block is shown
};

}  // namespace kdx
