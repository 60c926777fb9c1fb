#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every
# test: first the sanitizer build's (tools/sanitize.sh, in build-asan) and a
# short fuzz run of the file readers (tools/fuzz.sh, KDX_FUZZ_SECONDS per
# reader, 30 by default), then the plain build's tests, whose summary ends
# the output. Exits non-zero when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh || exit 1
cmake -S . -B build -DKDX_WERROR=ON || exit 1
cmake --build build -j"$(nproc)" || exit 1

sanitized=0
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
bash tools/sanitize.sh --no-deps || sanitized=1
echo "== fuzzing the settings and names readers"
bash tools/fuzz.sh "${KDX_FUZZ_SECONDS:-30}" || sanitized=1

if [ "$sanitized" -ne 0 ]; then
    echo "test.sh: the sanitizer or fuzz run failed, see above; the exit status will say so" >&2
fi

echo "== tests (build)"
cd build
ctest --output-on-failure -j"$(nproc)"
plain=$?
[ "$sanitized" -eq 0 ] || exit 1
exit "$plain"
