#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and
# runs every test there. Slower than tools/test.sh; not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build-asan -DKDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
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
ctest --output-on-failure
