// A pseudo-terminal standing in for the RS-485 port: the panel opens the
// slave path like a real tty, the test reads what was written from the master.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kdx::test {

using Bytes = std::vector<unsigned char>;

class PtyLine {
public:
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& slavePath() const { return slave_; }
    int masterFd() const { return master_; }
    // Everything written so far and not yet taken (waits briefly for the
    // line discipline to pass it through).
    Bytes take();
    // Splits bytes into VISCA packets (each ends with 0xFF).
    static std::vector<Bytes> packets(const Bytes& bytes);
    // Convenience: take() split into packets.
    std::vector<Bytes> takePackets() { return packets(take()); }
    // Reads and drops what is waiting, without beforeTake: how many bytes.
    // `waitMs` is how long to wait for the first byte. Keeps a line nobody
    // looks at from filling up (the benchmarks).
    std::size_t discard(int waitMs = 20);

    // Run by take() first: the panel's writer thread may still hold packets,
    // so the rigs wait for their link to drain before a test reads the line.
    std::function<void()> beforeTake;

private:
    int master_ = -1;
    std::string slave_;
};

// "81 01 04 43 00 00 08 03 FF" -> bytes, for readable expectations.
Bytes hex(const char* text);
std::string toHex(const Bytes& bytes);

}  // namespace kdx::test
