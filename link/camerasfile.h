// The cameras file: which camera address (VISCA id 1 to 7) is reached over
// the network instead of the RS-485 line. One line per id:
//
//   3  visca-ip  192.168.10.53        # framed UDP, port 52381 unless given
//   4  udp       192.168.10.54:1259   # plain packets in datagrams
//   5  tcp       cam5.studio.lan:5678 # plain packets on a stream
//   1  line
//
// An id left out, or named on a line that cannot be read, stays on the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kdx {

enum class Transport { Line, ViscaIp, Udp, Tcp };

// "line", "visca-ip", "udp", "tcp".
const char* transportName(Transport t);

struct CameraEntry {
    int id = 0;          // 1 to 7
    int line = 0;        // in the file
    std::string origin;  // "FILE:LINE", for reports
    Transport transport = Transport::Line;
    std::string host;  // a name or an address literal, without brackets
    int port = 0;
    bool seqZero = false;  // visca-ip: every packet carries sequence number 0
};

struct CamerasFile {
    std::vector<CameraEntry> cameras;  // network cameras only, at most one per id
    // One "kdx: cameras FILE:LINE: reason" (or "kdx: cameras FILE: reason")
    // per fault, without the line feed.
    std::vector<std::string> errors;
};

// "HOST", "HOST:PORT", "[V6]", "[V6]:PORT" or a bare IPv6 literal (two or
// more colons, no port): the one reader of a camera's or a listener's
// address. `port` is left alone when none is given; it must be 1 to 65535
// (0 too with `allowZero`: a free port). Returns the reason it cannot be
// read, or an empty string.
std::string readHostPort(const std::string& where, std::string& host, int& port, bool allowZero = false);

// The syntax the panel's small settings files share (this one and the tally
// file): lines of words separated by blanks, '#' to the line's end a comment,
// blank lines skipped. A line longer than kLongestWordLine is not read.
constexpr std::size_t kLongestWordLine = 1024;
struct WordLine {
    int number = 0;  // in the file, from 1
    std::vector<std::string> words;
    bool tooLong = false;  // words left empty
};
std::vector<WordLine> wordLines(const std::string& text);
// A word as a report shows it: printable, at most 40 characters, quoted.
std::string shownWord(const std::string& word);

// The default port of the framed UDP kind.
constexpr int kViscaIpPort = 52381;
// Larger files are not read at all: the panel's own files are small, and a
// runaway file must not cost the start-up its memory.
constexpr long kCamerasFileLimit = 64 * 1024;

// Reads the text of a cameras file; `name` is the path shown in reports.
CamerasFile parseCameras(const std::string& text, const std::string& name);

// Reads the file at `path` without blocking: only a regular file of at most
// kCamerasFileLimit bytes is read. A missing file is reported only when it
// was asked for by name (`mustExist`); the default path may be absent.
CamerasFile readCamerasFile(const std::string& path, bool mustExist);

}  // namespace kdx
