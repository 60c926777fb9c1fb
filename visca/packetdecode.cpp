/*
 * Turns the bytes the panel sends into readable packets. PacketDecoder and decodeStream cut a byte
 * stream into packets at each 0xFF terminator, at an address-like byte that arrives mid-packet, or
 * once a run outgrows the longest packet. decodePacket then reads the address, checks the
 * terminator and matches the bytes against the templates of a default PacketSet, and readValue
 * turns the template's value layout into text. Each problem becomes a flag bit, which describe and
 * flagText render after the hex bytes.
 */
#include "visca/packetdecode.h"

#include <array>
#include <cstdio>

#include "camera/address.h"

namespace kdx {

namespace {

// One default-built PacketSet, made on first use, gives the templates that every decode compares
// against.
const PacketSet& templates() {
    static const PacketSet set;
    return set;
}

// A packet fits a template when the lengths agree and every byte between the address and the
// terminator equals the template's, except the value bytes its layout spans.
bool fixedBytesMatch(const Packet& t, const std::uint8_t* data, std::size_t length) {
    if (t.length != length) return false;
    const std::size_t from = t.layout.at, to = t.layout.at + t.layout.width();
    // Byte 0 is the address; the last byte is the terminator, checked apart.
    for (std::size_t i = 1; i + 1 < length; ++i) {
        // The value bytes vary with the setting, so they are left to readValue.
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

// Fills operation, value and flags for a packet of template t.
void readValue(const Packet& t, const std::uint8_t* d, DecodedPacket& out) {
    const ValueLayout& layout = t.layout;
    out.operation = t.name;
    const std::uint8_t* v = d + layout.at;
    switch (layout.kind) {
    case ValueKind::None: break;
    case ValueKind::TwoNibbles:
        if (!nibbles(v, 2)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        // Example: bytes 0x01 0x0A give 1 x 16 + 10 = 26.
        out.value = std::to_string(v[0] * 16 + v[1]);
        break;
    case ValueKind::FourNibbles:
        if (!nibbles(v, 4)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        // Example: 0x01 0x02 0x03 0x04 give 0x1234, shown as 4660.
        out.value = std::to_string((v[0] << 12) | (v[1] << 8) | (v[2] << 4) | v[3]);
        break;
    case ValueKind::Byte: out.value = std::to_string(v[0]); break;
    case ValueKind::Choice:
        // The loop does not stop at a match, so when two choices share a byte, the later word is
        // kept.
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
    case ValueKind::PanDrive:
    case ValueKind::TiltDrive: {
        const int pan = v[0], tilt = v[1];
        // Both bytes are checked whichever axis drives, but only the driving axis is named as the
        // speed.
        if (!inRange(pan, kPanSpeedLow, kPanSpeedHigh) || !inRange(tilt, kTiltSpeedLow, kTiltSpeedHigh))
            out.flags |= FlagSpeedRange;
        out.value = layout.kind == ValueKind::PanDrive
                        ? "speed " + std::to_string(pan) + " (tilt " + std::to_string(tilt) + ")"
                        : "speed " + std::to_string(tilt) + " (pan " + std::to_string(pan) + ")";
        break;
    }
    case ValueKind::NibblePair: {
        if (!nibbles(v, 4)) {
            out.flags |= FlagNibbleRange;
            break;
        }
        // The position is sent twice; two different halves are no packet of ours.
        if (v[0] != v[2] || v[1] != v[3]) out.flags |= FlagUnknownCommand;
        char buf[8];
        // Shows the first copy as hex: 0x0A 0x03 0x0A 0x03 gives "0xA3".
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
        // The first byte gets no leading space: {0x81, 0x01, 0xFF} gives "81 01 FF".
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
    // Names follow this table's order, not the order of the bits, and are joined by commas.
    for (const auto& [bit, name] : names) {
        if ((flags & bit) == 0) continue;
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string DecodedPacket::describe() const {
    // A camera id of 0 or less prints as "cam ?".
    std::string out = camera > 0 ? "cam " + std::to_string(camera) : std::string("cam ?");
    out += "  ";
    out += operation.empty() ? std::string("?") : operation;
    if (!value.empty()) out += " " + value;
    // The raw bytes and flag names are added only for a packet that ok() rejects.
    if (!ok()) out += "  " + hexText(bytes) + "  ! " + flagText(flags);
    return out;
}

DecodedPacket decodePacket(const std::uint8_t* data, std::size_t length) {
    DecodedPacket out;
    out.bytes.assign(data, data + length);
    // An empty packet has no address, terminator or command, so all three flags are set.
    if (length == 0) {
        out.flags = FlagNoTerminator | FlagWrongAddress | FlagUnknownCommand;
        return out;
    }
    out.camera = addressedId(data[0]);
    if (out.camera == 0) out.flags |= FlagWrongAddress;
    if (data[length - 1] != 0xFF) {
        // Without its end nothing more can be said about it.
        out.flags |= FlagNoTerminator;
        return out;
    }
    // The template list is built once and then reused. The first template that fits wins, so the
    // order of all() decides between templates that look alike.
    static const auto all = templates().all();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!fixedBytesMatch(*all[i], data, length)) continue;
        out.templateIndex = static_cast<int>(i);
        readValue(*all[i], data, out);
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
        // The cap stops a stream that never sends 0xFF from growing the buffer. A run of
        // kLongestPacket + 1 bytes is cut and reported without its terminator.
        if (b == 0xFF || current_.size() >= kLongestPacket + 1) cut(out);
    }
    return out;
}

std::vector<DecodedPacket> PacketDecoder::finish() {
    std::vector<DecodedPacket> out;
    // Flushes the bytes left after the last terminator, which then decode with FlagNoTerminator.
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
