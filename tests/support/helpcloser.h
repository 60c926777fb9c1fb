// Closes every help dialog the window opens (a modal run would otherwise wait
// for a finger) and notes which topic each one showed.
#pragma once

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <functional>
#include <vector>

#include "ui/info.h"
#include "ui_info.h"

namespace kdx::test {

class DialogCloser {
public:
    DialogCloser() {
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { closeModal(); });
        poll_.start();
    }
    std::vector<int> topics;
    std::function<void()> whileOpen;  // runs while a dialog is on screen

private:
    void closeModal() {
        auto* info = qobject_cast<Info*>(QApplication::activeModalWidget());
        if (info == nullptr) return;
        topics.push_back(info->form()->stackedWidget->currentIndex());
        if (whileOpen) whileOpen();
        info->form()->Button->click();
    }
    QTimer poll_;
};

}  // namespace kdx::test
