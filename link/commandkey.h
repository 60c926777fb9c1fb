// What a packet sets, so that a camera's queue can replace a waiting packet
// by a newer one that sets the same thing. The packet templates say where a
// value sits; the bytes before it name the command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kdx {

struct CommandKey {
    // The command without its address and value: packets with equal bytes
    // set the same thing. A packet no template knows keeps all its bytes, so
    // it meets only its own copies.
    std::vector<std::uint8_t> bytes;
    // A packet of fixed bytes: a mode or an on/off switch (white balance
    // manual, exposure manual, focus auto...). Values that follow it may
    // depend on it, so a value never overtakes one.
    bool fixed = false;
    // Every packet counts (a menu key press): never replaced.
    bool eachCounts = false;
    // One of the panel's packet templates.
    bool known = false;

    bool sameCommand(const CommandKey& other) const { return !eachCounts && bytes == other.bytes; }
};

CommandKey commandKey(const std::uint8_t* packet, std::size_t length);

}  // namespace kdx
