/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. blockStopSignals must run before other
 * threads start, so that the blocked mask is inherited and the signals stay pending. StopSignals
 * then reads them through a non-blocking signalfd watched by a QSocketNotifier on its thread's
 * event loop. readSignals drains every pending signal and emits stopRequested only for the first
 * one.
 */
#include "app/stopsignals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kdx {

namespace {

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void blockStopSignals() {
    const sigset_t set = stopSet();
    // Affects only the calling thread; threads created afterwards inherit this mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = stopSet();
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        std::fprintf(stderr, "kdx: signalfd: %s; a stop signal ends the panel without saving\n", std::strerror(errno));
        // Taken by this thread again, a stop signal still ends the process.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::readSignals);
}

StopSignals::~StopSignals() {
    // The notifier is deleted before the descriptor closes, so it never watches a closed fd.
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void StopSignals::readSignals() {
    signalfd_siginfo info;
    // Because the fd is non-blocking, the loop ends once the queue is empty, so every pending
    // signal is consumed.
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (requested_) continue;
        requested_ = true;
        emit stopRequested(static_cast<int>(info.ssi_signo));
    }
}

}  // namespace kdx
