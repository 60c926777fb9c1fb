#include "camera/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kdx {

namespace {

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) *error = reason;
    return false;
}

bool failErrno(std::string* error) { return fail(error, std::strerror(errno)); }

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Hidden and without the ".kdx" ending, so a temporary file left by a power
// cut never shows in the import dialog; the next write of the same file
// replaces it.
std::string temporaryFor(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + base + ".tmp";
}

bool writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Only a regular file at the path itself counts: bytes equal to what a link
// points at would otherwise leave the link in place of the file.
bool sameAsOnDisk(const std::string& path, const struct stat& st, const std::string& bytes) {
    if (!S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(bytes.size())) return false;
    std::string current;
    if (!readFileCapped(path, bytes.size() + 1, current)) return false;
    return current == bytes;
}

}  // namespace

bool readFileCapped(const std::string& path, std::size_t limit, std::string& bytes, std::string* error) {
    // Non-blocking, so that opening a pipe or a device never waits; the
    // flag changes nothing for the regular files read afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failErrno(error);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return failErrno(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, "not a regular file");
    }
    std::string data;
    data.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, &data[got], limit - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return failErrno(error);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    bytes.swap(data);
    return true;
}

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    if (path.empty()) return fail(error, std::strerror(ENOENT));
    // Only a settings file is ever replaced: a folder, pipe or device at the
    // path stays as it is.
    // A link is replaced by a regular file; what it points at is never written.
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return fail(error, "not a regular file");
    if (exists && sameAsOnDisk(path, st, bytes)) return true;

    const std::string temporary = temporaryFor(path);
    // A leftover from a cut write is removed first; O_EXCL then makes sure
    // the file written is a new one, never something a link points at.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return failErrno(error);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return failErrno(error);

    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = saved;
        return failErrno(error);
    }

    // The new file is in place; syncing the folder makes the rename itself
    // durable. A file system that cannot sync a folder has still renamed the
    // file, so that is no failure of the write.
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace kdx
