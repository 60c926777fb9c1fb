// The modal dialogs the set-up and file work needs: the knob-driven name
// entry and the two file choosers. The window implements them with real
// dialogs; tests script the answers.
#pragma once

#include <optional>
#include <string>

namespace kdx {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Runs the name dialog modally on its page 0 (file name, answered as
    // "/name.kdx") or 1 (profile name, answered as the name); nullopt when
    // cancelled.
    virtual std::optional<std::string> nameDialog(int page) = 0;
    // The "Save" folder chooser starting at `start`; nullopt when cancelled.
    virtual std::optional<std::string> chooseExportFolder(const std::string& start) = 0;
    // The "Open" file chooser starting at `start`; nullopt when cancelled.
    virtual std::optional<std::string> chooseImportFile(const std::string& start) = 0;
};

}  // namespace kdx
