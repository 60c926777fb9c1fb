#!/usr/bin/env bash
# The package in a booted system: tools/systemtest.sh [DEB]
#
# Boots a Debian 12 guest under QEMU (a 480 x 320 framebuffer, a simulated
# GPIO chip labelled pinctrl-bcm2835, a virtual tablet, the guest's ttyS0
# read from outside), installs the package (default: build/'s, built here)
# and checks from outside: installation, start to READY under the watchdog,
# the screen, knobs, a tap, stop, the watchdog, a network camera, upgrade,
# reboot, remove and purge. One line per check (tools/systemtest/run.py);
# the guest's journal and console follow a failure. Needs root (mmdebstrap,
# the image's files); about 5 minutes on 2 cores, plus the guest's image on
# a first run (a few minutes), which is kept under
# ${KDX_SYSTEMTEST_CACHE:-/var/cache/kdx-systemtest}, keyed by its inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh --systemtest
# shellcheck source=tools/configure.sh
source tools/configure.sh
configure_build build
work=build/systemtest
mkdir -p "$work"

deb=${1:-}
if [ -z "$deb" ]; then
    cmake --build build -j"$(nproc)" --target package kdx-monitor >"$work/package.log" 2>&1 ||
        { tail -n 40 "$work/package.log"; exit 1; }
    deb=$(ls -t build/kdx_*_amd64.deb | head -n 1)
else
    cmake --build build -j"$(nproc)" --target kdx-monitor >"$work/package.log" 2>&1 ||
        { tail -n 40 "$work/package.log"; exit 1; }
fi
echo "systemtest: package $deb"

# The upgrade: the same package under a higher version.
rm -rf "$work/upgrade"
dpkg-deb -R "$deb" "$work/upgrade"
version=$(dpkg-deb -f "$deb" Version)
sed -i "s/^Version: .*/Version: ${version}+systemtest1/" "$work/upgrade/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/upgrade" "$work/kdx-upgrade.deb" >/dev/null

# The guest's image, built once per set of inputs: its scripts and the
# package's Depends (which it preinstalls).
cache=${KDX_SYSTEMTEST_CACHE:-/var/cache/kdx-systemtest}
key=$( (cat tools/systemtest/image.sh tools/systemtest/gpio-sim-setup.sh tools/systemtest/kdx-gpio-sim.service
    dpkg-deb -f "$deb" Depends) | sha256sum | cut -c1-16)
image=$cache/$key
mkdir -p "$cache"
(
    flock 9
    if [ ! -f "$image/root.img" ]; then
        echo "systemtest: building the guest image $image"
        started=$SECONDS
        nice -n 10 bash tools/systemtest/image.sh "$deb" "$image" >"$work/image.log" 2>&1 ||
            { tail -n 60 "$work/image.log"; exit 1; }
        echo "systemtest: image built in $((SECONDS - started)) s"
        # Images of other inputs are of no more use.
        find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
    else
        echo "systemtest: guest image $image (cached)"
    fi
) 9>"$cache/.lock"

/usr/bin/python3 -B tools/systemtest/run.py --image "$image" --deb "$deb" --upgrade "$work/kdx-upgrade.deb" \
    --monitor build/tools/kdx-monitor --pictures docs/pictures --work "$work"
