// The full-screen help dialog: one page of text per help topic; a tap
// anywhere closes it.
#pragma once

#include <QDialog>

QT_BEGIN_NAMESPACE
namespace Ui {
class Info;
}
QT_END_NAMESPACE

namespace kdx {

// The help texts, as the pages of the dialog's stack.
struct HelpTopic {
    enum Index : int { CameraButtons = 0, OnScreenMenu = 1, CameraId = 2, Favourites = 3, Introduction = 4 };
};

class Info : public QDialog {
    Q_OBJECT

public:
    explicit Info(QWidget* parent = nullptr);
    ~Info() override;
    void settext(int n);  // n: a HelpTopic
    Ui::Info* form() const { return ui; }

private slots:
    void on_Button_clicked();

private:
    Ui::Info* ui;
};

}  // namespace kdx
