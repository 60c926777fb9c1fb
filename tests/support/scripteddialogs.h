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
    // What nameDialog answers in place of the operator, given the page
    // (accept() and cancelled() in memoryfiles.h); an empty script answers
    // "cancelled".
    std::deque<std::function<std::optional<std::string>(int page)>> names;
    // Answers of the two file choosers; an empty script answers "cancelled".
    std::deque<std::optional<std::string>> exportFolders;
    std::deque<std::optional<std::string>> importFiles;
    // "name:0", "export:/media/pi", "import:/media/pi", one per call.
    QStringList calls;

    std::optional<std::string> nameDialog(int page) override {
        calls << QStringLiteral("name:%1").arg(page);
        if (names.empty()) return std::nullopt;
        auto answer = std::move(names.front());
        names.pop_front();
        return answer ? answer(page) : std::nullopt;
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
