// Helpers of the memory, copy and USB tests: file contents, the lines a
// settings-only read takes, changed settings, and name dialog answers.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "camera/camera.h"
#include "camera/fields.h"
#include "camera/namerules.h"
#include "camera/settingsfile.h"

namespace kdx::test {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

inline QByteArray contents(const std::string& path) {
    QFile f(qs(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines a settings-only read takes: everything but identity, label and page.
inline QStringList settingsLines(const Camera& cam) {
    const QStringList all = qs(settingsText(cam)).split(QLatin1Char('\n'));
    QStringList out;
    for (int line = 1; line <= 56; ++line)
        if (!fieldOnLine(line)->skippedBySettingsRead) out << all.at(line - 1);
    return out;
}

// A record whose settings differ from construction values in many places.
inline void changeSettings(Camera& c, int seed) {
    c.redgain = 100 + seed;
    c.bluegain = 90 + seed;
    c.gamma = seed % 10;
    c.brightness = (3 + seed) % 25;
    c.shutter = 10 + seed;
    c.saturation = seed % 16;
    c.zoompos = 1000 * seed;
}

// What the name dialog's Accept buttons hand back for `letters`, and what
// its Cancel buttons hand back.
using NameAnswer = std::function<std::optional<std::string>(int page)>;
inline NameAnswer accept(const std::string& letters) {
    return [letters](int page) -> std::optional<std::string> {
        return page == NamePage::File ? "/" + letters + ".kdx" : letters;
    };
}
inline NameAnswer cancelled() {
    return [](int) -> std::optional<std::string> { return std::nullopt; };
}

}  // namespace kdx::test
