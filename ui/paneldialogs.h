// The real dialogs behind the Dialogs seam: the knob-driven name entry and
// the two file choosers, each modal and full screen on the panel.
#pragma once

#include <QWidget>

#include "control/dialogs.h"

namespace kdx {

class PanelDialogs : public Dialogs {
public:
    explicit PanelDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<std::string> nameDialog(int page) override;
    std::optional<std::string> chooseExportFolder(const std::string& start) override;
    std::optional<std::string> chooseImportFile(const std::string& start) override;

private:
    QWidget* parent_;
};

}  // namespace kdx
