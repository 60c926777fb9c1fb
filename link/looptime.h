// Time as the event loops (the network cameras', the tally receiver's) keep
// it and their reports show it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace kdx {

using LoopClock = std::chrono::steady_clock;

inline long msSince(LoopClock::time_point then, LoopClock::time_point now) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count());
}

// "5", "0.3": a time in seconds as the reports show it.
inline std::string seconds(int ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

}  // namespace kdx
