/*
 * Defines the two detent counters; both start at zero.
 */
#include "control/knobs.h"

namespace kdx {

std::atomic<std::int32_t> cur1{0};
std::atomic<std::int32_t> cur2{0};

}  // namespace kdx
