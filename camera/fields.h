// One row per field of the settings record: what a new record holds, what the
// factory reset gives it, which line of the settings file stores it, and the
// values the panel can ever give it. Construction checks, the factory reset,
// the settings copy and the file reader and writer all walk this table, so a
// field added to `Camera` is added here once.
#pragma once

#include <cstddef>

#include "camera/camera.h"

namespace kdx {

enum class FieldType { Int, Bool, Char };

// What the factory reset does to a field.
enum class Factory {
    Kept,      // not changed by any reset
    Constant,  // `factory` below, by both the single and the all-slot reset
    Identity,  // derived from the slot number, by the all-slot reset only
};

// What the reader does with a stored value outside [lower, upper].
enum class OutOfRange {
    Keep,    // the field keeps the value it had
    Zero,    // a page: the field becomes 0 (the colour page)
    FromId,  // the address: 0x80 + the record's id
};

struct Field {
    const char* name;
    FieldType type;
    // Exactly one member pointer is set, the one of `type`.
    int Camera::*intMember;
    bool Camera::*boolMember;
    char Camera::*charMember;
    int construction;
    Factory factory;
    int factoryValue;            // meaningful for Factory::Constant only
    int line;                    // line of the settings file, 1 to 56; 0 = not stored
    bool skippedBySettingsRead;  // a settings-only read passes its line over
    // Widest range over every model and both resets. A char field holds a
    // space or a character code from lower to upper.
    int lower;
    int upper;
    OutOfRange outOfRange;

    int get(const Camera& cam) const;
    void set(Camera& cam, int value) const;
    // Whether the panel could have given the field this value.
    bool holds(int value) const;
};

constexpr int kFileLines = 56;

// Every field of `Camera` but the four favourite references, which follow
// fav1..fav4 and are rebuilt by the screen refresh.
const Field* fieldTable();
std::size_t fieldCount();

// Row of a field by name; nullptr when there is none.
const Field* findField(const char* name);

// Row stored on a file line (1 to 56); nullptr for any other line.
const Field* fieldOnLine(int line);

}  // namespace kdx
