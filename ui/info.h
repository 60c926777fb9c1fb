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

class Info : public QDialog {
    Q_OBJECT

public:
    explicit Info(QWidget* parent = nullptr);
    ~Info() override;
    void settext(int n);
    Ui::Info* form() const { return ui; }

private slots:
    void on_Button_clicked();

private:
    Ui::Info* ui;
};

}  // namespace kdx
