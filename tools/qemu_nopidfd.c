/*
 * Preloaded into every test program that tools/cross.sh runs under qemu-user.
 *
 * Qt 5.15's QProcess starts children through forkfd, which first probes the
 * kernel with waitid(P_PIDFD, -1, ...) and, when that answers EBADF, uses
 * clone(CLONE_PIDFD). Bookworm's qemu-user passes the probe through to the
 * kernel but refuses CLONE_PIDFD with EINVAL, so QProcess is left with pid -1
 * and later kills it: kill(-1, SIGKILL), every process the user may signal,
 * which as root is the whole machine. Answering the probe with ENOSYS makes
 * forkfd fall back to plain fork(). (The tests also run in their own PID
 * namespace, so a child this misses cannot reach outside it.)
 *
 * The library also takes itself out of LD_PRELOAD: the host programs the
 * tests start (cpack, dpkg-deb, ...) would otherwise complain that it is not
 * theirs. qemu puts it back for every emulated child through QEMU_SET_ENV.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

__attribute__((constructor)) static void leave_ld_preload(void) { unsetenv("LD_PRELOAD"); }

long syscall(long number, ...) {
    static long (*real)(long, ...);
    va_list ap;
    long a[6];
    va_start(ap, number);
    for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
    va_end(ap);
    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    if (!real) real = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
