/*
 * Builds the panel's catalogue of VISCA packet templates and the encoders that patch values into
 * them in place. The PacketSet constructor gives each template its fixed bytes and, where it
 * carries a value, a layout naming the value's kind and first byte. putValue, putChoice and
 * putSpeeds write only through that layout, so a call touches a template's value bytes and nothing
 * else. all() lists every template in a fixed order, which is the order
 * DecodedPacket::templateIndex counts in.
 */
#include "visca/packets.h"

#include <algorithm>

namespace kdx {

// length records how many bytes the packet really has. Array slots past it stay zero from the
// bytes{} initializer, and PacketSink::send writes only the first length bytes.
Packet::Packet(std::initializer_list<std::uint8_t> init) : length(init.size()) {
    std::copy(init.begin(), init.end(), bytes.begin());
}

// Delegating first sets bytes and length before name and layout are set. A template built without
// a layout keeps kind None, so every byte is fixed and no put function changes it.
Packet::Packet(const char* words, std::initializer_list<std::uint8_t> init, ValueLayout value) : Packet(init) {
    name = words;
    layout = value;
}

// Counts the bytes from layout.at that the value fills. For example, NibblePair is 4 because the
// one byte goes out twice as 0p 0q 0p 0q, and each drive kind is 2, pan speed then tilt speed. The
// return after the switch is reached only for a kind outside the enumerators.
std::size_t ValueLayout::width() const {
    switch (kind) {
    case ValueKind::None: return 0;
    case ValueKind::Byte:
    case ValueKind::Choice: return 1;
    case ValueKind::TwoNibbles:
    case ValueKind::PanDrive:
    case ValueKind::TiltDrive: return 2;
    case ValueKind::FourNibbles:
    case ValueKind::NibblePair: return 4;
    }
    return 0;
}

// For the red gain value 131, the bytes are 131 / 16 = 8 and 131 % 16 = 3, giving 08 03. A value
// above 255 puts a byte above 0x0F in the first slot (300 gives 12 0C), which a reader counts as a
// nibble-range fault.
void putTwoNibbles(Packet& p, std::size_t at, int value) {
    p[at] = static_cast<std::uint8_t>(value / 16);
    p[at + 1] = static_cast<std::uint8_t>(value % 16);
}

// For 0x1234, the bytes are 01 02 03 04. Only the three lower nibbles are masked, so for a value
// of 0x10000 or more the first byte keeps bits above its nibble, cut to its low 8 bits.
void putFourNibbles(Packet& p, std::size_t at, int value) {
    p[at] = static_cast<std::uint8_t>(value >> 12);
    p[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0x0F);
    p[at + 2] = static_cast<std::uint8_t>((value >> 4) & 0x0F);
    p[at + 3] = static_cast<std::uint8_t>(value & 0x0F);
}

void putByte(Packet& p, std::size_t at, int value) { p[at] = static_cast<std::uint8_t>(value); }

// Choice, drive and None layouts fall to the default case and leave the packet untouched. Those
// kinds are written by putChoice and putSpeeds, or not at all.
void putValue(Packet& p, int value) {
    const std::size_t at = p.layout.at;
    switch (p.layout.kind) {
    case ValueKind::TwoNibbles: putTwoNibbles(p, at, value); break;
    case ValueKind::FourNibbles: putFourNibbles(p, at, value); break;
    case ValueKind::Byte: putByte(p, at, value); break;
    // For 0x5A, the four bytes become 05 0A 05 0A, starting at layout.at. value >> 4 is not
    // masked, so a value above 0xFF sends a first nibble byte above 0x0F.
    case ValueKind::NibblePair:
        putByte(p, at, value >> 4);
        putByte(p, at + 1, value & 0x0F);
        putByte(p, at + 2, value >> 4);
        putByte(p, at + 3, value & 0x0F);
        break;
    default: break;
    }
}

// A non-Choice template, or an index at or past choiceCount, leaves the packet as it was. For
// example, backlight with kChoiceOff writes 0x03 into byte 4.
void putChoice(Packet& p, std::size_t index) {
    if (p.layout.kind != ValueKind::Choice || index >= p.layout.choiceCount) return;
    p[p.layout.at] = p.layout.choices[index].byte;
}

// Pan goes to `at` and tilt to `at` + 1 for both drive kinds. The direction bytes after them stay
// as the template set them. For example, panright at 4 with putSpeeds(p, 3, 12) gives bytes 4 and
// 5 the values 03 0C. Speeds are not clamped here to kPanSpeedLow..kPanSpeedHigh or to the tilt
// range.
void putSpeeds(Packet& p, int pan, int tilt) {
    if (p.layout.kind != ValueKind::PanDrive && p.layout.kind != ValueKind::TiltDrive) return;
    putByte(p, p.layout.at, pan);
    putByte(p, p.layout.at + 1, tilt);
}

// clang-format off
PacketSet::PacketSet()
    // template    {the operation in words, its bytes, the layout of its value: kind, first byte}
    : wbmanualpkt  {"white balance manual",   {0x81, 0x01, 0x04, 0x35, 0x05, 0xFF}},
      rgainpkt     {"red gain",               {0x81, 0x01, 0x04, 0x43, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      bgainpkt     {"blue gain",              {0x81, 0x01, 0x04, 0x44, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      wbautopkt    {"white balance auto",     {0x81, 0x01, 0x04, 0x35, 0x00, 0xFF}},
      wbatwpkt     {"white balance ATW",      {0x81, 0x01, 0x04, 0x35, 0x04, 0xFF}},
      wbonepushpkt {"white balance one-push", {0x81, 0x01, 0x04, 0x35, 0x03, 0xFF}},
      wbtriggerpkt {"one-push trigger",       {0x81, 0x01, 0x04, 0x10, 0x05, 0xFF}},
      wbindoorpkt  {"white balance indoor",   {0x81, 0x01, 0x04, 0x35, 0x01, 0xFF}},
      wboutdoorpkt {"white balance outdoor",  {0x81, 0x01, 0x04, 0x35, 0x02, 0xFF}},
      colorpkt     {"saturation",             {0x81, 0x01, 0x04, 0x49, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::Byte, 7}},
      huepkt       {"hue",                    {0x81, 0x01, 0x04, 0x4F, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::Byte, 7}},
      aperturepkt  {"detail",                 {0x81, 0x01, 0x04, 0x42, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      nrpkt        {"noise reduction",        {0x81, 0x01, 0x04, 0x53, 0x00, 0xFF}, {ValueKind::Byte, 4}},
      gammapkt     {"gamma",                  {0x81, 0x01, 0x04, 0x5B, 0x00, 0xFF}, {ValueKind::Byte, 4}},
      pedestalpkt  {"pedestal",               {0x81, 0x01, 0x04, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 8}},
      aeautopkt    {"exposure auto",          {0x81, 0x01, 0x04, 0x39, 0x00, 0xFF}},
      aeoffsetpkt  {"AE offset on",           {0x81, 0x01, 0x04, 0x3E, 0x02, 0xFF}},
      aemanualpkt  {"exposure manual",        {0x81, 0x01, 0x04, 0x39, 0x03, 0xFF}},
      backlightpkt {"backlight",              {0x81, 0x01, 0x04, 0x33, 0x02, 0xFF}, choiceAt(4, kOnOff)},
      shutterpkt   {"shutter",                {0x81, 0x01, 0x04, 0x4A, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      irispkt      {"iris",                   {0x81, 0x01, 0x04, 0x4B, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      gainpkt      {"gain",                   {0x81, 0x01, 0x04, 0x4C, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      brightpkt    {"AE offset",              {0x81, 0x01, 0x04, 0x4E, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 6}},
      mfpkt        {"manual focus",           {0x81, 0x01, 0x04, 0x38, 0x03, 0xFF}},
      afpkt        {"auto focus",             {0x81, 0x01, 0x04, 0x38, 0x02, 0xFF}},
      focuspkt     {"focus position",         {0x81, 0x01, 0x04, 0x48, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::FourNibbles, 4}},
      zoompkt      {"zoom position",          {0x81, 0x01, 0x04, 0x47, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::FourNibbles, 4}},
      dzoomonpkt   {"digital zoom on",        {0x81, 0x01, 0x04, 0x06, 0x02, 0xFF}},
      dzoomtelepkt {"digital zoom tele",      {0x81, 0x01, 0x04, 0x06, 0x20, 0xFF}},
      dzoomwidepkt {"digital zoom wide",      {0x81, 0x01, 0x04, 0x06, 0x30, 0xFF}},
      dzoompkt     {"digital zoom position",  {0x81, 0x01, 0x04, 0x46, 0x00, 0x00, 0x00, 0x00, 0xFF}, {ValueKind::NibblePair, 4}},
      tiltuppkt    {"tilt up",                {0x81, 0x01, 0x06, 0x01, 0x0C, 0x01, 0x03, 0x01, 0xFF}, {ValueKind::TiltDrive, 4}},
      tiltdownpkt  {"tilt down",              {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x03, 0x02, 0xFF}, {ValueKind::TiltDrive, 4}},
      panleftpkt   {"pan left",               {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x01, 0x03, 0xFF}, {ValueKind::PanDrive, 4}},
      panrightpkt  {"pan right",              {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x02, 0x03, 0xFF}, {ValueKind::PanDrive, 4}},
      ptstoppkt    {"pan-tilt stop",          {0x81, 0x01, 0x06, 0x01, 0x0C, 0x0C, 0x03, 0x03, 0xFF}},
      fliponpkt    {"vertical flip on",       {0x81, 0x01, 0x04, 0x66, 0x02, 0xFF}},
      flipoffpkt   {"vertical flip off",      {0x81, 0x01, 0x04, 0x66, 0x03, 0xFF}},
      mirroronpkt  {"mirror on",              {0x81, 0x01, 0x04, 0x61, 0x02, 0xFF}},
      mirroroffpkt {"mirror off",             {0x81, 0x01, 0x04, 0x61, 0x03, 0xFF}},
      icronpkt     {"infrared on",            {0x81, 0x01, 0x04, 0x01, 0x02, 0xFF}},
      icroffpkt    {"infrared off",           {0x81, 0x01, 0x04, 0x01, 0x03, 0xFF}},
      autoicronpkt {"auto infrared on",       {0x81, 0x01, 0x04, 0x51, 0x02, 0xFF}},
      autoicroffpkt{"auto infrared off",      {0x81, 0x01, 0x04, 0x51, 0x03, 0xFF}},
      menupkt      {"menu",                   {0x81, 0x01, 0x06, 0x06, 0x00, 0xFF}, choiceAt(4, kMenuKeys)},
      formatpkt    {"output format",          {0x81, 0x01, 0x04, 0x24, 0x72, 0x00, 0x00, 0xFF}, {ValueKind::TwoNibbles, 5}},
      tallyredpkt  {"red tally lamp",         {0x81, 0x01, 0x7E, 0x01, 0x0A, 0x00, 0x03, 0xFF}, choiceAt(6, kOnOff)},
      tallygreenpkt{"green tally lamp",       {0x81, 0x01, 0x7E, 0x01, 0x0A, 0x01, 0x03, 0xFF}, choiceAt(6, kOnOff)} {}
// clang-format on

std::array<const Packet*, PacketSet::kCount> PacketSet::all() const {
    // The list holds 48 entries, matching kCount. Its order is the catalogue order, so reordering
    // it changes every stored templateIndex. The pointers refer to this PacketSet's members and
    // stay valid only while the PacketSet lives.
    return {&wbmanualpkt,  &rgainpkt,      &bgainpkt,    &wbautopkt,   &wbatwpkt,     &wbonepushpkt, &wbtriggerpkt,
            &wbindoorpkt,  &wboutdoorpkt,  &colorpkt,    &huepkt,      &aperturepkt,  &nrpkt,        &gammapkt,
            &pedestalpkt,  &aeautopkt,     &aeoffsetpkt, &aemanualpkt, &backlightpkt, &shutterpkt,   &irispkt,
            &gainpkt,      &brightpkt,     &mfpkt,       &afpkt,       &focuspkt,     &zoompkt,      &dzoomonpkt,
            &dzoomtelepkt, &dzoomwidepkt,  &dzoompkt,    &tiltuppkt,   &tiltdownpkt,  &panleftpkt,   &panrightpkt,
            &ptstoppkt,    &fliponpkt,     &flipoffpkt,  &mirroronpkt, &mirroroffpkt, &icronpkt,     &icroffpkt,
            &autoicronpkt, &autoicroffpkt, &menupkt,     &formatpkt,   &tallyredpkt,  &tallygreenpkt};
}

}  // namespace kdx
