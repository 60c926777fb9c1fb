// libFuzzer target for the reader of what cameras send back: the input's
// first byte picks the framing (visca-ip, datagram, stream), the rest is cut
// into reads at the 0xFE bytes. Every packet read ends in FF and is no longer
// than a reader keeps, a visca-ip payload is at most 16 bytes, a stream's
// unfinished packet stays short, and the datagram framings keep nothing
// between reads. The reply classifier reads every packet without fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/viscaip.h"

using namespace kdx;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_replies: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const viscaip::Framing framing = data[0] % 3 == 0   ? viscaip::Framing::ViscaIp
                                     : data[0] % 3 == 1 ? viscaip::Framing::Datagram
                                                        : viscaip::Framing::Stream;
    std::vector<std::uint8_t> pending;
    std::size_t start = 1;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] != 0xFE) continue;
        // A copy of exactly the read's bytes, so that reading past it shows.
        const std::vector<std::uint8_t> read(data + start, data + i);
        for (const viscaip::Frame& f : viscaip::split(framing, read.data(), read.size(), pending)) {
            if (f.payload.empty()) fail("an empty packet");
            if (framing == viscaip::Framing::ViscaIp) {
                if (f.payload.size() > viscaip::kMaxPayload) fail("a payload longer than a frame holds");
            } else {
                if (f.payload.back() != 0xFF) fail("a packet without its terminator");
                if (f.payload.size() > viscaip::kLongestPacket) fail("a packet longer than a reader keeps");
                if (f.type != viscaip::kReply) fail("a plain packet that is no reply");
            }
            const viscaip::Reply r = viscaip::classify(f.payload.data(), f.payload.size());
            if (r.kind == viscaip::ReplyKind::Error && viscaip::errorName(r.error) == nullptr) fail("an unnamed error");
        }
        if (pending.size() >= viscaip::kLongestPacket) fail("a stream keeps too much");
        if (framing != viscaip::Framing::Stream && !pending.empty()) fail("a datagram left something behind");
        start = i + 1;
    }
    return 0;
}
