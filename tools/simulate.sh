#!/usr/bin/env bash
# Builds the panel and starts it in simulation: a window on this desktop, knobs
# from the keyboard and the mouse wheel, the VISCA stream on a pseudo-terminal.
# Without a display the panel runs on a virtual X server and the terminal
# shows its VISCA stream in words (kdx-monitor), so its work can be followed.
# Extra arguments go to the program (for example --serial /dev/pts/N).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"

# The panel draws no OpenGL; Qt's GL probe alone costs much of the start-up
# time and memory under X.
export QT_XCB_GL_INTEGRATION=none

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/kdx --simulate "$@"
fi

echo "simulate: no display found (DISPLAY and WAYLAND_DISPLAY are unset); running on a virtual X server"

# With --serial the stream goes to the named line; whoever reads it there
# sees it, so there is no pseudo-terminal to watch here.
for arg in "$@"; do
  case "$arg" in
    --serial|--serial=*|--help|--version) exec xvfb-run -a build/kdx --simulate "$@" ;;
  esac
done

out=$(mktemp "${TMPDIR:-/tmp}/kdx-simulate.XXXXXX")
# Its own session, so that stopping the script stops the panel and its X server.
setsid xvfb-run -a build/kdx --simulate "$@" >"$out" &
panel=$!
stop() {
  kill -TERM -- "-$panel" 2>/dev/null || true
  rm -f "$out"
}
trap stop EXIT
trap 'exit 130' INT TERM

# The panel names its pseudo-terminal on its first line of output.
line=""
for _ in $(seq 1 300); do
  line=$(grep -m1 -o 'VISCA stream on /dev/[^ ]*' "$out" 2>/dev/null || true)
  [ -n "$line" ] && break
  if ! kill -0 "$panel" 2>/dev/null; then
    cat "$out" >&2
    echo "simulate: the panel stopped before it opened its VISCA stream" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$line" ]; then
  echo "simulate: the panel named no VISCA stream within 30 s" >&2
  exit 1
fi
pty=${line#VISCA stream on }

echo "simulate: the panel runs headless; its VISCA stream on $pty, one packet per line (Ctrl-C stops both):"
build/tools/kdx-monitor "$pty"
