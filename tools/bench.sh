#!/usr/bin/env bash
# The full benchmark run behind docs/PERFORMANCE.md: instruction counts under
# callgrind, the cold start-up (seven autosave files read) with its
# breakdown, the ticks with network cameras and the tally changes
# (user-interface thread alone), the line rate, the knob-to-line and
# knob-to-camera delays (one also against a camera taking 100 ms a command)
# and the longest screen-thread stall during an autosave (on this disk, and
# with every fsync delayed 1 s by the slow-disk preload). Takes a few
# minutes; not part of CI.
#
#   bash tools/bench.sh [OUT]     raw outputs go to OUT (default build/bench)
#   bash tools/bench.sh --profile 'tick:lens (focus), with repaint' [OUT]
#                                 where one figure's instructions go, by
#                                 function (inclusive), from its own dump
#
# BUILD_DIR picks the build folder (default build); KDX_BENCH_TRIALS the
# number of knob-to-line trials (default 200).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
profile=""
if [ "${1:-}" = "--profile" ]; then
  profile=${2:?"usage: bash tools/bench.sh --profile 'function:row'"}
  shift 2
fi
out=${1:-$build/bench}

if ! command -v valgrind >/dev/null 2>&1; then
  echo "bench: valgrind is missing (bash tools/deps.sh installs it)" >&2
  exit 1
fi
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j2 --target kdx-bench kdx_slowfsync >/dev/null
bin=$(realpath "$build/tools/kdx-bench")
slowfsync=$(realpath "$build/tests/support/libkdx_slowfsync.so")
mkdir -p "$out"
out=$(realpath "$out")
cd "$out"

# Headless, and the same hash seed in every run so that the counts repeat.
export QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0

if [ -n "$profile" ]; then
  # QtTest's callgrind child brackets the measured block with a zero and a
  # dump of the counters; its last dump is the block alone.
  rm -f callgrind.out.*
  valgrind --tool=callgrind --instr-atstart=yes --quiet "$bin" -callgrindchild "$profile" >profile.log 2>&1
  dump=$(ls callgrind.out.*.* | sort -t. -k4 -n | tail -1)
  grep -A1 '^RESULT' profile.log
  callgrind_annotate --inclusive=yes "$dump" 2>/dev/null |
    grep -E '^ *[0-9,]+ \([ 0-9.]+%\)  (\?\?\?|/)' | sed 's/ \[[^]]*\]$//' | head -40
  exit 0
fi

echo "bench: instruction counts (callgrind) ..."
"$bin" -callgrind tick refresh push7 startup decoderEdges4096 >callgrind.txt 2>&1

echo "bench: cold start-up (callgrind, firstFrame only) ..."
valgrind --tool=callgrind --callgrind-out-file="$out/startup-cold.callgrind" \
  --collect-atstart=no '--toggle-collect=*firstFrame*' \
  "$bin" startupCold >startup-cold.log 2>&1
callgrind_annotate --inclusive=yes --threshold=100 startup-cold.callgrind >startup-cold.txt 2>/dev/null

# The network loop's and the tally receiver's threads (and the serial
# writer's) run inside every measured block under valgrind, so these rows
# count the user-interface thread alone: one dump per thread, and the
# block's dump of thread 1 is the figure.
echo "bench: ticks with network cameras and tally changes (callgrind, one thread) ..."
net_rows=("tickNetwork:seven udp cameras, lens (focus), dispatch only"
  "tickNetwork:six udp cameras and an unreachable tcp camera, lens (focus), dispatch only"
  "tallyChange:tally change, slot 2 program/preview, no lamp"
  "tallyChange:tally change, slot 3 program/off, red lamp on the line"
  "tallyChange:one slot button's style set directly (slot 2, green/red frame)"
  "tallyChange:idle tick, tally configured, nothing changed")
rm -rf network && mkdir network
for i in "${!net_rows[@]}"; do
  mkdir "network/$i"
  (cd "network/$i" && valgrind --tool=callgrind --separate-threads=yes --quiet \
    "$bin" -callgrindchild "${net_rows[$i]}" >child.log 2>&1)
done

echo "bench: line rate, knob-to-line and knob-to-camera delays, wall-clock start-up, autosave stall ..."
"$bin" lineRate knobToLine knobToCamera knobToSlowCamera startupCold autosaveStall >native.txt 2>&1

echo "bench: autosave stall with every fsync delayed 1 s (about a minute) ..."
LD_PRELOAD=$slowfsync KDX_FSYNC_DELAY_MS=1000 "$bin" autosaveStall >slowdisk.txt 2>&1

echo
echo "== instructions per run of each figure (x86-64, callgrind Ir)"
awk '
  /^RESULT :/ { sub(/^RESULT : kdx::bench::Bench::/, ""); name = $0; next }
  name != "" && /instruction reads per iteration/ {
    n = $1; gsub(",", "", n)
    extra = ""
    if (name ~ /decoderEdges4096/) extra = sprintf("   = %.1f per edge", n / 4096)
    printf "%14s  %s%s\n", $1, name, extra
    name = ""
  }' callgrind.txt
echo
echo "== instructions per tick with network cameras, and per tally change, user-interface thread only"
for i in "${!net_rows[@]}"; do
  # QtTest's child zeroes the counters before the block and dumps them after
  # it: the last numbered dump of thread 01 is the block.
  dump=$(ls network/$i/callgrind.out.*.*-01 2>/dev/null | sort -t. -k4 -n | tail -1)
  n=$([ -n "$dump" ] && awk '/^summary:/ { print $2 }' "$dump")
  row=${net_rows[$i]}
  printf "%14s  %s(%s)\n" "$(echo "${n:-?}" | sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta')" "${row%%:*}" "${row#*:}"
done
echo
echo "== widget writes and paints of one run"
grep -h 'counts:' callgrind.txt | sed 's/^QINFO *: kdx::bench::Bench:://' | sort -u
echo
echo "== cold start-up to the first frame"
total=$(awk '/^totals:/ { print $2 }' startup-cold.callgrind)
printf "%14s  instructions in firstFrame (window construction, show, first grab)\n" \
  "$(echo "$total" | sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta')"
# Inclusive cost of the start-up's main steps (function lines only).
grep -E '^ *[0-9,]+ \([ 0-9.]+%\)  (\?\?\?|/)' startup-cold.txt |
  grep -E 'MainWindow::MainWindow\(|setupUi\(|MainWindow::recall\(|Commands::block485\(|MainWindow::updateui\(int, bool\) \[|QWidget::grab\(|installFontSubstitutes\(|QWidget::setVisible\(|Camera::readfile\(|kdx::readnames\(' |
  grep -v "'2" | sed -E 's/ \[.*//; s/^ *//; s#  (/[^:]*|\?\?\?):#  #; s/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g' |
  awk '{ name = $0; sub(/^[^)]*\)  /, "", name) } !seen[name]++' | head -12
echo
echo "== wall clock on this machine"
grep -h 'QINFO' native.txt slowdisk.txt | sed 's/^QINFO *: kdx::bench::Bench:://'
failed=$(cat callgrind.txt native.txt slowdisk.txt startup-cold.log network/*/child.log | awk '/^FAIL/ { n++ } END { print n + 0 }')
if [ "$failed" -ne 0 ]; then
  echo "bench: $failed failure(s); see $out" >&2
  exit 1
fi
echo
echo "bench: raw outputs in $out"
