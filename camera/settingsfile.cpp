#include "camera/settingsfile.h"

#include <climits>

#include "camera/address.h"
#include "camera/atomicfile.h"
#include "camera/fields.h"

namespace kdx {

namespace {

// Walks the text the way the file is defined: numbers skip white space
// (blank lines, blanks, carriage returns) and stop after their last digit;
// line values (the label letters, and the lines a settings-only read passes
// over) first finish the line the previous value stood on, then take one
// whole line.
class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}

    enum class Number { Ok, End, NotANumber, TooLarge };

    Number number(int& value) {
        while (pos_ < text_.size() && isBlank(text_[pos_])) ++pos_;
        if (pos_ == text_.size()) return Number::End;
        midLine_ = true;
        bool negative = false;
        if (text_[pos_] == '-' || text_[pos_] == '+') {
            negative = text_[pos_] == '-';
            ++pos_;
        }
        if (pos_ == text_.size() || !isDigit(text_[pos_])) return Number::NotANumber;
        long long magnitude = 0;
        bool tooLarge = false;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            if (!tooLarge) {
                magnitude = magnitude * 10 + (text_[pos_] - '0');
                if (magnitude > static_cast<long long>(INT_MAX) + 1) tooLarge = true;
            }
            ++pos_;
        }
        const long long signedValue = negative ? -magnitude : magnitude;
        if (tooLarge || signedValue > INT_MAX || signedValue < INT_MIN) return Number::TooLarge;
        value = static_cast<int>(signedValue);
        return Number::Ok;
    }

    // One whole line without its line feed (nor a carriage return before
    // it); false when the text has no further line.
    bool line(std::string& content) {
        if (midLine_) {
            skipPastLineFeed();
            midLine_ = false;
        }
        if (pos_ == text_.size()) return false;
        const std::string::size_type start = pos_;
        skipPastLineFeed();
        std::string::size_type end = pos_;
        if (end > start && text_[end - 1] == '\n') --end;
        if (end > start && text_[end - 1] == '\r') --end;
        content.assign(text_, start, end - start);
        return true;
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipPastLineFeed() {
        const std::string::size_type lf = text_.find('\n', pos_);
        pos_ = lf == std::string::npos ? text_.size() : lf + 1;
    }

    const std::string& text_;
    std::string::size_type pos_ = 0;
    bool midLine_ = false;
};

// A value the panel could never have given the field keeps the old one (so
// no byte from 0x80 up lands inside a packet), except where a safe value is
// known: a page becomes the colour page, an address follows the id.
void store(const Field& f, Camera& cam, int value) {
    if (f.holds(value)) {
        f.set(cam, value);
        return;
    }
    switch (f.outOfRange) {
    case OutOfRange::Keep: break;
    case OutOfRange::Zero: f.set(cam, 0); break;
    case OutOfRange::FromId:
        if (cam.id >= 1 && cam.id <= 7) f.set(cam, addressByte(cam.id));
        break;
    }
}

// Returns false when reading has to stop (end of text or a damaged line).
bool readLine(const Field& f, Camera& cam, Cursor& cursor, int mode) {
    if (mode == kReadSettingsOnly && f.skippedBySettingsRead) {
        std::string passed;
        return cursor.line(passed);
    }
    if (f.type == FieldType::Char) {
        std::string content;
        if (!cursor.line(content)) return false;
        // Editors strip a trailing blank, so an empty line is a blank label.
        store(f, cam, content.empty() ? ' ' : static_cast<unsigned char>(content[0]));
        return true;
    }
    int value = 0;
    const Cursor::Number got = cursor.number(value);
    if (got == Cursor::Number::End) return false;
    if (f.type == FieldType::Bool) {
        if (got == Cursor::Number::Ok && (value == 0 || value == 1)) {
            f.set(cam, value);
            return true;
        }
        // Another number reads as true, anything else as false; both stop.
        f.set(cam, got == Cursor::Number::NotANumber ? 0 : 1);
        return false;
    }
    if (got != Cursor::Number::Ok) {
        store(f, cam, 0);
        return false;
    }
    store(f, cam, value);
    return true;
}

// After a full read (or a failed one) the edit copy follows the label, and a
// letter label's letters follow its number, whatever the file held.
void finishFullRead(Camera& cam) {
    if (cam.labelnum < 0) cam.labelchar = labelLetter(cam.labelnum);
    cam.editlabelnum = cam.labelnum;
    if (cam.editlabelnum < 0) cam.editlabelchar = cam.labelchar;
}

}  // namespace

std::string settingsText(const Camera& cam) {
    std::string text;
    text.reserve(256);
    for (int line = 1; line <= kFileLines; ++line) {
        const Field& f = *fieldOnLine(line);
        const int value = f.get(cam);
        switch (f.type) {
        case FieldType::Int: text += std::to_string(value); break;
        case FieldType::Bool: text += value != 0 ? '1' : '0'; break;
        case FieldType::Char:
            // Anything but a label letter (a line feed above all) would shift
            // every later line; a blank is the label the panel can show.
            text += f.holds(value) ? static_cast<char>(value) : ' ';
            break;
        }
        text += '\n';
    }
    return text;
}

void readSettingsText(Camera& cam, const std::string& text, int mode) {
    if (mode != kReadFull && mode != kReadSettingsOnly) return;
    Cursor cursor(text);
    for (int line = 1; line <= kFileLines; ++line) {
        if (!readLine(*fieldOnLine(line), cam, cursor, mode)) break;
    }
    if (mode == kReadFull) finishFullRead(cam);
}

bool Camera::writefile(const std::string& path, std::string* error) const {
    return writeFileAtomically(path, settingsText(*this), error);
}

bool Camera::readfile(const std::string& path, int mode, std::string* error) {
    std::string text;
    const bool opened = readFileCapped(path, kSettingsFileLimit, text, error);
    // No file reads as an empty one: nothing changes but the edit copy.
    if (!opened) text.clear();
    readSettingsText(*this, text, mode);
    return opened;
}

}  // namespace kdx
