/*
 * Lookups over the kOutputFormats table: a row by its code, its 50 Hz mark, and whether a model
 * offers any format on a given page.
 */
#include "visca/formats.h"

#include "visca/models.h"

namespace kdx {

const OutputFormat* outputFormat(int code) {
    for (const OutputFormat& f : kOutputFormats)
        if (f.code == code) return &f;
    return nullptr;
}

bool fiftyHertz(int code) {
    const OutputFormat* f = outputFormat(code);
    return f != nullptr && f->fiftyHertz;
}

bool offersPage(int model, int page) {
    for (const OutputFormat& f : kOutputFormats)
        if (f.page == page && offersFormat(model, f.code)) return true;
    return false;
}

}  // namespace kdx
