#!/usr/bin/env bash
# Builds the tests and the program with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan (everything, so that every test
# finds its program: the test programs, the panel, the soak, the monitor, the
# benchmarks' smoke run) and runs every test there. tools/test.sh
# runs it before the plain build's tests; --no-deps skips the package check
# when the caller has done it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" != "--no-deps" ]; then
    bash tools/deps.sh
fi
# shellcheck source=tools/configure.sh
source tools/configure.sh
configure_build build-asan -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$(nproc)"
cd build-asan

# Leaks that belong to the system libraries, not to the panel: the offscreen
# platform never frees its screen, fontconfig keeps its caches. Qt is built
# without frame pointers, so a leak's stack often ends at the Qt call.
cat > lsan.supp <<'SUPP'
leak:libqoffscreen.so
leak:libfontconfig.so
leak:QScreen::QScreen
leak:QPlatformScreen::QPlatformScreen
leak:QWindowSystemInterface::handleScreenAdded
leak:QtSharedPointer::ExternalRefCountData::getAndRef
SUPP
export LSAN_OPTIONS="suppressions=$PWD/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
ctest --output-on-failure -j"$(nproc)"
