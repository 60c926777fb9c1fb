/*
 * Registers Open Sans, then DejaVu Sans, as the fonts Qt tries when Droid Sans is missing.
 */
#include "ui/fonts.h"

#include <QFont>
#include <QStringList>

namespace kdx {

void installFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("Droid Sans"),
                               {QStringLiteral("Open Sans"), QStringLiteral("DejaVu Sans")});
}

}  // namespace kdx
