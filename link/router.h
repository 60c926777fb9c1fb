// The one sink the operations write to: each packet goes by its address byte
// (0x80 + VISCA id) to the camera serving that id, a network camera or the
// RS-485 line. Two slots with one id reach one camera, as on the line.
// Without network cameras every packet goes to the line unchanged.
#pragma once

#include "camera/address.h"
#include "link/netcameras.h"
#include "visca/packetsink.h"

namespace kdx {

class CameraRouter : public PacketSink {
public:
    explicit CameraRouter(PacketSink& line) : line_(line) {}
    // Set before the first packet; nullptr: everything on the line.
    void setNetwork(NetworkCameras* network) { network_ = network; }
    // Also hands every packet, once routed, to `observer` (the soak checks
    // what each camera receives against it); set before the first packet.
    void setObserver(PacketSink* observer) { observer_ = observer; }

    using PacketSink::send;
    void send(const std::uint8_t* data, std::size_t length) override {
        const int id = length > 0 ? addressedId(data[0]) : 0;
        if (network_ == nullptr || id == 0 || !network_->send(id, data, length)) line_.send(data, length);
        if (observer_ != nullptr) observer_->send(data, length);
    }

private:
    PacketSink& line_;
    NetworkCameras* network_ = nullptr;
    PacketSink* observer_ = nullptr;
};

}  // namespace kdx
