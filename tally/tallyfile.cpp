/*
 * Reads the tally configuration, a text file of word lines that name tally sources (listen or
 * connect), allowed sender addresses (from) and each camera's tally address. readTallyFile()
 * checks that the file exists, reads it up to a size cap and passes the text to parseTally().
 * parseTally() walks wordLines() and sends each line, by its first word, to sourceLine(),
 * hostPort() and literal(), or to cameraLine(). A bad line adds a "name:line: reason" error and is
 * skipped, so the other lines still take effect.
 */
#include "tally/tallyfile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>

#include "camera/atomicfile.h"
#include "link/camerasfile.h"

namespace kdx {

namespace {

constexpr int kMaxAddress = 0xFFFF;  // TSL 5.0 indexes are 16 bits

// A decimal number from `low` to `high`, else -1.
long number(const std::string& s, long low, long high) {
    // The six-digit cap keeps the value far below any long overflow before the range check.
    // Leading zeros are accepted: "007" gives 7.
    if (s.empty() || s.size() > 6) return -1;
    long v = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v >= low && v <= high ? v : -1;
}

// An address literal, IPv4 or IPv6 (no names: nothing may wait for a name
// server at the start).
bool literal(const std::string& host, int port, sockaddr_storage& out, socklen_t& length) {
    // Zeroing first leaves the unused bytes of the storage zero. Only numeric literals are parsed,
    // so nothing here blocks on a name lookup. The `from` lines pass port 0.
    out = sockaddr_storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
        return true;
    }
    return false;
}

// "ADDRESS:PORT" or "[V6]:PORT"; the reason when it cannot be read.
std::string hostPort(const std::string& word, TallySource& s) {
    // Splitting at the last colon lets IPv6 through: "[::1]:5000" gives the host "[::1]", which is
    // stripped to "::1", and port 5000.
    std::size_t colon = word.rfind(':');
    if (colon == std::string::npos) return "needs ADDRESS:PORT, not " + shownWord(word);
    std::string host = word.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const long port = number(word.substr(colon + 1), 1, 65535);
    if (port < 0) return "bad port in " + shownWord(word);
    if (!literal(host, int(port), s.address, s.addressLength))
        return "needs an IPv4 or IPv6 address, not " + shownWord(host);
    s.host = host;
    s.port = int(port);
    return std::string();
}

std::string sourceLine(const std::vector<std::string>& w, TallySource& s) {
    // listen is set before the size check, so it is filled in even when the line is refused.
    s.listen = w[0] == "listen";
    if (w.size() != 4) return w[0] + " needs KIND udp|tcp ADDRESS:PORT";
    if (w[1] == "tsl3") {
        s.protocol = TallyProtocol::Tsl3;
    } else if (w[1] == "tsl5") {
        s.protocol = TallyProtocol::Tsl5;
    } else if (w[1] == "mixer") {
        s.protocol = TallyProtocol::Mixer;
    } else {
        return "unknown tally kind " + shownWord(w[1]) + " (tsl3, tsl5 or mixer)";
    }
    if (w[2] != "udp" && w[2] != "tcp") return "unknown carrier " + shownWord(w[2]) + " (udp or tcp)";
    s.tcp = w[2] == "tcp";
    // The allowed combinations are: mixer only as connect over tcp, TSL only as listen, TSL 3.1
    // only over udp, and TSL 5.0 over either carrier.
    if (s.protocol == TallyProtocol::Mixer && (s.listen || !s.tcp)) return "the mixer is reached by connect mixer tcp";
    if (s.protocol != TallyProtocol::Mixer && !s.listen) return "TSL is received: listen, not connect";
    if (s.protocol == TallyProtocol::Tsl3 && s.tcp) return "TSL 3.1 comes by udp";
    return hostPort(w[3], s);
}

std::string cameraLine(const std::vector<std::string>& w, TallyCamera& c) {
    if (w.size() < 4) return "needs cam ID tsl|input N [lamp red|red+green|none]";
    // Ids 1 to 7 index firstLine[8] in parseTally(), so slot 0 is never used.
    const long id = number(w[1], 1, 7);
    if (id < 0) return "camera id must be 1 to 7, not " + shownWord(w[1]);
    c.id = int(id);
    if (w[2] == "tsl") {
        c.input = false;
        const long a = number(w[3], 0, kMaxAddress);
        if (a < 0) return "tsl address must be 0 to 65535, not " + shownWord(w[3]);
        c.address = int(a);
    } else if (w[2] == "input") {
        c.input = true;
        const long a = number(w[3], 1, 9999);
        if (a < 0) return "input must be 1 to 9999, not " + shownWord(w[3]);
        c.address = int(a);
    } else {
        return "unknown tally address " + shownWord(w[2]) + " (tsl or input)";
    }
    // A four-word line keeps the lamps a TallyCamera starts with.
    if (w.size() == 4) return std::string();
    if (w.size() != 6 || w[4] != "lamp") return "after the address only lamp red|red+green|none";
    if (w[5] == "red") {
        c.lamps = kLampRed;
    } else if (w[5] == "red+green") {
        c.lamps = kLampRed | kLampGreen;
    } else if (w[5] == "none") {
        c.lamps = 0;
    } else {
        return "unknown lamp " + shownWord(w[5]) + " (red, red+green or none)";
    }
    return std::string();
}

}  // namespace

