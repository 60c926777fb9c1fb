/*
 * Tracks each lamp a camera has and sends its packet through the shared sink. The constructor
 * lists one entry per red or green lamp; update sends only lamps whose state changed, push resends
 * chosen lamps as they are, and repeat sends lit network lamps again. The told and lastSent
 * fields, both set by send, decide what update and repeat skip.
 */
#include "control/tallylamps.h"

#include <algorithm>

#include "camera/address.h"

namespace kdx {

TallyLamps::TallyLamps(const PacketSet& packets, PacketSink& sink, const std::vector<TallyCamera>& cameras,
                       const std::vector<int>& networkIds, int repeatMs)
    : packets_(packets), sink_(sink), repeat_(std::chrono::milliseconds(repeatMs)) {
    for (const TallyCamera& c : cameras) {
        const bool network = std::find(networkIds.begin(), networkIds.end(), c.id) != networkIds.end();
        // Red is listed before green; a camera with neither lamp bit gets no entry, so with no
        // such cameras any() is false.
        for (const bool green : {false, true}) {
            if ((c.lamps & (green ? kLampGreen : kLampRed)) == 0) continue;
            Lamp lamp;
            lamp.id = c.id;
            lamp.green = green;
            lamp.network = network;
            lamps_.push_back(lamp);
        }
    }
}

void TallyLamps::send(Lamp& lamp, Clock::time_point now) {
    // A copy of the template, so writing the address byte and choice leaves the shared packet set
    // untouched.
    Packet p = lamp.green ? packets_.tallygreenpkt : packets_.tallyredpkt;
    p[0] = static_cast<std::uint8_t>(addressByte(lamp.id));
    putChoice(p, lamp.on ? kChoiceOn : kChoiceOff);
    sink_.send(p.data(), p.length);
    lamp.told = true;
    lamp.lastSent = now;
}

void TallyLamps::update(const TallyLights& lights, Clock::time_point now) {
    for (Lamp& lamp : lamps_) {
        const TallyLight& l = lights[static_cast<std::size_t>(lamp.id)];
        // On program and preview at once the camera shows red only.
        const bool on = lamp.green ? l.preview && !l.program : l.program;
        // A lamp never told is sent even when off, so the first update sets every lamp's state on
        // its camera.
        if (lamp.told && on == lamp.on) continue;
        lamp.on = on;
        send(lamp, now);
    }
}

void TallyLamps::push(int id, Clock::time_point now) {
    for (Lamp& lamp : lamps_)
        if (id == 0 || lamp.id == id) send(lamp, now);
}

void TallyLamps::repeat(Clock::time_point now) {
    for (Lamp& lamp : lamps_)
        if (lamp.network && lamp.on && now - lamp.lastSent >= repeat_) send(lamp, now);
}

}  // namespace kdx
