// Preloaded into a test's process (LD_PRELOAD): every fsync and fdatasync
// first sleeps KDX_FSYNC_DELAY_MS (default 1000), as a worn SD card or a
// cheap USB stick does, and, when KDX_FSYNC_LOG names a file, appends the
// name of the calling thread to it, so a test sees which thread waited.
// KDX_FSYNC_FAIL=N makes them fail with errno N instead of syncing (28,
// ENOSPC: a full card, as a delayed allocation finds it at the sync).
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {

// How many calls were slowed: also the mark by which a test finds the shim.
std::atomic<long> kdx_slowfsync_calls{0};

}  // extern "C"

namespace {

void slowDown() {
    const int saved = errno;
    ++kdx_slowfsync_calls;
    const char* delay = std::getenv("KDX_FSYNC_DELAY_MS");
    const long ms = delay != nullptr ? std::atol(delay) : 1000;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    if (const char* log = std::getenv("KDX_FSYNC_LOG")) {
        char line[32] = {};
        ::pthread_getname_np(::pthread_self(), line, 16);
        const std::size_t n = std::strlen(line);
        line[n] = '\n';
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, line, n + 1);
            static_cast<void>(written);
            ::close(fd);
        }
    }
    errno = saved;
}

bool failed() {
    const char* fail = std::getenv("KDX_FSYNC_FAIL");
    if (fail == nullptr || std::atoi(fail) <= 0) return false;
    errno = std::atoi(fail);
    return true;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    slowDown();
    return failed() ? -1 : real(fd);
}

int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    slowDown();
    return failed() ? -1 : real(fd);
}

}  // extern "C"
