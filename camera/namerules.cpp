/*
 * Applies the name dialog's knob rules to a fixed 15-position array in which a zero byte ends the
 * name. The free functions do the arithmetic and the display, and NameEntry applies them to its
 * own letters and cursor.
 */
#include "camera/namerules.h"

#include <algorithm>

namespace kdx {

namespace {

constexpr char kFirst = 'a';
constexpr char kLast = 'z';
constexpr int kLastSlot = kNameLength - 1;
const char* const kBlock = "\u2588";  // full block, the cursor

bool validSlot(int slot) { return slot >= 0 && slot <= kLastSlot; }

}  // namespace

char letterStep(char current, int d) {
    // Wide arithmetic: a turn near the int limits must not overflow.
    const long long s = static_cast<long long>(static_cast<unsigned char>(current)) + d;
    // An empty position is 0, so 0 plus 1 gives 'a'; 'y' plus 5 is stopped at 'z'.
    if (s >= kLast) return kLast;
    if (s <= kFirst) return kFirst;
    return static_cast<char>(s);
}

int cursorStep(const std::array<char, kNameLength>& name, int slot, int d) {
    const long long k = static_cast<long long>(slot) + d;
    if (k <= 0) return 0;
    // A target of 14 or more lands on 14 without checking position 13.
    if (k > kLastSlot - 1) return kLastSlot;
    if (d < 0) return static_cast<int>(k);
    // Moving right to position k needs position k-1 filled. With "ab", cursor 1 plus 1 gives 2,
    // but cursor 2 plus 1 stays at 2 because position 2 is empty.
    return name[static_cast<std::size_t>(k - 1)] != 0 ? static_cast<int>(k) : slot;
}

std::string nameText(const std::array<char, kNameLength>& name) {
    const auto end = std::find(name.begin(), name.end(), '\0');
    return std::string(name.begin(), end);
}

std::string nameDisplay(const std::array<char, kNameLength>& name, int slot, bool flash) {
    std::string text = nameText(name);
    if (!flash || !validSlot(slot)) return text;
    const auto at = static_cast<std::size_t>(slot);
    // The block replaces the character under the cursor. With "ab" and cursor 4, the next line
    // gives "ab", two spaces, then the block.
    if (at < text.size()) return text.substr(0, at) + kBlock + text.substr(at + 1);
    return text + std::string(at - text.size(), ' ') + kBlock;
}

std::string fileNameResult(const std::string& text) { return "/" + text + ".kdx"; }

std::string profileNameResult(const std::string& text) { return text; }

void NameEntry::turnLetter(int d) {
    if (!validSlot(cursor)) return;
    char& c = letters[static_cast<std::size_t>(cursor)];
    c = letterStep(c, d);
}

void NameEntry::turnCursor(int d) {
    // A cursor outside 0..14 (never set by these rules) is brought back in first.
    cursor = cursorStep(letters, std::clamp(cursor, 0, kLastSlot), d);
}

void NameEntry::clear() {
    letters.fill('\0');
    cursor = 0;
}

}  // namespace kdx
