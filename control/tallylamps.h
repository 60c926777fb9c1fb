// The cameras' own tally lamps: the packet for a lamp whose state changed,
// the whole lamp state when a camera gets its full state, and "on" again
// every 10 s for network cameras, which turn a lamp off after 15 s without
// one. Runs on the screen's thread; packets go to the same sink as every
// other packet, so pacing and coalescing apply to them too.
#pragma once

#include <chrono>
#include <vector>

#include "tally/tallyfile.h"
#include "tally/tallystate.h"
#include "visca/packets.h"
#include "visca/packetsink.h"

namespace kdx {

class TallyLamps {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kRepeatMs = 10000;

    // `networkIds`: the camera ids reached over the network (the cameras file).
    TallyLamps(const PacketSet& packets, PacketSink& sink, const std::vector<TallyCamera>& cameras,
               const std::vector<int>& networkIds, int repeatMs = kRepeatMs);

    // Sends the lamps that differ from what each camera was last told.
    void update(const TallyLights& lights, Clock::time_point now);
    // Sends every lamp of camera `id` (0: of every camera), changed or not.
    void push(int id, Clock::time_point now);
    // Sends "on" again to each network camera whose lamp has been on for
    // repeatMs since it was last told.
    void repeat(Clock::time_point now);
    // Whether any camera has a lamp at all.
    bool any() const { return !lamps_.empty(); }

private:
    struct Lamp {
        int id = 0;
        bool green = false;  // else the red lamp
        bool network = false;
        bool on = false;
        bool told = false;  // the camera was sent this lamp's state
        Clock::time_point lastSent;
    };
    void send(Lamp& lamp, Clock::time_point now);

    const PacketSet& packets_;
    PacketSink& sink_;
    std::vector<Lamp> lamps_;
    Clock::duration repeat_;
};

}  // namespace kdx
