// The VISCA address byte of a camera, the first byte of every packet sent to
// it, and back: the one place where the id and the byte meet.
#pragma once

namespace kdx {

// 0x81 to 0x87 for the ids 1 to 7.
constexpr int addressByte(int id) { return 0x80 + id; }

// The camera id 1 to 7 a first byte addresses; 0 for a byte that addresses none.
constexpr int addressedId(int byte) {
    return byte >= addressByte(1) && byte <= addressByte(7) ? byte - addressByte(0) : 0;
}

}  // namespace kdx
