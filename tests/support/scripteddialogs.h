// Dialogs that answer from a script instead of waiting for a finger: each
// call takes the next prepared answer and is logged, so a test states what
// the operator would do and checks which dialogs were opened, in order.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "control/dialogs.h"

namespace kdx::test {

class ScriptedDialogs : public Dialogs {
public:
    // What nameDialog does in place of the operator (set nameholder and
    // cancelflag, for instance); nothing when the script is empty.
    std::deque<std::function<void(int page)>> names;
    // Answers of the two file choosers; an empty script answers "cancelled".
    std::deque<std::optional<std::string>> exportFolders;
    std::deque<std::optional<std::string>> importFiles;
    // "name:0", "export:/media/pi", "import:/media/pi", one per call.
    QStringList calls;

    void nameDialog(int page) override {
        calls << QStringLiteral("name:%1").arg(page);
        if (names.empty()) return;
        auto answer = std::move(names.front());
        names.pop_front();
        if (answer) answer(page);
    }
    std::optional<std::string> chooseExportFolder(const std::string& start) override {
        calls << QStringLiteral("export:") + QString::fromStdString(start);
        return next(exportFolders);
    }
    std::optional<std::string> chooseImportFile(const std::string& start) override {
        calls << QStringLiteral("import:") + QString::fromStdString(start);
        return next(importFiles);
    }

private:
    static std::optional<std::string> next(std::deque<std::optional<std::string>>& script) {
        if (script.empty()) return std::nullopt;
        std::optional<std::string> answer = std::move(script.front());
        script.pop_front();
        return answer;
    }
};

}  // namespace kdx::test
