// Detent counters of the two knobs. Written only by the knob decoders on the
// GPIO interrupt threads, read (never written) by the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace kdx {

extern std::atomic<std::int32_t> cur1;  // left knob
extern std::atomic<std::int32_t> cur2;  // right knob

}  // namespace kdx
