#!/usr/bin/env bash
# Builds the libFuzzer targets of the settings, names, cameras and tally file
# readers, of the TSL and mixer tally readers and of the reader of the
# cameras' replies with clang (AddressSanitizer and UndefinedBehaviorSanitizer on) and runs each for
# SECONDS (default 60), starting from the seed corpus in tests/fuzz/corpus.
# Fails on any crash, sanitizer report or out-of-range field; the input that
# failed is kept as build-fuzz/crash-* to replay: build-fuzz/tests/fuzz/fuzz_settings FILE
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KDX_FUZZ_BUILD:-$root/build-fuzz}"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (tools/deps.sh installs it)" >&2
  exit 1
fi

cd "$root"
# shellcheck source=tools/configure.sh
source tools/configure.sh
configure_build "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKDX_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build" -j2 --target fuzz_settings fuzz_names fuzz_cameras fuzz_tally fuzz_replies

for target in settings names cameras tally replies; do
  # libFuzzer adds what it finds to the first corpus folder: work on a copy
  # so that the seeds in the tree stay as committed.
  corpus="$(mktemp -d)"
  trap 'rm -rf "$corpus"' EXIT
  cp "$root/tests/fuzz/corpus/$target"/* "$corpus/"
  echo "fuzz: $target for ${seconds} s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/" "$corpus"
  rm -rf "$corpus"
  trap - EXIT
done
echo "fuzz: no crash"
