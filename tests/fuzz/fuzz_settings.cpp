// libFuzzer target for the settings file reader: any bytes, in every read
// mode, must leave a record whose every field holds a value the panel could
// have given it, and that record must survive its own write and read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera/camera.h"
#include "camera/factoryreset.h"
#include "camera/fields.h"
#include "camera/settingsfile.h"

using namespace kdx;

namespace {

[[noreturn]] void fail(const char* what, const char* field, int value) {
    std::fprintf(stderr, "fuzz_settings: %s (%s = %d)\n", what, field, value);
    std::abort();
}

void checkRanges(const Camera& cam, const char* when) {
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (!f.holds(f.get(cam))) fail(when, f.name, f.get(cam));
    }
}

void checkSame(const Camera& a, const Camera& b, const char* what) {
    for (std::size_t i = 0; i < fieldCount(); ++i) {
        const Field& f = fieldTable()[i];
        if (f.get(a) != f.get(b)) fail(what, f.name, f.get(a));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kSettingsFileLimit) size = kSettingsFileLimit;  // what readfile reads at most
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The slot comes from the input so that every identity is tried.
    const int slot = size > 0 ? 1 + data[0] % 7 : 1;

    for (int mode = -1; mode <= 2; ++mode) {
        Camera before;
        factoryresetSlot(before, slot);
        Camera cam = before;
        readSettingsText(cam, text, mode);
        checkRanges(cam, "value out of range after a read");

        if (mode == kReadFull) {
            if (cam.editlabelnum != cam.labelnum) fail("edit copy differs", "editlabelnum", cam.editlabelnum);
            if (cam.labelnum < 0 && cam.labelchar != labelLetter(cam.labelnum))
                fail("letter does not follow the label", "labelchar", cam.labelchar);
        } else {
            for (std::size_t i = 0; i < fieldCount(); ++i) {
                const Field& f = fieldTable()[i];
                const bool mayChange = mode == kReadSettingsOnly && f.line != 0 && !f.skippedBySettingsRead;
                if (!mayChange && f.get(cam) != f.get(before)) fail("field changed that may not", f.name, f.get(cam));
            }
        }

        // What was read is written back and read again unchanged.
        Camera again = cam;
        readSettingsText(again, settingsText(cam), kReadFull);
        if (mode == kReadFull) checkSame(again, cam, "write and read back differ");
        checkRanges(again, "value out of range after a round trip");
    }
    return 0;
}
