#!/usr/bin/env bash
# Builds the panel and starts it in simulation: a window on this desktop, knobs
# from the keyboard and the mouse wheel, the VISCA stream on a pseudo-terminal.
# Without a display the panel runs on a virtual X server, whose display this
# script names, and the terminal shows its VISCA stream in words
# (kdx-monitor), so its work can be followed. Extra arguments go to the
# program (for example --serial /dev/pts/N).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
# shellcheck source=tools/configure.sh
source tools/configure.sh
configure_build build
# Only what runs here: the panel and the monitor, not the tests.
cmake --build build -j"$(nproc)" --target kdx kdx-monitor

# The panel draws no OpenGL; Qt's GL probe alone costs much of the start-up
# time and memory under X.
export QT_XCB_GL_INTEGRATION=none

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/kdx --simulate "$@"
fi

echo "simulate: no display found (DISPLAY and WAYLAND_DISPLAY are unset); running on a virtual X server"

work=$(mktemp -d "${TMPDIR:-/tmp}/kdx-simulate.XXXXXX")
pids=()
stop() {
    trap - EXIT INT TERM
    # Last started first, each waited for: the panel saves its records on
    # SIGTERM, and must be done before its X server goes.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number to descriptor 3.
Xvfb -displayfd 3 -screen 0 480x320x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    cat "$work/xvfb.log" >&2
    echo "simulate: the virtual X server did not start" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"
echo "simulate: virtual display $DISPLAY (a picture: DISPLAY=$DISPLAY import -window root shot.png, from imagemagick;" \
    "a knob turn: DISPLAY=$DISPLAY xdotool key q, from xdotool)"

# With --serial the stream goes to the named line; whoever reads it there
# sees it, so there is no pseudo-terminal to watch here.
for arg in "$@"; do
    case "$arg" in
    --serial | --serial=* | --help | --version)
        build/kdx --simulate "$@" &
        pids+=($!)
        wait "${pids[-1]}"
        exit $?
        ;;
    esac
done

build/kdx --simulate "$@" >"$work/panel.out" &
pids+=($!)
panel=${pids[-1]}

# The panel names its pseudo-terminal on its first line of output.
line=""
for _ in $(seq 1 300); do
    line=$(grep -m1 -o 'VISCA stream on /dev/[^ ]*' "$work/panel.out" 2>/dev/null || true)
    [ -n "$line" ] && break
    if ! kill -0 "$panel" 2>/dev/null; then
        cat "$work/panel.out" >&2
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
# In the background, so that a signal to this script is acted on at once
# (bash runs traps only between commands, and wait is one).
build/tools/kdx-monitor "$pty" &
pids+=($!)
# Ends when the panel or the monitor ends; the trap stops the other.
wait -n "$panel" "${pids[-1]}"
