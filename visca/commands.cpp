#include "visca/commands.h"

#include "camera/panelflags.h"

namespace kdx {

int viscaidnum = 1;

Commands::Commands(CameraSlots& slots, PacketSet& packets, SerialLink& link, Screen& screen)
    : slots_(slots), pk_(packets), link_(link), screen_(screen) {}

void Commands::send(Packet& p) {
    p[0] = static_cast<std::uint8_t>(cam().address);
    link_.send(p);
}

void Commands::wbmode(int) {}
void Commands::wbred(int) {}
void Commands::wbblue(int) {}
void Commands::saturation(int) {}
void Commands::hue(int) {}
void Commands::sharpness(int) {}
void Commands::noisereduction(int) {}
void Commands::gamma(int) {}
void Commands::pedestal(int) {}
void Commands::exposuremode(bool) {}
void Commands::backlightfn() {}
void Commands::shutter(int) {}
void Commands::brightness(int) {}
void Commands::gain(int) {}
void Commands::iris(int) {}
void Commands::trig() {}
std::string Commands::writeshutter() const { return std::string(); }
std::string Commands::writegamma() const { return std::string(); }
void Commands::focus(int) {}
void Commands::zoom(int) {}
void Commands::pan(int) {}
void Commands::tilt(int) {}
void Commands::digizoom(int) {}
void Commands::step(int, int) {}
void Commands::autofocus() {}
void Commands::focusButton() {}
void Commands::zoomButton() {}
void Commands::tiltButton() {}
void Commands::panButton() {}
void Commands::allStop() {}
void Commands::digiZoomRev() {}
void Commands::reverse(int) {}
void Commands::vflip() {}
void Commands::hflip() {}
void Commands::infrared(bool) {}
void Commands::digizoomwrite() {}
void Commands::format(int) {}
void Commands::onscreenmenu(int) {}
void Commands::menuOnOff() {}
void Commands::viscaid(int) {}
void Commands::block485() {}

}  // namespace kdx
