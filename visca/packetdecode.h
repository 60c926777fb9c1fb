// Reads a VISCA byte stream back into the panel's own packets: which camera,
// which operation and value, or what is wrong with a packet. The names and
// value layouts are the panel's packet templates' own (visca/packets.h), so a
// reader of the line (the monitor, the soak) and the panel cannot disagree
// about what a packet means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "visca/packets.h"

namespace kdx {

// What can be wrong with one packet; several may hold at once.
enum PacketFlag : unsigned {
    FlagNoTerminator = 1u << 0,    // the stream moved on (or ended) before 0xFF
    FlagWrongAddress = 1u << 1,    // byte 0 is not 0x81..0x87
    FlagUnknownCommand = 1u << 2,  // no layout of the panel has these fixed bytes
    FlagNibbleRange = 1u << 3,     // a nibble-coded byte above 0x0F
    FlagSpeedRange = 1u << 4,      // a pan or tilt speed byte outside the camera's range
};

struct DecodedPacket {
    std::vector<std::uint8_t> bytes;
    int camera = 0;          // 1 to 7, 0 when the address is wrong
    unsigned flags = 0;      // PacketFlag bits
    std::string operation;   // "red gain", "pan right"; empty when unknown
    std::string value;       // "131", "speed 3 (tilt 12)"; empty for plain commands
    int templateIndex = -1;  // index into PacketSet::all(), -1 when unknown

    bool ok() const { return flags == 0; }
    // "cam 3  red gain 131"; a damaged packet adds its bytes and what is wrong:
    // "cam 1  ?  81 01 04 4B 00 00 00  ! no terminator".
    std::string describe() const;
};

// Names of the flags set in `flags`, joined by ", ".
std::string flagText(unsigned flags);
// "81 01 04 FF"
std::string hexText(const std::vector<std::uint8_t>& bytes);

// Decodes one packet (the bytes up to and including its 0xFF). A chunk that
// does not end with 0xFF is flagged as having no terminator.
DecodedPacket decodePacket(const std::uint8_t* data, std::size_t length);

// Splits a stream into packets as it arrives, in any pieces. A packet ends at
// 0xFF; a byte 0x80..0x8F (an address) inside a packet starts a new one, and a
// run longer than any packet is cut, so damage never swallows the packets
// after it.
class PacketDecoder {
public:
    // Packets completed by these bytes.
    std::vector<DecodedPacket> feed(const std::uint8_t* data, std::size_t length);
    std::vector<DecodedPacket> feed(const std::vector<std::uint8_t>& bytes) { return feed(bytes.data(), bytes.size()); }
    // End of the stream: what is left is a packet without its terminator.
    std::vector<DecodedPacket> finish();
    // Bytes of a packet begun but not finished yet.
    std::size_t pending() const { return current_.size(); }

private:
    void cut(std::vector<DecodedPacket>& out);
    std::vector<std::uint8_t> current_;
};

// Convenience: a whole stream at once, finished.
std::vector<DecodedPacket> decodeStream(const std::vector<std::uint8_t>& bytes);

}  // namespace kdx
