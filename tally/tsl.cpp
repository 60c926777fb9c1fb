/*
 * Parses TSL 3.1 datagrams, TSL 5.0 packets and the mixer's "TALLY OK" lines into TallyReports,
 * and builds TSL datagrams and packets in the other direction. TSL 5.0 over a stream passes
 * through Tsl5Unstuffer, which finds packets framed by DLE STX and undoes DLE doubling, before
 * parseTsl5 checks them; mixer bytes pass through LineSplitter before parseMixerLine. Both stream
 * helpers keep their state across feed calls, so data may arrive in any split.
 */
#include "tally/tsl.h"

namespace kdx {

namespace {

constexpr std::uint8_t kDle = 0xFE;
constexpr std::uint8_t kStx = 0x02;
constexpr std::size_t kTsl3Length = 18;
constexpr std::size_t kTsl5Header = 6;   // PBC, VER, FLAGS, SCREEN
// Six bytes per message before its text: INDEX, CONTROL and LENGTH, two little-endian bytes each.
constexpr std::size_t kTsl5Message = 6;  // INDEX, CONTROL, LENGTH, before the text

unsigned little16(const std::uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

}  // namespace

const char* tallyFaultText(TallyFault fault) {
    switch (fault) {
    case TallyFault::Ok: return "ok";
    case TallyFault::Length: return "wrong length";
    case TallyFault::Address: return "bad address byte";
    case TallyFault::Control: return "control byte with bit 7 set";
    case TallyFault::ByteCount: return "byte count does not match";
    case TallyFault::Version: return "not TSL version 5.0";
    case TallyFault::NotTally: return "no tally in it";
    case TallyFault::Line: return "not a tally line";
    }
    return "?";
}

TallyFault parseTsl3(const std::uint8_t* data, std::size_t length, TallyReport& out) {
    if (data == nullptr || length != kTsl3Length) return TallyFault::Length;
    // Address bytes 0x80 to 0xFE give addresses 0 to 126; e.g. 0x81 is address 1.
    if (data[0] < 0x80 || data[0] > 0xFE) return TallyFault::Address;
    // Bit 7 of the control byte is always clear (only address bytes have
    // it); reserved bit 6 is left unread, as senders differ on it.
    if ((data[1] & 0x80) != 0) return TallyFault::Control;
    out.address = data[0] - 0x80;
    out.program = (data[1] & 0x01) != 0;
    out.preview = (data[1] & 0x02) != 0;
    return TallyFault::Ok;
}

TallyFault parseTsl5(const std::uint8_t* data, std::size_t length, std::vector<TallyReport>& out) {
    if (data == nullptr || length < kTsl5Header || length > kTsl5Longest) return TallyFault::Length;
    // The first two bytes count what follows them; e.g. a 12-byte packet (header plus one message
    // without text) must start 0C 00.
    if (little16(data) != length - 2) return TallyFault::ByteCount;
    if (data[2] != 0) return TallyFault::Version;
    // FLAGS bit 1: the packet is screen control, not display messages.
    if ((data[3] & 0x02) != 0) return TallyFault::NotTally;
    std::vector<TallyReport> found;
    std::size_t at = kTsl5Header;
    // A header with no messages holds no tally.
    if (at == length) return TallyFault::NotTally;
    while (at < length) {
        if (length - at < kTsl5Message) return TallyFault::ByteCount;
        const unsigned index = little16(data + at);
        const unsigned control = little16(data + at + 2);
        const std::size_t text = little16(data + at + 4);
        at += kTsl5Message;
        // A message whose text runs past the end of the packet is rejected whole.
        if (length - at < text) return TallyFault::ByteCount;
        at += text;
        // CONTROL bit 15: control data instead of a display's text and tally.
        if ((control & 0x8000) != 0) continue;
        bool program = false, preview = false;
        // Three two-bit lamp fields in bits 0 to 5; any red or amber makes program and any green
        // or amber makes preview, e.g. control 0x0009 (red, green) gives both.
        for (int shift = 0; shift <= 4; shift += 2) {
            const unsigned lamp = (control >> shift) & 0x03;  // 0 off, 1 red, 2 green, 3 amber
            program = program || lamp == 1 || lamp == 3;
            preview = preview || lamp == 2 || lamp == 3;
        }
        found.push_back(TallyReport{int(index), program, preview});
    }
    // Reports are appended only when the whole packet parsed, so a fault never leaves part of it
    // in out.
    if (found.empty()) return TallyFault::NotTally;
    out.insert(out.end(), found.begin(), found.end());
    return TallyFault::Ok;
}

void Tsl5Unstuffer::finish(std::vector<std::vector<std::uint8_t>>& packets) {
    packets.push_back(std::move(packet_));
    packet_.clear();
    inPacket_ = false;
}

void Tsl5Unstuffer::feed(const std::uint8_t* data, std::size_t length,
                         std::vector<std::vector<std::uint8_t>>& packets) {
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = data[i];
        if (escape_) {
            escape_ = false;
            if (b == kStx) {
                // A new packet; whatever was unfinished is damaged.
                discarded_ += packet_.size();
                packet_.clear();
                inPacket_ = true;
                continue;
            }
            if (b != kDle || !inPacket_) {
                // Any other byte after DLE, or DLE DLE outside a packet, throws away the packet so
                // far and both escape bytes.
                discarded_ += packet_.size() + 2;
                packet_.clear();
                inPacket_ = false;
                continue;
            }
            // DLE DLE: one DLE of the packet; falls through.
        } else if (b == kDle) {
            escape_ = true;
            continue;
        } else if (!inPacket_) {
            ++discarded_;
            continue;
        }
        packet_.push_back(b);
        if (packet_.size() >= 2) {
            const std::size_t whole = little16(packet_.data()) + std::size_t(2);
            // Once the count bytes are in, a packet longer than kTsl5Longest or shorter than a
            // header is dropped at once.
            if (whole > kTsl5Longest || whole < kTsl5Header) {
                discarded_ += packet_.size();
                packet_.clear();
                inPacket_ = false;
            } else if (packet_.size() == whole) {
                finish(packets);
            }
        }
    }
}

TallyFault parseMixerLine(const std::string& line, std::vector<TallyReport>& out) {
    static const std::string kPrefix = "TALLY OK ";
    if (line.size() > kMixerLongestLine || line.compare(0, kPrefix.size(), kPrefix) != 0) return TallyFault::Line;
    std::size_t end = line.size();
    while (end > kPrefix.size() && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end == kPrefix.size()) return TallyFault::Line;
    for (std::size_t i = kPrefix.size(); i < end; ++i)
        if (line[i] < '0' || line[i] > '2') return TallyFault::Line;
    for (std::size_t i = kPrefix.size(); i < end; ++i)
        out.push_back(TallyReport{int(i - kPrefix.size() + 1), line[i] == '1', line[i] == '2'});
    return TallyFault::Ok;
}

void LineSplitter::feed(const std::uint8_t* data, std::size_t length, std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < length; ++i) {
        const char ch = static_cast<char>(data[i]);
        if (ch == '\n') {
            if (overlong_) {
                ++dropped_;
            } else {
                // A CR before the LF is removed, so CRLF and LF lines read the same.
                if (!line_.empty() && line_.back() == '\r') line_.pop_back();
                lines.push_back(line_);
            }
            line_.clear();
            overlong_ = false;
            continue;
        }
        if (overlong_) continue;
        // A line reaching kMixerLongestLine is dropped and its memory freed; the rest up to the
        // next LF is skipped and counted once in dropped_.
        if (line_.size() >= kMixerLongestLine) {
            overlong_ = true;
            line_.clear();
            line_.shrink_to_fit();
            continue;
        }
        line_.push_back(ch);
    }
}

