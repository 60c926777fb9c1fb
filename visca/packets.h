// The prepared VISCA packets. Each is a fixed-length template patched in place
// before it is sent: byte 0 is the camera's address, the last byte 0xFF.
// Bytes an operation does not overwrite keep their last value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kdx {

struct Packet {
    std::array<std::uint8_t, 11> bytes{};  // 11 is the longest packet
    std::size_t length = 0;

    Packet() = default;
    Packet(std::initializer_list<std::uint8_t> init);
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

    static constexpr int kCount = 46;
    // Every template, in catalogue order (for tests and tools).
    std::array<const Packet*, kCount> all() const;
};

}  // namespace kdx
