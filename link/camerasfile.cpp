/*
 * Reads the cameras file. readCamerasFile checks that the path is a regular file, reads it up to
 * kCamerasFileLimit bytes and passes the text to parseCameras. parseCameras splits it with
 * wordLines, checks each line with parseLine and readHostPort, and adds one report per fault. Only
 * network entries whose id is named once reach the result. shownWord quotes the words that reports
 * show, and readHostPort is shared with other address readers.
 */
#include "link/camerasfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace kdx {

namespace {

bool allDigits(const std::string& s) {
    // False on empty text, so no caller needs its own empty check.
    if (s.empty()) return false;
    for (const char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Host names and address literals: letters, digits and . - _ : % (an IPv6
// zone). Anything else never reaches the resolver.
bool plausibleHost(const std::string& host) {
    // Only the length and the characters are checked: a text like ".." passes here and is left to
    // the resolver.
    if (host.empty() || host.size() > 253) return false;
    for (const char ch : host) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
                        ch == '-' || ch == '_' || ch == ':' || ch == '%';
        if (!ok) return false;
    }
    return true;
}

// Reads one line's words; returns the reason it cannot be used, or nothing.
std::string parseLine(const std::vector<std::string>& words, CameraEntry& entry) {
    // words is never empty, because wordLines drops lines without words; only a single digit 1 to
    // 7 passes, so "07" and "8" are refused.
    const std::string& idText = words[0];
    if (!allDigits(idText) || idText.size() > 1 || idText[0] < '1' || idText[0] > '7')
        return "camera id must be 1 to 7, not " + shownWord(idText);
    // Set only once the id is valid; on a bad id it stays 0, so parseCameras neither counts it as
    // named nor adds a camera-specific note.
    entry.id = idText[0] - '0';
    if (words.size() < 2) return "no transport after camera " + idText + " (line, visca-ip, udp or tcp)";
    const std::string& kind = words[1];
    if (kind == "line") {
        entry.transport = Transport::Line;
        if (words.size() > 2) return "line takes no address, found " + shownWord(words[2]);
        return std::string();
    }
    if (kind == "visca-ip") {
        entry.transport = Transport::ViscaIp;
        // The default port is set before the address is read: "visca-ip HOST" keeps 52381, while
        // "visca-ip HOST:1259" replaces it.
        entry.port = kViscaIpPort;
    } else if (kind == "udp") {
        entry.transport = Transport::Udp;
    } else if (kind == "tcp") {
        entry.transport = Transport::Tcp;
    } else {
        return "unknown transport " + shownWord(kind) + " (line, visca-ip, udp or tcp)";
    }
    if (words.size() < 3)
        return std::string(transportName(entry.transport)) +
               (entry.transport == Transport::ViscaIp ? " needs an address" : " needs HOST:PORT");
    int port = 0;
    const std::string reason = readHostPort(words[2], entry.host, port);
    if (!reason.empty()) return reason;
    // readHostPort leaves port untouched when none is given, and 0 is refused without allowZero,
    // so 0 here means no port was written.
    if (port != 0) {
        entry.port = port;
    } else if (entry.transport != Transport::ViscaIp) {
        return std::string(transportName(entry.transport)) + " needs a port: HOST:PORT, not " + shownWord(words[2]);
    }
    // Options are accepted only for visca-ip, and "seq=0" written twice is accepted.
    for (std::size_t i = 3; i < words.size(); ++i) {
        if (words[i] == "seq=0" && entry.transport == Transport::ViscaIp) {
            entry.seqZero = true;
        } else {
            return "unknown option " + shownWord(words[i]) +
                   (entry.transport == Transport::ViscaIp ? " (only seq=0)" : " (no options for this transport)");
        }
    }
    return std::string();
}

}  // namespace

std::string readHostPort(const std::string& where, std::string& host, int& port, bool allowZero) {
    std::string portText;
    // Bracketed form: the host is the text between the brackets, and what follows ']' must be
    // empty or ":PORT".
    if (!where.empty() && where[0] == '[') {
        const std::size_t close = where.find(']');
        if (close == std::string::npos) return "no ']' in " + shownWord(where);
        host = where.substr(1, close - 1);
        const std::string rest = where.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return "bad address " + shownWord(where);
            portText = rest.substr(1);
            if (portText.empty()) return "bad port " + shownWord(portText);
        }
    } else {
        const std::size_t colon = where.find(':');
        // Exactly one colon means HOST:PORT; two or more mean a bare IPv6 literal, which is taken
        // whole with no port.
        if (colon != std::string::npos && where.find(':', colon + 1) == std::string::npos) {
            host = where.substr(0, colon);
            portText = where.substr(colon + 1);
            if (portText.empty()) return "bad port " + shownWord(portText);
        } else {
            host = where;  // no colon, or an IPv6 literal without a port
        }
    }
    // Catches ":1259" and "[]", which leave nothing before the port.
    if (host.empty()) return "no host in " + shownWord(where);
    if (!plausibleHost(host)) return "bad host " + shownWord(host);
    if (!portText.empty()) {
        // The length test runs before std::stoi, which would throw on a very long digit string;
        // "65536" passes the length test but fails the range, and "0" fails unless allowZero.
        if (!allDigits(portText) || portText.size() > 5 || std::stoi(portText) < (allowZero ? 0 : 1) ||
            std::stoi(portText) > 65535)
            return "bad port " + shownWord(portText);
        port = std::stoi(portText);
    }
    return std::string();
}

const char* transportName(Transport t) {
    switch (t) {
    case Transport::Line: return "line";
    case Transport::ViscaIp: return "visca-ip";
    case Transport::Udp: return "udp";
    case Transport::Tcp: return "tcp";
    }
    // Reached only by a value outside the four enumerators.
    return "line";
}

std::vector<WordLine> wordLines(const std::string& text) {
    std::vector<WordLine> out;
    std::size_t at = 0;
    // Every line is numbered, blank and comment lines included, so reports match an editor's line
    // numbers; a final line feed adds no empty extra line.
    for (int number = 1; at < text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        WordLine l;
        l.number = number;
        // Length is measured before the comment is cut, so a long comment line is also refused;
        // such a line is kept, with no words, so that it can be reported.
        if (line.size() > kLongestWordLine) {
            l.tooLong = true;
            out.push_back(l);
            continue;
        }
        const std::size_t hash = line.find('#');
        // A '#' cuts the line even inside a word: "HOST#x" becomes "HOST".
        if (hash != std::string::npos) line.erase(hash);
        for (char& ch : line)
            if (ch == '\t' || ch == '\r' || ch == '\v' || ch == '\f') ch = ' ';
        std::istringstream words(line);
        for (std::string w; words >> w;) l.words.push_back(w);
        if (!l.words.empty()) out.push_back(std::move(l));
    }
    return out;
}

std::string shownWord(const std::string& word) {
    std::string out;
    // Every byte outside 0x21 to 0x7E, spaces included, shows as '?'; at most 40 bytes are shown,
    // with "..." when more were cut.
    for (const char ch : word.substr(0, 40)) out += (ch > 0x20 && ch < 0x7F) ? ch : '?';
    if (word.size() > 40) out += "...";
    return "'" + out + "'";
}

CamerasFile parseCameras(const std::string& text, const std::string& name) {
    CamerasFile out;
    // Indexed by id 1 to 7; element 0 is unused.
    int firstLine[8] = {};  // where each id was first named
    bool twice[8] = {};
    std::vector<CameraEntry> read;
    for (const WordLine& l : wordLines(text)) {
        const int number = l.number;
        const std::vector<std::string>& list = l.words;
        const auto fault = [&](const std::string& reason) {
            out.errors.push_back("kdx: cameras " + name + ":" + std::to_string(number) + ": " + reason);
        };
        if (l.tooLong) {
            fault("line longer than " + std::to_string(kLongestWordLine) + " characters");
            continue;
        }
        CameraEntry entry;
        entry.line = number;
        entry.origin = name + ":" + std::to_string(number);
        const std::string reason = parseLine(list, entry);
        // An id named again makes both lines doubtful: it stays on the line.
        if (entry.id >= 1 && entry.id <= 7) {
            if (firstLine[entry.id] != 0) {
                twice[entry.id] = true;
                fault("camera " + std::to_string(entry.id) + " is named twice (first on line " +
                      std::to_string(firstLine[entry.id]) + "); it stays on the line");
                // A repeated line gets only the duplicate report, not its own fault.
                continue;
            }
            // Recorded even for a line with a fault or a "line" transport, so a later valid line
            // for the same id is still dropped.
            firstLine[entry.id] = number;
        }
        if (!reason.empty()) {
            fault(reason + (entry.id >= 1 && entry.id <= 7
                                ? "; camera " + std::to_string(entry.id) + " stays on the line"
                                : std::string()));
            continue;
        }
        // "line" entries count against duplicates but are not kept; the result holds network
        // cameras only.
        if (entry.transport != Transport::Line) read.push_back(entry);
    }
    // Filtered only after every line is read, because the duplicate may come after the first
    // naming.
    for (const CameraEntry& e : read)
        if (!twice[e.id]) out.cameras.push_back(e);
    return out;
}

CamerasFile readCamerasFile(const std::string& path, bool mustExist) {
    CamerasFile out;
    const auto fault = [&](const std::string& reason) {
        out.errors.push_back("kdx: cameras " + path + ": " + reason + "; every camera on the line");
    };
    // Look before opening: a FIFO or a device must not be opened at all.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // A missing default file is not reported; with mustExist, or on any other error, one
        // report is added.
        if (errno != ENOENT || mustExist) fault(std::strerror(errno));
        return out;
    }
    if (S_ISDIR(st.st_mode)) {
        fault("is a folder");
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        fault("not a regular file");
        return out;
    }
    // O_NONBLOCK keeps the open from waiting if a FIFO was put in place after the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fault(std::strerror(errno));
        return out;
    }
    // Replaced between the look and the open: look again at what is open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fault("not a regular file");
        return out;
    }
    std::string text;
    // The size comes from fstat on the open descriptor, so it is the size of the file actually
    // read.
    bool tooLarge = st.st_size > kCamerasFileLimit;
    if (!tooLarge) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                const int error = errno;
                ::close(fd);
                fault(std::strerror(error));
                return out;
            }
            if (n == 0) break;
            text.append(buf, static_cast<std::size_t>(n));
            // The size check is repeated while reading, because the file can grow after fstat.
            if (text.size() > static_cast<std::size_t>(kCamerasFileLimit)) {  // it grew meanwhile
                tooLarge = true;
                break;
            }
        }
    }
    ::close(fd);
    if (tooLarge) {
        fault("larger than " + std::to_string(kCamerasFileLimit / 1024) + " KiB, not read");
        return out;
    }
    // Reports name the path as given.
    return parseCameras(text, path);
}

}  // namespace kdx