std::vector<std::uint8_t> tsl3Datagram(const TallyReport& report, const std::string& text) {
    std::vector<std::uint8_t> out{std::uint8_t(0x80 + (report.address & 0x7F)),
                                  std::uint8_t(0x30 | (report.program ? 0x01 : 0) | (report.preview ? 0x02 : 0))};
    // Text is cut or space-padded to 16 bytes, making the 18-byte datagram parseTsl3 expects.
    for (std::size_t i = 0; i < 16; ++i) out.push_back(i < text.size() ? std::uint8_t(text[i]) : std::uint8_t(' '));
    return out;
}

std::vector<std::uint8_t> tsl5Packet(const std::vector<TallyReport>& reports, int screen) {
    const auto put16 = [](std::vector<std::uint8_t>& b, unsigned v) {
        b.push_back(std::uint8_t(v & 0xFF));
        b.push_back(std::uint8_t((v >> 8) & 0xFF));
    };
    std::vector<std::uint8_t> out{0, 0, 0, 0};  // PBC, filled in below; VER; FLAGS
    put16(out, unsigned(screen));
    for (const TallyReport& r : reports) {
        const unsigned lamp = (r.program ? 1u : 0u) | (r.preview ? 2u : 0u);
        put16(out, unsigned(r.address));
        put16(out, lamp | (lamp << 2) | (lamp << 4) | 0xC0);  // all three tallies, full brightness
        put16(out, 0);                                        // no text
    }
    // The byte count excludes its own two bytes, matching the check in parseTsl5.
    const std::size_t pbc = out.size() - 2;
    out[0] = std::uint8_t(pbc & 0xFF);
    out[1] = std::uint8_t(pbc >> 8);
    return out;
}

std::vector<std::uint8_t> tsl5Stuffed(const std::vector<std::uint8_t>& packet) {
    std::vector<std::uint8_t> out{kDle, kStx};
    for (const std::uint8_t b : packet) {
        out.push_back(b);
        // Only DLE is doubled; the DLE STX at the start is the sole unpaired escape the unstuffer
        // sees.
        if (b == kDle) out.push_back(kDle);
    }
    return out;
}

}  // namespace kdx