// An IPv6 host contains a colon and so is bracketed, as in "tsl5 tcp [::1]:5000". Whether the
// source listens or connects is not shown.
std::string sourceName(const TallySource& s) {
    const char* kind = s.protocol == TallyProtocol::Tsl3   ? "tsl3"
                       : s.protocol == TallyProtocol::Tsl5 ? "tsl5"
                                                           : "mixer";
    const bool v6 = s.host.find(':') != std::string::npos;
    return std::string(kind) + (s.tcp ? " tcp " : " udp ") + (v6 ? "[" + s.host + "]" : s.host) + ":" +
           std::to_string(s.port);
}

TallyFile parseTally(const std::string& text, const std::string& name) {
    TallyFile out;
    // Holds the line of each id's first accepted cam line, so the first line wins and a later one
    // with the same id is reported and skipped.
    int firstLine[8] = {};
    for (const WordLine& l : wordLines(text)) {
        const int line = l.number;
        const std::vector<std::string>& w = l.words;
        const auto fault = [&](const std::string& reason) {
            out.errors.push_back("kdx: tally " + name + ":" + std::to_string(line) + ": " + reason);
        };
        // An overlong line is reported and its words are not read at all.
        if (l.tooLong) {
            fault("line longer than " + std::to_string(kLongestWordLine) + " characters");
            continue;
        }
        const std::string origin = name + ":" + std::to_string(line);
        if (w[0] == "listen" || w[0] == "connect") {
            TallySource s;
            s.origin = origin;
            const std::string reason = sourceLine(w, s);
            if (!reason.empty()) {
                fault(reason);
                continue;
            }
            out.sources.push_back(s);
        } else if (w[0] == "from") {
            // Each bad address is reported on its own, and the good addresses on the same line are
            // still kept.
            if (w.size() < 2) fault("from needs one or more addresses");
            for (std::size_t i = 1; i < w.size(); ++i) {
                sockaddr_storage a{};
                socklen_t length = 0;
                if (literal(w[i], 0, a, length)) {
                    out.from.push_back(a);
                } else {
                    fault("from takes IPv4 or IPv6 addresses, not " + shownWord(w[i]));
                }
            }
        } else if (w[0] == "cam") {
            TallyCamera c;
            const std::string reason = cameraLine(w, c);
            if (!reason.empty()) {
                fault(reason);
                continue;
            }
            if (firstLine[c.id] != 0) {
                fault("camera " + std::to_string(c.id) + " is named again (first on line " +
                      std::to_string(firstLine[c.id]) + "); this line is skipped");
                continue;
            }
            firstLine[c.id] = line;
            out.cameras.push_back(c);
        } else {
            fault("unknown word " + shownWord(w[0]) + " (listen, connect, from or cam)");
        }
    }
    return out;
}

TallyFile readTallyFile(const std::string& path, bool mustExist) {
    TallyFile out;
    const auto fault = [&](const std::string& reason) {
        out.errors.push_back("kdx: tally " + path + ": " + reason + "; no tally");
    };
    struct stat st {};
    // A missing file is quiet unless mustExist is set; any other stat error is always reported,
    // and the result has no tally.
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || mustExist) fault(std::strerror(errno));
        return out;
    }
    std::string text, error;
    // Reading one byte past the limit lets an oversized file be caught by its size instead of
    // being cut short silently.
    if (!readFileCapped(path, kTallyFileLimit + 1, text, &error)) {
        fault(error);
        return out;
    }
    if (text.size() > static_cast<std::size_t>(kTallyFileLimit)) {
        fault("larger than " + std::to_string(kTallyFileLimit / 1024) + " KiB, not read");
        return out;
    }
    // Errors from parsing carry a line number and lack "; no tally", because the lines that parsed
    // are still used.
    return parseTally(text, path);
}

}  // namespace kdx
