// The tally file: where tally comes from and which camera id each tally
// address stands for. Installed as /etc/kdx/tally, every line commented out:
//
//   listen   tsl3   udp  0.0.0.0:8900
//   listen   tsl5   udp  0.0.0.0:8901
//   listen   tsl5   tcp  0.0.0.0:8902
//   connect  mixer  tcp  192.168.10.20:8099
//   from     192.168.10.20 192.168.10.21   # only these senders (else anyone)
//   cam 1  tsl 1     lamp red
//   cam 2  tsl 2     lamp red+green
//   cam 3  input 3   lamp none
//
// A line that cannot be read is reported and skipped; the rest still counts.
#pragma once

#include <sys/socket.h>
#include <string>
#include <vector>

namespace kdx {

enum class TallyProtocol { Tsl3, Tsl5, Mixer };

struct TallySource {
    TallyProtocol protocol = TallyProtocol::Tsl3;
    bool tcp = false;    // else UDP
    bool listen = true;  // else connect (the mixer)
    std::string host;    // an address literal
    int port = 0;
    std::string origin;  // "FILE:LINE", for reports
    sockaddr_storage address{};
    socklen_t addressLength = 0;
};

// Lamps a camera has; a bit each.
constexpr int kLampRed = 1;
constexpr int kLampGreen = 2;

struct TallyCamera {
    int id = 0;          // 1 to 7
    bool input = false;  // a mixer input; else a TSL address or index
    int address = 0;
    int lamps = 0;  // kLampRed | kLampGreen
};

struct TallyFile {
    std::vector<TallySource> sources;
    std::vector<sockaddr_storage> from;  // empty: any sender
    std::vector<TallyCamera> cameras;    // at most one per id
    // One "kdx: tally FILE:LINE: reason" per fault, without the line feed.
    std::vector<std::string> errors;
};

// "tsl3 udp 0.0.0.0:8900", as reports name a source.
std::string sourceName(const TallySource& source);

constexpr long kTallyFileLimit = 64 * 1024;

TallyFile parseTally(const std::string& text, const std::string& name);
// Only a regular file of at most kTallyFileLimit bytes is read. A missing
// file is reported only when it was asked for by name (`mustExist`).
TallyFile readTallyFile(const std::string& path, bool mustExist);

}  // namespace kdx
