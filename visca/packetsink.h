// Where the operations' packets go: the serial line on the panel, a recorder
// in the tests. One call carries one whole packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "visca/packets.h"

namespace kdx {

class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void send(const std::uint8_t* data, std::size_t length) = 0;
    void send(const Packet& p) { send(p.data(), p.length); }
};

}  // namespace kdx
