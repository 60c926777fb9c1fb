// The tally messages the panel reads, as pure functions over bytes: TSL UMD
// 3.1 and 5.0 datagrams, the DLE/STX framing of TSL 5.0 on a stream, and the
// mixer's "TALLY OK <digits>" lines. Nothing here touches a socket, so the
// readers are tested and fuzzed byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kdx {

// One display's tally: its address (TSL 3.1 address, TSL 5.0 index or mixer
// input) and what it says.
struct TallyReport {
    int address = 0;
    bool program = false;
    bool preview = false;
};

// TSL 5.0's broadcast index: every display.
constexpr int kTslBroadcast = 0xFFFF;
// TSL 5.0 packets are at most this long (the protocol's own limit).
constexpr std::size_t kTsl5Longest = 2048;
// A mixer line longer than this is dropped whole: no mixer has that many inputs.
constexpr std::size_t kMixerLongestLine = 4096;

// Why a message was not used; Ok when it was.
enum class TallyFault {
    Ok,
    Length,     // wrong size for its kind
    Address,    // TSL 3.1 address byte outside 0x80..0xFE
    Control,    // reserved bits set
    ByteCount,  // TSL 5.0: PBC or a text length disagrees with the bytes
    Version,    // TSL 5.0: not version 0
    NotTally,   // well formed but carries no tally (screen control data)
    Line,       // a mixer line that is not "TALLY OK <digits 0-2>"
};
const char* tallyFaultText(TallyFault fault);

// TSL 3.1: 18 bytes, address byte 0x80 + address, control byte (tally 1 =
// program, tally 2 = preview), 16 characters of text, which are not read.
TallyFault parseTsl3(const std::uint8_t* data, std::size_t length, TallyReport& out);

// TSL 5.0, one unstuffed packet: PBC (little-endian, the bytes after it),
// VER, FLAGS, SCREEN, then display messages (INDEX, CONTROL, LENGTH, TEXT).
// A display is on program when any of its three tallies is red or amber, on
// preview when any is green or amber. Appends one report per display
// message; nothing is appended unless the whole packet is sound.
TallyFault parseTsl5(const std::uint8_t* data, std::size_t length, std::vector<TallyReport>& out);

// TSL 5.0 on a stream: each packet follows DLE STX, and a DLE inside it is
// sent twice. Fed the bytes as they arrive, in any pieces.
class Tsl5Unstuffer {
public:
    // Appends each packet completed by these bytes to `packets`. A packet
    // ends where the next DLE STX begins, or where the PBC says it ends.
    void feed(const std::uint8_t* data, std::size_t length, std::vector<std::vector<std::uint8_t>>& packets);
    // Bytes thrown away: outside a packet, or in one longer than kTsl5Longest.
    std::size_t discarded() const { return discarded_; }

private:
    void finish(std::vector<std::vector<std::uint8_t>>& packets);
    std::vector<std::uint8_t> packet_;
    bool inPacket_ = false;
    bool escape_ = false;
    std::size_t discarded_ = 0;
};

// "TALLY OK 0120": one state per input, input 1 first. Lines of other kinds
// ("SUBSCRIBE OK TALLY") give Line and no reports; a line with any digit but
// 0, 1 or 2 is not used at all.
TallyFault parseMixerLine(const std::string& line, std::vector<TallyReport>& out);

// Cuts a byte stream into lines (LF, an optional CR before it removed). A
// line longer than kMixerLongestLine is dropped whole, up to its line feed.
class LineSplitter {
public:
    void feed(const std::uint8_t* data, std::size_t length, std::vector<std::string>& lines);
    // Lines dropped as too long.
    std::size_t dropped() const { return dropped_; }

private:
    std::string line_;
    bool overlong_ = false;
    std::size_t dropped_ = 0;
};

// Senders' side, for sending tally by hand (kdx-tally): a TSL 3.1 datagram
// (brightness full, text padded to 16 characters), a TSL 5.0 packet with one
// display message per report (program red and preview green on all three
// tallies; both amber), and that packet stuffed for a stream.
std::vector<std::uint8_t> tsl3Datagram(const TallyReport& report, const std::string& text);
std::vector<std::uint8_t> tsl5Packet(const std::vector<TallyReport>& reports, int screen = 0);
std::vector<std::uint8_t> tsl5Stuffed(const std::vector<std::uint8_t>& packet);

}  // namespace kdx
