// Name entry with the two knobs: the letter, cursor and display rules, kept
// free of widgets so they are tested without a screen. The name dialog
// (ui/namer) owns one NameEntry per run.
#pragma once

#include <array>
#include <string>

namespace kdx {

constexpr int kNameLength = 15;  // positions 0 to 14

// The dialog's two pages: the file name of an export, a user memory's name.
struct NamePage {
    enum Index : int { File = 0, Profile = 1 };
};

// Left knob: the letter at a position after d detents. An empty position
// counts as 0, so the first turn always gives "a"; the letters stop at "a"
// and "z".
char letterStep(char current, int d);

// Right knob: the cursor after d detents. A move to the right stops before
// an empty position, except that a move beyond 13 lands on 14; a move to the
// left always goes (at least to 0), or a cursor flung to 14 past empty
// positions could never come back.
int cursorStep(const std::array<char, kNameLength>& name, int slot, int d);

// The name: the characters up to the first empty position.
std::string nameText(const std::array<char, kNameLength>& name);

// What the dialog shows (UTF-8): the name, and while the cursor flashes a
// full block at the cursor, the name padded with spaces up to it when the
// cursor stands beyond the end.
std::string nameDisplay(const std::array<char, kNameLength>& name, int slot, bool flash);

// Results of the two Accept buttons.
std::string fileNameResult(const std::string& text);     // "/" + text + ".kdx"
std::string profileNameResult(const std::string& text);  // the text itself

// The name being built and its cursor, with the knob rules applied to them.
struct NameEntry {
    std::array<char, kNameLength> letters{};  // 0 = empty position
    int cursor = 0;                           // 0 to 14

    void turnLetter(int d);
    void turnCursor(int d);
    std::string text() const { return nameText(letters); }
    std::string display(bool flash) const { return nameDisplay(letters, cursor, flash); }
    // An empty name with the cursor at 0.
    void clear();
};

}  // namespace kdx
