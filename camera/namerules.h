// Name entry with the two knobs: the state the name dialog shares with its
// callers, and the letter, cursor and display rules, kept free of widgets so
// they are tested without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kdx {

constexpr int kNameLength = 15;  // positions 0 to 14

// The dialog's two pages: the file name of an export, a user memory's name.
struct NamePage {
    enum Index : int { File = 0, Profile = 1 };
};

// Shared with the callers of the name dialog; user-interface thread only.
extern std::array<char, kNameLength> docname;  // the name being built; 0 = empty position
extern int arrayslot;                          // cursor, 0 to 14
extern int p1;                                 // left knob counter last taken over
extern int p2;                                 // right knob counter last taken over
extern bool blink2;                            // phase of the cursor blink
extern bool flashing;                          // the cursor block is shown
extern std::string nameholder;                 // result text for the caller
extern bool cancelflag;                        // the operator cancelled; the caller clears it

void savename(std::string name);
void cancel(bool flag);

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

// The knob rules applied to the shared state.
void turnLetter(int d);
void turnCursor(int d);

// Every closing button leaves an empty name with the cursor at 0, so the next
// dialog starts afresh.
void clearName();

}  // namespace kdx
