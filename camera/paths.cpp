#include "camera/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kdx {

Paths& paths() {
    static Paths p;
    return p;
}

namespace {

bool ensureFolder(const std::string& folder, std::string& reason) {
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = "not a folder";
        return false;
    }
    return true;
}

// Makes `folder` and what is missing above it.
bool makePath(const std::string& folder, std::string& reason) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = slash == std::string::npos ? folder : folder.substr(0, slash);
        if (!part.empty() && part.back() != '/' && !ensureFolder(part, reason)) {
            if (part != folder) reason = part + ": " + reason;  // where it went wrong
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

// Empty, or the reason a file could not be made or removed in `folder`.
std::string tryWriting(const std::string& folder) {
    std::string name = folder + "/.kdx-write-test-XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = ::mkstemp(buffer.data());
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    if (::unlink(buffer.data()) != 0) return std::strerror(errno);
    return {};
}

}  // namespace

std::string homeUnusable(const Paths& p) {
    std::string reason;
    if (!makePath(p.home, reason)) return "cannot make the home folder " + p.home + ": " + reason;
    for (const std::string& folder : {p.home, p.autosaveDir(), p.profilesDir(), p.namesDir()}) {
        struct stat st {};
        // A missing one is made later, in a home just shown to be writable.
        if (folder != p.home && ::stat(folder.c_str(), &st) != 0 && errno == ENOENT) continue;
        reason = tryWriting(folder);
        if (!reason.empty()) return "cannot save in " + folder + ": " + reason;
    }
    return {};
}

bool ensureFolders(const Paths& p, std::string* error) {
    bool ok = true;
    // In order, so that Names finds Profiles made just before it.
    for (const std::string& folder : {p.autosaveDir(), p.profilesDir(), p.namesDir()}) {
        std::string reason;
        if (ensureFolder(folder, reason)) continue;
        if (ok && error != nullptr) *error = folder + ": " + reason;
        ok = false;
    }
    return ok;
}

}  // namespace kdx
