/*
 * Builds and reads VISCA-over-IP datagrams, and cuts received bytes into VISCA packets. frame()
 * lays the 8-byte big-endian header before the payload, and reset() and parse() work on that
 * layout. split() picks a path by framing: it uses parse() for framed datagrams, and otherwise
 * scans for the FF terminator, with the caller's `pending` buffer carrying a stream's unfinished
 * packet from one read to the next. classify() and errorName() then read one reply packet.
 */
#include "link/viscaip.h"

namespace kdx::viscaip {

std::vector<std::uint8_t> frame(std::uint16_t type, std::uint32_t sequence, const std::uint8_t* payload,
                                std::size_t length) {
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + length);
    // For example, type 0x0100, a 5-byte payload and sequence 1 give the header 01 00 00 05 00 00
    // 00 01.
    out.push_back(std::uint8_t(type >> 8));
    out.push_back(std::uint8_t(type));
    out.push_back(std::uint8_t(length >> 8));
    out.push_back(std::uint8_t(length));
    out.push_back(std::uint8_t(sequence >> 24));
    out.push_back(std::uint8_t(sequence >> 16));
    out.push_back(std::uint8_t(sequence >> 8));
    out.push_back(std::uint8_t(sequence));
    out.insert(out.end(), payload, payload + length);
    return out;
}

std::vector<std::uint8_t> reset(std::uint32_t sequence) {
    const std::uint8_t payload = kResetPayload;
    return frame(kControl, sequence, &payload, 1);
}

std::optional<Frame> parse(const std::uint8_t* data, std::size_t length) {
    // Using <= refuses a datagram of exactly 8 bytes, so an empty payload never parses.
    if (length <= kHeaderSize) return std::nullopt;
    const std::size_t declared = std::size_t(data[2]) << 8 | data[3];
    // A 13-byte datagram must declare 5 here; any other value rejects the whole datagram.
    if (declared != length - kHeaderSize || declared > kMaxPayload) return std::nullopt;
    Frame f;
    f.type = std::uint16_t(data[0] << 8 | data[1]);
    f.sequence = std::uint32_t(data[4]) << 24 | std::uint32_t(data[5]) << 16 | std::uint32_t(data[6]) << 8 | data[7];
    f.payload.assign(data + kHeaderSize, data + length);
    return f;
}

std::vector<Frame> split(Framing framing, const std::uint8_t* data, std::size_t length,
                         std::vector<std::uint8_t>& pending) {
    std::vector<Frame> out;
    if (framing == Framing::ViscaIp) {
        pending.clear();
        if (auto f = parse(data, length)) out.push_back(std::move(*f));
        return out;
    }
    // Clearing both before and after the scan drops a datagram's unterminated tail, while a Stream
    // keeps it for the next read.
    if (framing == Framing::Datagram) pending.clear();  // a packet never spans datagrams
    for (std::size_t i = 0; i < length; ++i) {
        pending.push_back(data[i]);
        if (data[i] == 0xFF) {
            Frame f;
            f.type = kReply;
            f.payload.swap(pending);
            out.push_back(std::move(f));
        } else if (pending.size() >= kLongestPacket) {
            pending.clear();
        }
    }
    if (framing == Framing::Datagram) pending.clear();
    return out;
}

Reply classify(const std::uint8_t* packet, std::size_t length) {
    Reply r;
    // Replies come from the camera's address: 0x90 for camera 1 seen from the
    // controller, 0x80 + 0x10 * id on a daisy chain.
    if (length < 3 || (packet[0] & 0xF0) < 0x90 || packet[length - 1] != 0xFF) return r;
    const int kind = packet[1] & 0xF0;
    r.socket = packet[1] & 0x0F;
    // ACK must be exactly 3 bytes and error exactly 4, while a completion may be any length. For
    // example, 90 62 03 FF gives Error with socket 2 and code 3; an unmatched shape stays Other
    // but keeps its socket.
    if (kind == 0x40 && length == 3) {
        r.kind = ReplyKind::Ack;
    } else if (kind == 0x50) {
        r.kind = ReplyKind::Completion;  // an inquiry's completion carries data
    } else if (kind == 0x60 && length == 4) {
        r.kind = ReplyKind::Error;
        r.error = packet[2];
    }
    return r;
}

const char* errorName(int code) {
    switch (code) {
    case 0x01: return "message length error";
    case 0x02: return "syntax error";
    case 0x03: return "command buffer full";
    case 0x04: return "command cancelled";
    case 0x05: return "no socket";
    case 0x41: return "not executable";
    default: return "unknown error";
    }
}

}  // namespace kdx::viscaip
