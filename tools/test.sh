#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every
# test: first the sanitizer build's (tools/sanitize.sh, in build-asan), then
# the plain build's, whose summary ends the output. Exits non-zero when
# either run fails.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh || exit 1
cmake -S . -B build -DKDX_WERROR=ON || exit 1
cmake --build build -j"$(nproc)" || exit 1

sanitized=0
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
bash tools/sanitize.sh --no-deps || sanitized=1

if [ "$sanitized" -ne 0 ]; then
    echo "test.sh: the sanitizer run (build-asan) failed, see above; the exit status will say so" >&2
fi

echo "== tests (build)"
cd build
ctest --output-on-failure -j"$(nproc)"
plain=$?
[ "$sanitized" -eq 0 ] || exit 1
exit "$plain"
