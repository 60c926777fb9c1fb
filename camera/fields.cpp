/*
 * Builds the table that lists every Camera field except the favourite references, one row per
 * field, and answers lookups into it. Three helpers make rows so that each type fills only its own
 * member pointer and uses fixed conventions. A compile-time check makes sure each of the 56 file
 * lines is stored by exactly one row. get and set turn every field into a plain int and back, so
 * the reset, the copy and the file code can handle ints, flags and letters in one loop. Rows can
 * be looked up by name or by file line.
 */
#include "camera/fields.h"

#include <climits>
#include <cstring>

namespace kdx {

namespace {

// Short names keep each table row on one line: Kept, Set and Slot say what the reset does, and
// Skip and Read say whether a settings-only read passes the line over.
constexpr Factory kKept = Factory::Kept;
constexpr Factory kSet = Factory::Constant;
constexpr Factory kSlot = Factory::Identity;
constexpr bool kSkip = true;
constexpr bool kRead = false;

// clang-format off
constexpr Field intRow(const char* name, int Camera::*member, int construction, Factory factory,
                       int factoryValue, int line, bool skip, int lower, int upper,
                       OutOfRange outOfRange = OutOfRange::Keep) {
    // Only the int member pointer is set and the other two stay null, as Field requires. The
    // factory value is given apart from the construction value: brightness is built as 0 but a
    // reset gives it 24.
    return Field{name,    FieldType::Int, member, nullptr, nullptr, construction, factory,
                 factoryValue, line, skip, lower, upper, outOfRange};
}

// A flag's construction value, as 0 or 1, is also its factory value, so a Constant reset puts the
// flag back to its new-record state. The range is 0 to 1, and a settings-only read never skips the
// line.
constexpr Field boolRow(const char* name, bool Camera::*member, bool construction, Factory factory,
                        int line) {
    return Field{name, FieldType::Bool, nullptr, member, nullptr, construction ? 1 : 0, factory,
                 construction ? 1 : 0, line, kRead, 0, 1, OutOfRange::Keep};
}

// Label letters are Identity fields, skipped by a settings-only read. holds accepts a space beside
// the 'A' to 'Z' range.
constexpr Field charRow(const char* name, char Camera::*member, int line) {
    // Label letters: a space (blank label) or "A" to "Z".
    return Field{name, FieldType::Char, nullptr, nullptr, member, ' ', kSlot, ' ', line, kSkip,
                 'A', 'Z', OutOfRange::Keep};
}
// clang-format on

// Ranges: the widest any model row (visca/models.cpp), any knob operation
// (visca/commands.cpp) or a reset can give. The lens steps reach a 25th of the
// widest lens range (Generic, 65535); the drive speeds 0 to 24; the drive
// states pan/tiltmove grow with every detent and have no bound.
// clang-format off
constexpr Field kFields[] = {
    intRow("id",              &Camera::id,              0,    kSlot, 0,    1,  kSkip, 1, 7),
    intRow("labelnum",        &Camera::labelnum,        0,    kSlot, 0,    2,  kSkip, -27, 999),
    charRow("labelchar",      &Camera::labelchar,                          38),
    intRow("address",         &Camera::address,         0,    kSlot, 0,    3,  kSkip, 0x81, 0x87, OutOfRange::FromId),
    intRow("page",            &Camera::page,            0,    kSet,  0,    4,  kSkip, 0, 28, OutOfRange::Zero),
    intRow("prevpage",        &Camera::prevpage,        0,    kSet,  0,    5,  kSkip, 0, 28, OutOfRange::Zero),
    intRow("editlabelnum",    &Camera::editlabelnum,    0,    kSlot, 0,    6,  kSkip, -27, 999),
    charRow("editlabelchar",  &Camera::editlabelchar,                      39),
    intRow("editid",          &Camera::editid,          0,    kSlot, 0,    0,  kRead, 0, 7),
    intRow("slot",            &Camera::slot,            0,    kSlot, 0,    7,  kSkip, 1, 7),
    intRow("model",           &Camera::model,           1,    kSet,  1,    29, kRead, 0, 5),
    intRow("outputformat",    &Camera::outputformat,    1,    kSet,  1,    23, kRead, 1, 30),
    boolRow("spareflag",      &Camera::spareflag,       true, kSet,        24),
    intRow("profile",         &Camera::profile,         1,    kSet,  1,    0,  kRead, 1, 7),
    intRow("wbmode",          &Camera::wbmode,          1,    kSet,  1,    8,  kRead, 1, 7),
    intRow("redgain",         &Camera::redgain,         130,  kSet,  130,  9,  kRead, 0, 255),
    intRow("bluegain",        &Camera::bluegain,        150,  kSet,  150,  10, kRead, 0, 255),
    intRow("saturation",      &Camera::saturation,      7,    kSet,  7,    13, kRead, 0, 16),
    intRow("hue",             &Camera::hue,             7,    kSet,  7,    44, kRead, 0, 14),
    intRow("sharpness",       &Camera::sharpness,       0,    kSet,  0,    15, kRead, 0, 100),
    intRow("noisereduction",  &Camera::noisereduction,  0,    kSet,  0,    47, kRead, 0, 3),
    boolRow("exposuremode",   &Camera::exposuremode,    false, kSet,       22),
    intRow("shutter",         &Camera::shutter,         6,    kSet,  6,    16, kRead, 0, 100),
    intRow("iris",            &Camera::iris,            9,    kSet,  9,    17, kRead, 0, 100),
    intRow("brightness",      &Camera::brightness,      0,    kSet,  24,   18, kRead, 0, 24),
    intRow("gain",            &Camera::gain,            4,    kSet,  4,    19, kRead, 0, 100),
    intRow("pedestal",        &Camera::pedestal,        0,    kKept, 0,    56, kRead, 0, 32),
    intRow("gamma",           &Camera::gamma,           0,    kSet,  0,    14, kRead, 0, 10),
    boolRow("backlight",      &Camera::backlight,       false, kKept,      0),
    intRow("zoompos",         &Camera::zoompos,         0,    kSet,  0,    27, kRead, 0, 65535),
    intRow("focuspos",        &Camera::focuspos,        8000, kSet,  8000, 28, kRead, 0, 65535),
    intRow("dzoom",           &Camera::dzoom,           1,    kKept, 0,    0,  kRead, 1, 12),
    boolRow("dzoomrev",       &Camera::dzoomrev,        false, kKept,      0),
    boolRow("autofocus",      &Camera::autofocus,       false, kKept,      0),
    intRow("panmove",         &Camera::panmove,         0,    kSet,  0,    40, kRead, INT_MIN, INT_MAX),
    intRow("tiltmove",        &Camera::tiltmove,        0,    kSet,  0,    41, kRead, INT_MIN, INT_MAX),
    boolRow("lenslefttilt",   &Camera::lenslefttilt,    false, kSet,       42),
    boolRow("lensrightpan",   &Camera::lensrightpan,    false, kSet,       43),
    boolRow("panrev",         &Camera::panrev,          false, kSet,       55),
    boolRow("tiltrev",        &Camera::tiltrev,         false, kSet,       54),
    boolRow("zoomrev",        &Camera::zoomrev,         false, kSet,       53),
    boolRow("focusrev",       &Camera::focusrev,        false, kSet,       52),
    intRow("zoomstep",        &Camera::zoomstep,        327,  kSet,  327,  49, kRead, 0, 2621),
    intRow("focusstep",       &Camera::focusstep,       550,  kSet,  550,  48, kRead, 0, 2621),
    intRow("panspeed",        &Camera::panspeed,        12,   kSet,  12,   50, kRead, 0, 24),
    intRow("tiltspeed",       &Camera::tiltspeed,       12,   kSet,  12,   51, kRead, 0, 24),
    boolRow("infrared",       &Camera::infrared,        false, kSet,       25),
    boolRow("autoicr",        &Camera::autoicr,         false, kSet,       26),
    boolRow("vflip",          &Camera::vflip,           false, kSet,       11),
    boolRow("hflip",          &Camera::hflip,           false, kSet,       12),
    boolRow("steplefttilt",   &Camera::steplefttilt,    false, kKept,      0),
    boolRow("steprightpan",   &Camera::steprightpan,    false, kKept,      0),
    intRow("fav1",            &Camera::fav1,            8,    kSet,  8,    30, kRead, 1, 17),
    intRow("fav2",            &Camera::fav2,            9,    kSet,  9,    31, kRead, 1, 17),
    intRow("fav3",            &Camera::fav3,            1,    kSet,  1,    32, kRead, 1, 17),
    intRow("fav4",            &Camera::fav4,            2,    kSet,  2,    33, kRead, 1, 17),
    intRow("favslot",         &Camera::favslot,         1,    kSet,  1,    0,  kRead, 1, 4),
    boolRow("leftfav3",       &Camera::leftfav3,        false, kSet,       34),
    boolRow("rightfav4",      &Camera::rightfav4,       false, kSet,       35),
    boolRow("detailleftgamma", &Camera::detailleftgamma, false, kSet,      36),
    boolRow("detailrightalt", &Camera::detailrightalt,  false, kSet,       37),
    boolRow("wbleftsat",      &Camera::wbleftsat,       false, kSet,       45),
    boolRow("wbrighthue",     &Camera::wbrighthue,      false, kSet,       46),
    boolRow("expoleftgamma",  &Camera::expoleftgamma,   false, kSet,       20),
    boolRow("exporightalt",   &Camera::exporightalt,    false, kSet,       21),
};
// clang-format on

constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

// Each of the 56 lines is stored by exactly one row; checked when the table
// is built so that a row added with a taken or missing line fails to compile.
constexpr bool linesComplete() {
    for (int line = 1; line <= kFileLines; ++line) {
        int rows = 0;
        for (const Field& f : kFields) rows += f.line == line ? 1 : 0;
        if (rows != 1) return false;
    }
    for (const Field& f : kFields) {
        if (f.line < 0 || f.line > kFileLines) return false;
    }
    return true;
}
// linesComplete is constexpr, so the table is checked during compilation and a bad row stops the
// build.
static_assert(linesComplete(), "every settings file line needs exactly one field");

}  // namespace

int Field::get(const Camera& cam) const {
    switch (type) {
    case FieldType::Int: return cam.*intMember;
    // Flags come out as exactly 0 or 1, which is the range their rows declare.
    case FieldType::Bool: return (cam.*boolMember) ? 1 : 0;
    // Going through unsigned char keeps a byte above 127 from turning negative, so 'A' reads as 65
    // and byte 0xC8 reads as 200.
    case FieldType::Char: return static_cast<unsigned char>(cam.*charMember);
    }
    // Reached only when type holds none of the three listed values; the result is then 0.
    return 0;
}

// Nothing is range-checked here. Callers test holds first, as copySettings does, or they pass a
// value they know is valid.
void Field::set(Camera& cam, int value) const {
    switch (type) {
    case FieldType::Int: cam.*intMember = value; break;
    // Any non-zero value is stored as true, so a stored 2 reads back as 1.
    case FieldType::Bool: cam.*boolMember = value != 0; break;
    case FieldType::Char: cam.*charMember = static_cast<char>(value); break;
    }
}

bool Field::holds(int value) const {
    // A blank label letter, a space, lies outside 'A' to 'Z', so it is let through separately.
    if (type == FieldType::Char && value == ' ') return true;
    // Bounds are inclusive: a row of 0 to 24 takes 24 and refuses 25. The rows for panmove and
    // tiltmove span INT_MIN to INT_MAX, so every value holds for them.
    return value >= lower && value <= upper;
}

const Field* fieldTable() { return kFields; }

std::size_t fieldCount() { return kFieldCount; }

// Linear scan with strcmp that returns the first row whose name matches; name must point to a
// terminated string.
const Field* findField(const char* name) {
    for (const Field& f : kFields) {
        if (std::strcmp(f.name, name) == 0) return &f;
    }
    return nullptr;
}

const Field* fieldOnLine(int line) {
    // Every read and write walks the 56 lines; look each up once.
    struct ByLine {
        // Zero-initialised, so a line that no row stores yields nullptr.
        const Field* rows[kFileLines + 1] = {};
        ByLine() {
            for (const Field& f : kFields) {
                if (f.line > 0) rows[f.line] = &f;
            }
        }
    };
    // A function-local static is built once, on the first call, and then reused by every later
    // call.
    static const ByLine byLine;
    if (line < 1 || line > kFileLines) return nullptr;
    return byLine.rows[line];
}

}  // namespace kdx
