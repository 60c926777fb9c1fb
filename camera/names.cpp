#include "camera/names.h"

#include "camera/atomicfile.h"

namespace kdx {

namespace {
// Seven names of at most 15 letters fit many times over.
constexpr std::size_t kNamesFileLimit = 64 * 1024;
}  // namespace

std::string namesText(const std::array<std::string, 7>& names) {
    std::string text;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n > 0) text += '\n';
        // A line feed inside a name would move every later name up a memory.
        for (char c : names[n]) {
            if (c != '\n') text += c;
        }
    }
    return text;
}

bool writenames(const std::string& path, const std::array<std::string, 7>& names, std::string* error) {
    return writeFileAtomically(path, namesText(names), error);
}

void readnamesText(const std::string& text, std::array<std::string, 7>& names) {
    std::string::size_type pos = 0;
    bool afterLineFeed = false;
    for (std::size_t n = 0; n < names.size(); ++n) {
        // A final line feed ends its line and begins no new one, except after
        // the sixth name: the writer puts none after the seventh, so an empty
        // seventh name is all that follows the sixth line feed.
        const bool seventh = n == names.size() - 1 && afterLineFeed;
        if (pos >= text.size() && !seventh) break;
        const std::string::size_type lf = text.find('\n', pos);
        afterLineFeed = lf != std::string::npos;
        const std::string::size_type end = lf == std::string::npos ? text.size() : lf;
        std::string name = text.substr(pos, end - pos);
        // A file edited elsewhere may end its lines with CR LF.
        if (!name.empty() && name.back() == '\r') name.pop_back();
        names[n] = std::move(name);
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
}

void readnames(const std::string& path, std::array<std::string, 7>& names) {
    std::string text;
    if (!readFileCapped(path, kNamesFileLimit, text)) return;
    readnamesText(text, names);
}

}  // namespace kdx
