#include "visca/packetdecode.h"

#include <array>
#include <cstdio>

namespace kdx {

namespace {

enum class Kind {
    Plain,        // every byte fixed
    TwoNibbles,   // 0p 0q at `at`
    FourNibbles,  // 0p 0q 0r 0s at `at`
    Byte,         // the value itself at `at`
    Choice,       // one of a few named bytes at `at`
    PanDrive,     // VV = pan drive speed, WW = tilt speed
    TiltDrive,    // VV = pan speed, WW = tilt drive speed
    NibblePair,   // 0p 0q 0p 0q at `at`: one byte, repeated
};

struct Choice {
    std::uint8_t byte;
    const char* word;
};

const Choice kOnOff[] = {{0x02, "on"}, {0x03, "off"}};
const Choice kMenuKeys[] = {{0x11, "up"}, {0x12, "down"}, {0x14, "left"}, {0x18, "right"},
                            {0x02, "on"}, {0x03, "off"},  {0x00, "enter"}};

struct Layout {
    Packet PacketSet::*member;
    const char* name;
    Kind kind = Kind::Plain;
    std::size_t at = 0;
    const Choice* choices = nullptr;
    std::size_t choiceCount = 0;
};

template <std::size_t N>
Layout choice(Packet PacketSet::*member, const char* name, std::size_t at, const Choice (&list)[N]) {
    return Layout{member, name, Kind::Choice, at, list, N};
}

// One row per template of the packet set, in its catalogue order; the fixed
// bytes are read from the templates themselves.
const std::array<Layout, PacketSet::kCount>& layouts() {
    using P = PacketSet;
    static const std::array<Layout, PacketSet::kCount> table = {{
        {&P::wbmanualpkt, "white balance manual"},
        {&P::rgainpkt, "red gain", Kind::TwoNibbles, 6},
        {&P::bgainpkt, "blue gain", Kind::TwoNibbles, 6},
        {&P::wbautopkt, "white balance auto"},
        {&P::wbatwpkt, "white balance ATW"},
        {&P::wbonepushpkt, "white balance one-push"},
        {&P::wbtriggerpkt, "one-push trigger"},
        {&P::wbindoorpkt, "white balance indoor"},
        {&P::wboutdoorpkt, "white balance outdoor"},
        {&P::colorpkt, "saturation", Kind::Byte, 7},
        {&P::huepkt, "hue", Kind::Byte, 7},
        {&P::aperturepkt, "detail", Kind::TwoNibbles, 6},
        {&P::nrpkt, "noise reduction", Kind::Byte, 4},
        {&P::gammapkt, "gamma", Kind::Byte, 4},
        {&P::pedestalpkt, "pedestal", Kind::TwoNibbles, 8},
        {&P::aeautopkt, "exposure auto"},
        {&P::aeoffsetpkt, "AE offset on"},
        {&P::aemanualpkt, "exposure manual"},
        choice(&P::backlightpkt, "backlight", 4, kOnOff),
        {&P::shutterpkt, "shutter", Kind::TwoNibbles, 6},
        {&P::irispkt, "iris", Kind::TwoNibbles, 6},
        {&P::gainpkt, "gain", Kind::TwoNibbles, 6},
        {&P::brightpkt, "AE offset", Kind::TwoNibbles, 6},
        {&P::mfpkt, "manual focus"},
        {&P::afpkt, "auto focus"},
        {&P::focuspkt, "focus position", Kind::FourNibbles, 4},
        {&P::zoompkt, "zoom position", Kind::FourNibbles, 4},
        {&P::dzoomonpkt, "digital zoom on"},
        {&P::dzoomtelepkt, "digital zoom tele"},
        {&P::dzoomwidepkt, "digital zoom wide"},
        {&P::dzoompkt, "digital zoom position", Kind::NibblePair, 4},
        {&P::tiltuppkt, "tilt up", Kind::TiltDrive, 4},
        {&P::tiltdownpkt, "tilt down", Kind::TiltDrive, 4},
        {&P::panleftpkt, "pan left", Kind::PanDrive, 4},
        {&P::panrightpkt, "pan right", Kind::PanDrive, 4},
        {&P::ptstoppkt, "pan-tilt stop"},
        {&P::fliponpkt, "vertical flip on"},
        {&P::flipoffpkt, "vertical flip off"},
        {&P::mirroronpkt, "mirror on"},
        {&P::mirroroffpkt, "mirror off"},
        {&P::icronpkt, "infrared on"},
        {&P::icroffpkt, "infrared off"},
        {&P::autoicronpkt, "auto infrared on"},
        {&P::autoicroffpkt, "auto infrared off"},
        choice(&P::menupkt, "menu", 4, kMenuKeys),
        {&P::formatpkt, "output format", Kind::TwoNibbles, 5},
    }};
    return table;
}

const PacketSet& templates() {
    static const PacketSet set;
    return set;
}

// How many bytes from `at` the layout fills in.
std::size_t variableWidth(Kind kind) {
    switch (kind) {
    case Kind::Plain: return 0;
    case Kind::TwoNibbles: return 2;
    case Kind::FourNibbles: return 4;
    case Kind::Byte:
    case Kind::Choice: return 1;
    case Kind::PanDrive:
    case Kind::TiltDrive: return 2;
    case Kind::NibblePair: return 4;
    }
    return 0;
}

bool fixedBytesMatch(const Layout& layout, const std::uint8_t* data, std::size_t length) {
    const Packet& t = templates().*(layout.member);
    if (t.length != length) return false;
    const std::size_t from = layout.at, to = layout.at + variableWidth(layout.kind);
    // Byte 0 is the address; the last byte is the terminator, checked apart.
    for (std::size_t i = 1; i + 1 < length; ++i) {
        if (i >= from && i < to) continue;
        if (data[i] != t[i]) return false;
    }
    return true;
}

bool nibbles(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (data[i] > 0x0F) return false;
    return true;
}

bool inRange(int v, int low, int high) { return v >= low && v <= high; }

// Fills operation, value and flags for a packet whose layout is known.
void readValue(const Layout& layout, const std::uint8_t* d, DecodedPacket& out) {
    out.operation = layout.name;
    const std::uint8_t* v = d + layout.at;
    switch (layout.kind) {
    case Kind::Plain: break;
    case Kind::TwoNibbles:
        if (!nibbles(v, 2)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        out.value = std::to_string(v[0] * 16 + v[1]);
        break;
    case Kind::FourNibbles:
        if (!nibbles(v, 4)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        out.value = std::to_string((v[0] << 12) | (v[1] << 8) | (v[2] << 4) | v[3]);
        break;
    case Kind::Byte: out.value = std::to_string(v[0]); break;
    case Kind::Choice:
        for (std::size_t i = 0; i < layout.choiceCount; ++i)
            if (layout.choices[i].byte == v[0]) out.value = layout.choices[i].word;
        if (out.value.empty()) {
            // The panel never sends any other byte here.
            out.flags |= FlagUnknownCommand;
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", v[0]);
            out.value = buf;
        }
        break;
    case Kind::PanDrive:
    case Kind::TiltDrive: {
        const int pan = v[0], tilt = v[1];
        if (!inRange(pan, kPanSpeedLow, kPanSpeedHigh) || !inRange(tilt, kTiltSpeedLow, kTiltSpeedHigh))
            out.flags |= FlagSpeedRange;
        out.value = layout.kind == Kind::PanDrive
                        ? "speed " + std::to_string(pan) + " (tilt " + std::to_string(tilt) + ")"
                        : "speed " + std::to_string(tilt) + " (pan " + std::to_string(pan) + ")";
        break;
    }
    case Kind::NibblePair: {
        if (!nibbles(v, 4)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        // The position is sent twice; two different halves are no packet of ours.
        if (v[0] != v[2] || v[1] != v[3]) out.flags |= FlagUnknownCommand;
        char buf[8];
        std::snprintf(buf, sizeof buf, "0x%X%X", v[0], v[1]);
        out.value = buf;
        break;
    }
    }
}

}  // namespace

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

std::string flagText(unsigned flags) {
    static const std::pair<unsigned, const char*> names[] = {
        {FlagNoTerminator, "no terminator"},     {FlagWrongAddress, "wrong address"},
        {FlagUnknownCommand, "unknown command"}, {FlagNibbleRange, "nibble above 0x0F"},
        {FlagSpeedRange, "speed out of range"},
    };
    std::string out;
    for (const auto& [bit, name] : names) {
        if ((flags & bit) == 0) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string DecodedPacket::describe() const {
    std::string out = camera > 0 ? "cam " + std::to_string(camera) : std::string("cam ?");
    out += "  ";
    out += operation.empty() ? std::string("?") : operation;
    if (!value.empty()) out += " " + value;
    if (!ok()) out += "  " + hexText(bytes) + "  ! " + flagText(flags);
    return out;
}

DecodedPacket decodePacket(const std::uint8_t* data, std::size_t length) {
    DecodedPacket out;
    out.bytes.assign(data, data + length);
    if (length == 0) {
        out.flags = FlagNoTerminator | FlagWrongAddress | FlagUnknownCommand;
        return out;
    }
    if (data[0] >= 0x81 && data[0] <= 0x87)
        out.camera = data[0] - 0x80;
    else
        out.flags |= FlagWrongAddress;
    if (data[length - 1] != 0xFF) {
        // Without its end nothing more can be said about it.
        out.flags |= FlagNoTerminator;
        return out;
    }
    const auto& table = layouts();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!fixedBytesMatch(table[i], data, length)) continue;
        out.templateIndex = static_cast<int>(i);
        readValue(table[i], data, out);
        return out;
    }
    out.flags |= FlagUnknownCommand;
    return out;
}

namespace {
// No packet of the set is longer; a longer run without 0xFF is damage.
constexpr std::size_t kLongestPacket = sizeof(Packet::bytes);

bool addressLike(std::uint8_t b) { return b >= 0x80 && b <= 0x8F; }
}  // namespace

void PacketDecoder::cut(std::vector<DecodedPacket>& out) {
    if (current_.empty()) return;
    out.push_back(decodePacket(current_.data(), current_.size()));
    current_.clear();
}

std::vector<DecodedPacket> PacketDecoder::feed(const std::uint8_t* data, std::size_t length) {
    std::vector<DecodedPacket> out;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        // Only an address or the terminator has the top bit set in the panel's
        // packets, so an address byte inside a packet means its end was lost.
        if (addressLike(b) && !current_.empty()) cut(out);
        current_.push_back(b);
        if (b == 0xFF || current_.size() >= kLongestPacket + 1) cut(out);
    }
    return out;
}

std::vector<DecodedPacket> PacketDecoder::finish() {
    std::vector<DecodedPacket> out;
    cut(out);
    return out;
}

std::vector<DecodedPacket> decodeStream(const std::vector<std::uint8_t>& bytes) {
    PacketDecoder decoder;
    std::vector<DecodedPacket> out = decoder.feed(bytes);
    for (DecodedPacket& p : decoder.finish()) out.push_back(std::move(p));
    return out;
}

}  // namespace kdx
