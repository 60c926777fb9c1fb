// The tally of each camera id, written by the tally receiver's thread and
// read by the screen's tick: a generation counter says cheaply whether
// anything changed since the last look.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "tally/tallyfile.h"
#include "tally/tsl.h"

namespace kdx {

struct TallyLight {
    bool program = false;
    bool preview = false;
    bool operator==(const TallyLight& o) const { return program == o.program && preview == o.preview; }
    bool operator!=(const TallyLight& o) const { return !(*this == o); }
};

// Indexed by camera id 1 to 7 (entry 0 unused).
using TallyLights = std::array<TallyLight, 8>;

class TallyState {
public:
    explicit TallyState(std::vector<TallyCamera> cameras);

    // A TSL display's tally (TSL 3.1 address or 5.0 index; kTslBroadcast
    // reaches every TSL camera). False when no camera has that address.
    bool applyTsl(const TallyReport& report);
    // A mixer's full "TALLY OK" line: inputs it does not list are off.
    void applyInputs(const std::vector<TallyReport>& inputs);

    // Moves on whenever a camera's tally changed.
    unsigned generation() const { return generation_.load(std::memory_order_acquire); }
    TallyLights lights() const;
    const std::vector<TallyCamera>& cameras() const { return cameras_; }

private:
    void set(int id, const TallyLight& light, bool& changed);

    const std::vector<TallyCamera> cameras_;
    mutable std::mutex mutex_;
    TallyLights lights_{};
    std::atomic<unsigned> generation_{0};
};

}  // namespace kdx
