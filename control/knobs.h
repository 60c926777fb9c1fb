// Detent counters of the two knobs. Written only by the knob decoders on the
// GPIO interrupt threads, read (never written) by the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace kdx {

extern std::atomic<std::int32_t> cur1;  // left knob
extern std::atomic<std::int32_t> cur2;  // right knob

// Detents between two readings of a knob counter. The counters wrap after a
// very long run, so the difference is taken modulo 2^32 like the counter.
inline int knobDelta(std::int32_t current, std::int32_t previous) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(current) - static_cast<std::uint32_t>(previous));
}

}  // namespace kdx
