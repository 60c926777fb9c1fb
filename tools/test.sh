#!/usr/bin/env bash
# Installs what is missing and runs every check. Each pass keeps its detail
# in a log; the output ends with one line per pass and the plain build's
# ctest summary, so its last lines say what passed:
#   format      clang-format --dry-run --Werror on every C++ file   build/format.log
#   sanitizers  every test under AddressSanitizer and               build-asan/test.log
#               UndefinedBehaviorSanitizer (tools/sanitize.sh)
#   fuzzing     the file readers under libFuzzer (tools/fuzz.sh,    build-fuzz/fuzz.log
#               KDX_FUZZ_SECONDS per reader, 30 by default)
#   arm64       cross build for the Pi, every test under qemu, the   build-arm64/cross.log
#               package and lintian (tools/cross.sh; KDX_CROSS="arm64 armhf"
#               adds the 32-bit Pi, KDX_CROSS=none skips it)
#   plain       every test of build/, warnings as errors            build/test.log
#   system      the package in a booted Debian guest under QEMU      build/systemtest.log
#               (tools/systemtest.sh; KDX_SYSTEMTEST=none skips it)
# The plain build is configured exactly as tools/simulate.sh configures it,
# so neither rebuilds what the other built. Exits non-zero when any pass failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh || exit 1
# shellcheck source=tools/configure.sh
source tools/configure.sh
configure_build build || exit 1
mkdir -p build

results=()
failed=0
# pass NAME LOG COMMAND...: runs COMMAND with its output in LOG and notes the result.
pass() {
    local name=$1 log=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    echo "== $name (log: $log)"
    local started=$SECONDS
    if "$@" >"$log" 2>&1; then
        results+=("$(printf '%-11s passed  (%d s, %s)' "$name:" $((SECONDS - started)) "$log")")
    else
        results+=("$(printf '%-11s FAILED  (%d s, %s)' "$name:" $((SECONDS - started)) "$log")")
        failed=1
        echo "test.sh: $name failed; the end of $log:" >&2
        tail -n 40 "$log" >&2
    fi
}

check_format() {
    local files bad=0
    files=$(find app camera cameramodel control link tally ui visca tests tools \( -name '*.cpp' -o -name '*.h' \) | sort)
    for f in $files; do
        clang-format --dry-run --Werror "$f" || bad=1
    done
    echo "$(echo "$files" | wc -l) files checked"
    return $bad
}

pass format build/format.log check_format
pass sanitizers build-asan/test.log bash tools/sanitize.sh --no-deps
pass fuzzing build-fuzz/fuzz.log bash tools/fuzz.sh "${KDX_FUZZ_SECONDS:-30}"
for arch in ${KDX_CROSS:-arm64}; do
    [ "$arch" = none ] && continue
    pass "$arch" "build-$arch/cross.log" bash tools/cross.sh "$arch"
done
pass plain build/test.log bash -c 'cmake --build build -j"$(nproc)" && cd build && ctest --output-on-failure -j"$(nproc)"'
if [ "${KDX_SYSTEMTEST:-yes}" != none ]; then
    pass system build/systemtest.log bash tools/systemtest.sh
fi

echo "== summary"
printf '%s\n' "${results[@]}"
# The plain build's ctest summary closes the output.
grep -E '^[0-9]+% tests passed|^Total Test time' build/test.log
exit "$failed"
