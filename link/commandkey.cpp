#include "link/commandkey.h"

#include <algorithm>
#include <map>

#include "visca/packets.h"

namespace kdx {

namespace {

// A template's command: how many bytes from the start name it and whether
// it is a packet of fixed bytes.
struct Shape {
    const Packet* packet;
    std::size_t keyEnd;
    bool fixed;
    bool eachCounts;
    // The value byte's high nibble is part of the command: VISCA keeps a
    // switch (0x) apart from a drive (2x tele, 3x wide) of the same bytes.
    bool nibble;
};

bool valueByte(const Packet& t, std::size_t i) {
    return t.layout.kind != ValueKind::None && i >= t.layout.at && i < t.layout.at + t.layout.width();
}

bool matches(const Packet& t, const std::uint8_t* p, std::size_t n) {
    if (t.length != n) return false;
    for (std::size_t i = 1; i < n; ++i)
        if (!valueByte(t, i) && t[i] != p[i]) return false;
    return true;
}

std::vector<Shape> shapes() {
    static const PacketSet set;
    std::vector<Shape> out;
    const auto all = set.all();
    for (const Packet* t : all) {
        Shape s{t, t->length - 1, false, false, false};
        if (t->layout.kind == ValueKind::Choice && t->layout.choices == kMenuKeys) {
            s.eachCounts = true;
        } else if (t->layout.kind != ValueKind::None) {
            s.keyEnd = t->layout.at;
            s.fixed = t->layout.kind == ValueKind::Choice;  // an on/off switch
        } else {
            // A fixed packet's last byte is its value: the white balance
            // modes differ only there. A drive family's stop shares the
            // command bytes of its drives.
            s.fixed = true;
            s.keyEnd = t->length - 2;
            for (const Packet* u : all) {
                if (u->length != t->length || u->layout.kind == ValueKind::None) continue;
                bool same = true;
                for (std::size_t i = 1; i < u->layout.at && same; ++i) same = (*u)[i] == (*t)[i];
                if (same) s.keyEnd = std::min(s.keyEnd, u->layout.at);
            }
            s.nibble = s.keyEnd == t->length - 2;
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace

// The templates by length and the three bytes after the address, which no
// template's value reaches: the knob tick looks up one or two of them.
std::uint32_t head(const std::uint8_t* p, std::size_t n) {
    return n < 4 ? 0 : std::uint32_t(n) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::map<std::uint32_t, std::vector<Shape>> byHead() {
    std::map<std::uint32_t, std::vector<Shape>> out;
    for (const Shape& s : shapes()) out[head(s.packet->data(), s.packet->length)].push_back(s);
    return out;
}

CommandKey commandKey(const std::uint8_t* packet, std::size_t length) {
    static const std::map<std::uint32_t, std::vector<Shape>> known = byHead();
    static const std::vector<Shape> none;
    CommandKey key;
    if (length == 0) return key;
    const auto found = known.find(head(packet, length));
    for (const Shape& s : found == known.end() ? none : found->second) {
        if (!matches(*s.packet, packet, length)) continue;
        key.bytes.assign(packet + 1, packet + s.keyEnd);
        if (s.nibble) key.bytes.push_back(packet[s.keyEnd] & 0xF0);
        key.bytes.push_back(static_cast<std::uint8_t>(length));  // a longer packet is another command
        key.fixed = s.fixed;
        key.eachCounts = s.eachCounts;
        key.known = true;
        return key;
    }
    key.bytes.assign(packet + 1, packet + length);
    return key;
}

}  // namespace kdx
