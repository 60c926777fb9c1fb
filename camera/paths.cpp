#include "camera/paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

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
