// TSL tally messages built byte by byte for the tests, apart from the
// panel's own encoders: a TSL 3.1 datagram, a TSL 5.0 packet and its DLE/STX
// stuffing for a stream; and the loopback sockets that carry them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx::test {

using TallyBytes = std::vector<std::uint8_t>;

// 18 bytes: 0x80 + address, the control byte, 16 characters of text.
inline TallyBytes tsl3(int address, std::uint8_t control, const std::string& text = "CAM") {
    TallyBytes b{std::uint8_t(0x80 + address), control};
    for (std::size_t i = 0; i < 16; ++i) b.push_back(i < text.size() ? std::uint8_t(text[i]) : std::uint8_t(' '));
    return b;
}

// One display message: index, control (two bits per tally: right, text,
// left; 0 off, 1 red, 2 green, 3 amber), its text.
struct Tsl5Message {
    int index;
    unsigned control;
    std::string text = "CAM";
};
inline unsigned tsl5Control(int right, int text, int left) { return unsigned(right | (text << 2) | (left << 4)); }

inline void putLittle16(TallyBytes& b, unsigned v) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t(v >> 8));
}

// A whole TSL 5.0 packet; PBC counts the bytes after it.
inline TallyBytes tsl5(const std::vector<Tsl5Message>& messages, int screen = 0) {
    TallyBytes body{0x00, 0x00};  // VER, FLAGS
    putLittle16(body, unsigned(screen));
    for (const Tsl5Message& m : messages) {
        putLittle16(body, unsigned(m.index));
        putLittle16(body, m.control);
        putLittle16(body, unsigned(m.text.size()));
        body.insert(body.end(), m.text.begin(), m.text.end());
    }
    TallyBytes packet;
    putLittle16(packet, unsigned(body.size()));
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// DLE STX, then the packet with each DLE (0xFE) doubled.
inline TallyBytes stuffed(const TallyBytes& packet) {
    TallyBytes out{0xFE, 0x02};
    for (const std::uint8_t b : packet) {
        out.push_back(b);
        if (b == 0xFE) out.push_back(0xFE);
    }
    return out;
}

// A socket bound to a free port on 127.0.0.1; its port in `port`.
inline int boundSocket(int type, int& port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

// A loopback port nobody holds at the moment, for a tally file to name.
inline int freePort(int type) {
    int port = 0;
    ::close(boundSocket(type, port));
    return port;
}

inline void sendDatagram(int port, const TallyBytes& b) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(port));
    ::sendto(fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::close(fd);
}

}  // namespace kdx::test
