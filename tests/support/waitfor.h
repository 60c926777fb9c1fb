// Waits until `done` holds, processing the test's events meanwhile (queued
// calls from other threads land then), up to `ms`: a hang guard, not a
// figure the test asserts.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <thread>

namespace kdx::test {

template <typename F>
bool waitFor(F done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace kdx::test
