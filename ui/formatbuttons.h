// The output format page's buttons, looked up once by the object names of
// the format table (visca/formats.h), so a refresh does not search the form.
#pragma once

#include <QPushButton>
#include <array>

#include "visca/formats.h"

namespace kdx {

struct FormatButtons {
    // By row of kOutputFormats and kResolutions; nullptr for a name the form lacks.
    std::array<QPushButton*, kOutputFormats.size()> format{};
    std::array<QPushButton*, kResolutions.size()> resolution{};

    void find(const QObject& form);
};

}  // namespace kdx
