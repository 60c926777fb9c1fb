// The prepared VISCA packets. Each is a fixed-length template patched in place
// before it is sent: byte 0 is the camera's address, the last byte 0xFF.
// Bytes an operation does not overwrite keep their last value.
//
// Each template also says where and how it carries its value (its layout):
// the operations write values only through it and the decoder reads them
// back through it, so the panel and a reader of the line cannot disagree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kdx {

// How a template carries its value, from byte `at` on.
enum class ValueKind : std::uint8_t {
    None,         // every byte fixed
    TwoNibbles,   // 0p 0q
    FourNibbles,  // 0p 0q 0r 0s
    Byte,         // the value itself
    Choice,       // one of the template's named bytes
    PanDrive,     // pan speed (the drive), then tilt speed
    TiltDrive,    // pan speed, then tilt speed (the drive)
    NibblePair,   // 0p 0q 0p 0q: one byte, sent twice
};

// A byte a Choice template may carry, and its word.
struct Choice {
    std::uint8_t byte;
    const char* word;
};

// clang-format off
// An on/off setting's byte.
inline constexpr Choice kOnOff[] = {{0x02, "on"}, {0x03, "off"}};
inline constexpr std::size_t kChoiceOn = 0, kChoiceOff = 1;

// Keys of the camera's own menu, onscreenmenu(key).
struct MenuKey {
    enum Code : int { Up = 1, Down = 2, Left = 3, Right = 4, On = 5, Off = 6, Enter = 7 };
};
// The menu packet's byte for each key, from MenuKey::Up on.
inline constexpr Choice kMenuKeys[] = {{0x11, "up"}, {0x12, "down"}, {0x14, "left"}, {0x18, "right"},
                                       {0x02, "on"}, {0x03, "off"},  {0x00, "enter"}};
// clang-format on

// Speed bytes a camera accepts in a drive packet.
constexpr int kPanSpeedLow = 0x01, kPanSpeedHigh = 0x18;
constexpr int kTiltSpeedLow = 0x01, kTiltSpeedHigh = 0x14;

struct ValueLayout {
    ValueKind kind = ValueKind::None;
    std::size_t at = 0;
    const Choice* choices = nullptr;  // Choice only
    std::size_t choiceCount = 0;

    // How many bytes from `at` the value fills.
    std::size_t width() const;
};

template <std::size_t N>
constexpr ValueLayout choiceAt(std::size_t at, const Choice (&list)[N]) {
    return ValueLayout{ValueKind::Choice, at, list, N};
}

struct Packet {
    std::array<std::uint8_t, 11> bytes{};  // 11 is the longest packet
    std::size_t length = 0;
    const char* name = "";  // the operation in words ("red gain")
    ValueLayout layout;

    Packet() = default;
    Packet(std::initializer_list<std::uint8_t> init);
    Packet(const char* words, std::initializer_list<std::uint8_t> init, ValueLayout value = ValueLayout());
    std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    const std::uint8_t* data() const { return bytes.data(); }
};

// Value encodings; only the low 8 bits of each computed byte are kept.
// 0p 0q with p = value / 16, q = value % 16 (truncating toward zero).
void putTwoNibbles(Packet& p, std::size_t at, int value);
// 0p 0q 0r 0s from the four low nibbles of value, high nibble first.
void putFourNibbles(Packet& p, std::size_t at, int value);
// The value itself in one byte.
void putByte(Packet& p, std::size_t at, int value);

// A value written where and as the template's layout says: TwoNibbles,
// FourNibbles, Byte and NibblePair templates (the others are left alone).
void putValue(Packet& p, int value);
// The template's named byte number `index` (Choice templates).
void putChoice(Packet& p, std::size_t index);
// Pan and tilt speed bytes (drive templates).
void putSpeeds(Packet& p, int pan, int tilt);

struct PacketSet {
    PacketSet();

    Packet wbmanualpkt, rgainpkt, bgainpkt, wbautopkt, wbatwpkt, wbonepushpkt, wbtriggerpkt, wbindoorpkt, wboutdoorpkt;
    Packet colorpkt, huepkt, aperturepkt, nrpkt, gammapkt, pedestalpkt;
    Packet aeautopkt, aeoffsetpkt, aemanualpkt, backlightpkt, shutterpkt, irispkt, gainpkt, brightpkt;
    Packet mfpkt, afpkt, focuspkt, zoompkt, dzoomonpkt, dzoomtelepkt, dzoomwidepkt, dzoompkt;
    Packet tiltuppkt, tiltdownpkt, panleftpkt, panrightpkt, ptstoppkt;
    Packet fliponpkt, flipoffpkt, mirroronpkt, mirroroffpkt;
    Packet icronpkt, icroffpkt, autoicronpkt, autoicroffpkt;
    Packet menupkt, formatpkt;
    Packet tallyredpkt, tallygreenpkt;  // the camera's own tally lamps

    static constexpr int kCount = 48;
    // Every template, in catalogue order (for tests and tools).
    std::array<const Packet*, kCount> all() const;
};

}  // namespace kdx
