// libFuzzer target for the names file reader: any bytes give at most seven
// names of single lines, the names past the file's last line stay, and seven
// names written out come back the same.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "camera/names.h"

using namespace kdx;

namespace {

[[noreturn]] void fail(const char* what, std::size_t n) {
    std::fprintf(stderr, "fuzz_names: %s (memory %zu)\n", what, n + 1);
    std::abort();
}

std::string joined(const std::array<std::string, 7>& names) {
    std::string text;
    for (std::size_t n = 0; n < names.size(); ++n) text += (n > 0 ? "\n" : "") + names[n];
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::array<std::string, 7> start{"Profile1", "Profile2", "Profile3", "Profile4",
                                           "Profile5", "Profile6", "Profile7"};
    std::array<std::string, 7> names = start;
    readnamesText(text, names);

    // Lines end at a line feed; whatever follows the sixth one is the
    // seventh line, even nothing (an empty seventh name as written).
    std::size_t lines = 0;
    bool afterLineFeed = false;
    for (std::size_t pos = 0; (pos < text.size() || (lines == 6 && afterLineFeed)) && lines < 7; ++lines) {
        const std::size_t lf = text.find('\n', pos);
        afterLineFeed = lf != std::string::npos;
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (names[n].find('\n') != std::string::npos) fail("a name holds a line feed", n);
        if (n >= lines && names[n] != start[n]) fail("a name past the last line changed", n);
        if (n < lines && names[n].size() > text.size()) fail("a name longer than the file", n);
    }

    // Seven names without a line feed or a final carriage return come back
    // exactly as they were written, empty ones too, over other names.
    std::array<std::string, 7> back = start;
    readnamesText(joined(names), back);
    for (std::size_t n = 0; n < names.size(); ++n) {
        const bool endsInCr = !names[n].empty() && names[n].back() == '\r';
        if (!endsInCr && back[n] != names[n]) fail("written and read back differ", n);
    }
    return 0;
}
