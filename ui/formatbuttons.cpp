/*
 * Fills both arrays row by row with the QPushButton found anywhere under the form by each table
 * row's object name; a name not found leaves nullptr.
 */
#include "ui/formatbuttons.h"

namespace kdx {

void FormatButtons::find(const QObject& form) {
    for (std::size_t i = 0; i < kOutputFormats.size(); ++i)
        format[i] = form.findChild<QPushButton*>(QLatin1String(kOutputFormats[i].button));
    for (std::size_t i = 0; i < kResolutions.size(); ++i)
        resolution[i] = form.findChild<QPushButton*>(QLatin1String(kResolutions[i].button));
}

}  // namespace kdx
