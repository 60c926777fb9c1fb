#!/bin/sh
# In the guest, before the panel: a simulated GPIO chip that looks like the
# Pi's header (label pinctrl-bcm2835, 54 lines), so the panel finds it by
# default and its knob lines (BCM 20, 21, 13, 26) and outputs (5, 6) exist.
# Its live directory is named in /run/kdx-gpio-sim for the test to drive.
set -e
modprobe gpio-sim
cfg=/sys/kernel/config/gpio-sim/kdx
if [ ! -d "$cfg" ]; then
    mkdir "$cfg" "$cfg/bank0"
    echo pinctrl-bcm2835 >"$cfg/bank0/label"
    echo 54 >"$cfg/bank0/num_lines"
    echo 1 >"$cfg/live"
fi
echo "/sys/devices/platform/$(cat "$cfg/dev_name")/$(cat "$cfg/bank0/chip_name")" >/run/kdx-gpio-sim
udevadm settle || true
