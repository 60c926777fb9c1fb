// A packet sink that keeps what the operations wrote, packet by packet, so
// command and dispatch tests read it at once instead of polling a line.
#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "support/ptyline.h"
#include "visca/packetsink.h"

namespace kdx::test {

class RecordingSink : public PacketSink {
public:
    using PacketSink::send;
    void send(const std::uint8_t* data, std::size_t length) override {
        packets_ << QString::fromStdString(toHex(Bytes(data, data + length)));
    }
    // The packets since the last look, one "81 01 04 ... FF" each.
    QStringList take() {
        QStringList out;
        out.swap(packets_);
        return out;
    }

private:
    QStringList packets_;
};

}  // namespace kdx::test
