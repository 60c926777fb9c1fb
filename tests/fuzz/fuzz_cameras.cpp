// libFuzzer target for the cameras file reader: any bytes give at most one
// network camera per id 1 to 7, each with a host and a port a socket can
// take, and reports of one line each that name the file and a line of it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/camerasfile.h"

using namespace kdx;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_cameras: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CamerasFile f = parseCameras(text, "f");

    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;
    if (f.errors.size() > lines) fail("more reports than lines");
    for (const std::string& e : f.errors) {
        if (e.rfind("kdx: cameras f:", 0) != 0) fail("a report names no file and line");
        for (char c : e)
            if (static_cast<unsigned char>(c) < 0x20) fail("a report holds a control byte");
    }

    bool seen[8] = {};
    for (const CameraEntry& c : f.cameras) {
        if (c.id < 1 || c.id > 7) fail("camera id outside 1 to 7");
        if (seen[c.id]) fail("an id reaches two cameras");
        seen[c.id] = true;
        if (c.transport == Transport::Line) fail("a line camera among the network ones");
        if (c.host.empty()) fail("a network camera without a host");
        if (c.port < 1 || c.port > 65535) fail("a port no socket takes");
        if (c.seqZero && c.transport != Transport::ViscaIp) fail("seq=0 on a transport without sequence numbers");
    }
    return 0;
}
