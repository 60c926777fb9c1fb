// libFuzzer target for the tally readers: the same bytes go to the TSL 3.1
// and 5.0 readers, the TSL 5.0 stream unstuffer (in two pieces), the mixer's
// line splitter and line reader, and the tally file reader. Whatever comes
// in, a reading is whole or nothing, addresses fit their protocol, pieces of
// a stream stay within their limits and the file gives at most one entry
// per camera id.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tally/tallyfile.h"
#include "tally/tsl.h"

using namespace kdx;

namespace {

// Aborting turns a broken rule into a crash that libFuzzer keeps as a failing input.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_tally: %s\n", what);
    std::abort();
}

// A TSL 3.1 address byte runs from 0x80 to 0xFE, so an accepted reading must come from exactly 18
// bytes and have an address from 0 to 126.
void checkDatagrams(const std::uint8_t* data, std::size_t size) {
    TallyReport r;
    if (parseTsl3(data, size, r) == TallyFault::Ok && (size != 18 || r.address < 0 || r.address > 126))
        fail("a TSL 3.1 reading from a datagram that is none");
    std::vector<TallyReport> reports;
    const TallyFault fault = parseTsl5(data, size, reports);
    // TSL 5.0 is all or nothing: a fault must leave the vector empty, and an Ok packet must hold
    // at least one display message.
    if (fault != TallyFault::Ok && !reports.empty()) fail("a damaged TSL 5.0 packet gave readings");
    if (fault == TallyFault::Ok && reports.empty()) fail("a TSL 5.0 packet read without a display");
    for (const TallyReport& t : reports)
        if (t.address < 0 || t.address > 0xFFFF) fail("a TSL 5.0 index beyond 16 bits");
}

void checkStreams(const std::uint8_t* data, std::size_t size) {
    // The first byte modulo size+1 picks a cut from 0 to size, so either piece may be empty; for
    // example, size 10 and a first byte of 27 give a cut at 5. Feeding two pieces checks that
    // state carries across feed calls.
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    Tsl5Unstuffer u;
    std::vector<std::vector<std::uint8_t>> packets;
    u.feed(data, cut, packets);
    u.feed(data + cut, size - cut, packets);
    for (const auto& p : packets) {
        if (p.size() < 6 || p.size() > kTsl5Longest) fail("an unstuffed packet out of bounds");
        // The little-endian PBC counts the bytes after its own two, so a PBC of 4 (bytes 04 00)
        // means a 6-byte packet, the shortest allowed.
        if (std::size_t(p[0] | (p[1] << 8)) + 2 != p.size()) fail("an unstuffed packet its PBC does not cover");
        std::vector<TallyReport> reports;
        // The result is ignored: any packet the unstuffer passes on must only parse without a
        // crash.
        parseTsl5(p.data(), p.size(), reports);
    }
    LineSplitter s;
    std::vector<std::string> lines;
    s.feed(data, cut, lines);
    s.feed(data + cut, size - cut, lines);
    for (const std::string& line : lines) {
        if (line.size() > kMixerLongestLine || line.find('\n') != std::string::npos) fail("a line out of bounds");
        std::vector<TallyReport> inputs;
        const TallyFault fault = parseMixerLine(line, inputs);
        if (fault != TallyFault::Ok && !inputs.empty()) fail("a foreign line gave readings");
        // Inputs are numbered from 1 in line order, and since each digit gives one state, no input
        // may be on program and preview at once.
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i].address != int(i) + 1 || (inputs[i].program && inputs[i].preview))
                fail("mixer inputs out of order or both at once");
    }
}

void checkFile(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TallyFile f = parseTally(text, "f");
    for (const std::string& e : f.errors) {
        if (e.rfind("kdx: tally f:", 0) != 0) fail("a report names no file and line");
        for (char c : e)
            if (static_cast<unsigned char>(c) < 0x20) fail("a report holds a control byte");
    }
    // Eight entries, so ids 1 to 7 index it directly; the range check above keeps the index in
    // bounds.
    bool seen[8] = {};
    for (const TallyCamera& c : f.cameras) {
        if (c.id < 1 || c.id > 7) fail("camera id outside 1 to 7");
        if (seen[c.id]) fail("an id named twice");
        seen[c.id] = true;
        // Only the red and green bits may be set, so any value from 0 to their union is allowed.
        if (c.lamps < 0 || c.lamps > (kLampRed | kLampGreen)) fail("a lamp no camera has");
        // Mixer inputs count from 1, so an input camera may not have address 0.
        if (c.address < 0 || c.address > 0xFFFF || (c.input && c.address < 1)) fail("an address out of range");
    }
    for (const TallySource& s : f.sources) {
        if (s.port < 1 || s.port > 65535 || s.addressLength == 0) fail("a source no socket takes");
        // The equality fails in both wrong cases: a mixer source must be connected to, and a TSL
        // source must listen.
        if ((s.protocol == TallyProtocol::Mixer) == s.listen) fail("a mixer listened for, or TSL connected to");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkDatagrams(data, size);
    checkStreams(data, size);
    checkFile(data, size);
    return 0;
}
