#!/usr/bin/env bash
# Builds the panel and starts it in simulation: a window on this desktop, knobs
# from the keyboard and the mouse wheel, the VISCA stream on a pseudo-terminal.
# Extra arguments go to the program (for example --serial /dev/pts/N).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "simulate: no display found (DISPLAY and WAYLAND_DISPLAY are unset); running on a virtual X server"
  exec xvfb-run -a build/kdx --simulate "$@"
fi
exec build/kdx --simulate "$@"
