/*
 * Holds the current program and preview state of camera ids 1 to 7 behind a mutex, built from TSL
 * reports or from a mixer's full input list, with generation_ bumped after the lock is released
 * whenever some light actually changed. Readers can compare generation() cheaply and call lights()
 * only when it moved.
 */
#include "tally/tallystate.h"

#include <utility>

namespace kdx {

TallyState::TallyState(std::vector<TallyCamera> cameras) : cameras_(std::move(cameras)) {}

void TallyState::set(int id, const TallyLight& light, bool& changed) {
    // Ids outside 1 to 7 are ignored, and so is an unchanged light, so repeated identical reports
    // never move the generation.
    if (id < 1 || id > 7 || lights_[id] == light) return;
    lights_[id] = light;
    changed = true;
}

bool TallyState::applyTsl(const TallyReport& report) {
    bool known = false, changed = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const TallyCamera& c : cameras_) {
            // Mixer-input cameras never take TSL reports; a broadcast report sets every TSL
            // camera.
            if (c.input || (c.address != report.address && report.address != kTslBroadcast)) continue;
            // Known is true for a matching camera even when its light does not change.
            known = true;
            set(c.id, TallyLight{report.program, report.preview}, changed);
        }
    }
    if (changed) generation_.fetch_add(1, std::memory_order_acq_rel);
    return known;
}

void TallyState::applyInputs(const std::vector<TallyReport>& inputs) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const TallyCamera& c : cameras_) {
            if (!c.input) continue;
            TallyLight light;
            // A camera whose input number is beyond the list goes off; e.g. "TALLY OK 12" sets
            // input 1 program, input 2 preview, and a camera on input 3 off.
            if (c.address >= 1 && static_cast<std::size_t>(c.address) <= inputs.size()) {
                const TallyReport& r = inputs[static_cast<std::size_t>(c.address) - 1];
                light = TallyLight{r.program, r.preview};
            }
            set(c.id, light, changed);
        }
    }
    if (changed) generation_.fetch_add(1, std::memory_order_acq_rel);
}

TallyLights TallyState::lights() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lights_;
}

}  // namespace kdx
