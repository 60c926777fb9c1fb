// The framing that many network cameras call "VISCA over IP": each VISCA
// packet travels in one UDP datagram behind an 8-byte header (payload type,
// payload length, sequence number, all big-endian). Also the camera replies
// every transport may carry (ACK, completion, error), read but never waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kdx::viscaip {

// Payload types of the header's first two bytes.
constexpr std::uint16_t kCommand = 0x0100;       // a VISCA command packet
constexpr std::uint16_t kInquiry = 0x0110;       // a VISCA inquiry packet
constexpr std::uint16_t kReply = 0x0111;         // a camera's ACK, completion or error
constexpr std::uint16_t kControl = 0x0200;       // control command (RESET)
constexpr std::uint16_t kControlReply = 0x0201;  // the camera's answer to a control command

constexpr std::size_t kHeaderSize = 8;
// The largest payload a frame may carry: a VISCA packet is at most 16 bytes.
constexpr std::size_t kMaxPayload = 16;
// RESET's one payload byte; it also restarts the camera's sequence count.
constexpr std::uint8_t kResetPayload = 0x01;

struct Frame {
    std::uint16_t type = 0;
    std::uint32_t sequence = 0;
    std::vector<std::uint8_t> payload;
};

// Header and payload as one datagram.
std::vector<std::uint8_t> frame(std::uint16_t type, std::uint32_t sequence, const std::uint8_t* payload,
                                std::size_t length);
// The control command RESET with the given sequence number.
std::vector<std::uint8_t> reset(std::uint32_t sequence);
// Reads one datagram; nothing when it is shorter than a header, its length
// field disagrees with its size, or the payload is empty or too long.
std::optional<Frame> parse(const std::uint8_t* data, std::size_t length);

// How packets arrive on a socket: one framed datagram each (visca-ip), one
// datagram of one or more plain packets (udp), or a stream whose packets may
// be split across reads (tcp).
enum class Framing { ViscaIp, Datagram, Stream };
// The longest packet a reader keeps; a longer run of bytes without the
// terminator is noise and is dropped.
constexpr std::size_t kLongestPacket = 64;

// Splits what one read brought into packets, each ending in FF: for
// visca-ip the frame's payload with its type and sequence, otherwise the
// plain packets (type kReply, sequence 0). `pending` holds a stream's
// unfinished packet between reads (never longer than kLongestPacket); the
// datagram framings leave it empty. The panel reads its cameras' replies
// and the camera model the panel's packets through it.
std::vector<Frame> split(Framing framing, const std::uint8_t* data, std::size_t length,
                         std::vector<std::uint8_t>& pending);

// A camera's reply packet: 90 4y FF (ACK), 90 5y FF (completion), 90 6y ee FF
// (error ee), y the socket number.
enum class ReplyKind { Ack, Completion, Error, Other };
struct Reply {
    ReplyKind kind = ReplyKind::Other;
    int socket = 0;
    int error = 0;  // the error code of an Error reply
};
Reply classify(const std::uint8_t* packet, std::size_t length);
// "syntax error", "command buffer full", "command cancelled", "no socket",
// "not executable"; "unknown error" for a code without a name.
const char* errorName(int code);

}  // namespace kdx::viscaip
