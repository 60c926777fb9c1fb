#!/usr/bin/env bash
# Cross-builds the panel for the Pi and tests it there, emulated:
#   bash tools/cross.sh arm64    # 64-bit Raspberry Pi OS / Debian (Pi 3, 4, 5)
#   bash tools/cross.sh armhf    # 32-bit
# Installs what is missing (Debian's multiarch packages, the cross compiler,
# qemu-user), builds in build-ARCH with warnings as errors, runs every test
# under qemu-user, builds the Debian package and checks its architecture, its
# Depends, the programs' type and lintian's verdict. The detail goes to
# build-ARCH/cross.log; the output is one line a step and the tests' summary.
# Exits non-zero when any step fails.
set -uo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
  arm64) triplet=aarch64-linux-gnu; qemu=aarch64; elf='ELF 64-bit LSB .*ARM aarch64' ;;
  armhf) triplet=arm-linux-gnueabihf; qemu=arm; elf='ELF 32-bit LSB .*ARM, EABI5' ;;
  *) echo "usage: bash tools/cross.sh arm64|armhf" >&2; exit 2 ;;
esac
build=build-$arch
mkdir -p "$build"
log=$PWD/$build/cross.log
: >"$log"

fail() {
  echo "cross.sh $arch: $1; the last lines of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
}
# step NAME COMMAND...: the command's output goes to the log.
step() {
  local name=$1
  shift
  echo "== $arch: $name"
  echo "== $name: $*" >>"$log"
  "$@" >>"$log" 2>&1 || fail "$name failed"
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo -n env DEBIAN_FRONTEND=noninteractive "$@"
  else
    echo "cross.sh: needs root for: $*" >&2
    return 1
  fi
}

# --- Packages. The build machine's tools, then the target's libraries; each
# list is read against its own architecture's status only, and apt runs only
# when something is missing.
native=$(dpkg --print-architecture)
host_packages=(
  build-essential cmake pkg-config file dpkg-dev
  "crossbuild-essential-$arch" qtbase5-dev-tools
  qemu-user-static lintian help2man
)
target_packages=(qtbase5-dev libgpiod-dev libsystemd-dev)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Architecture} ${Status}\n' "$p" 2>/dev/null |
    grep -Eq "^($native|all) install ok installed$" || missing+=("$p")
done
for p in "${target_packages[@]}"; do
  dpkg-query -W -f='${Architecture} ${Status}\n' "$p:$arch" 2>/dev/null |
    grep -Eq "^$arch install ok installed$" || missing+=("$p:$arch")
done
if [ "${#missing[@]}" -ne 0 ]; then
  echo "== $arch: installing ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    as_root dpkg --add-architecture "$arch" >>"$log" 2>&1 || fail "dpkg --add-architecture $arch failed"
  fi
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update >>"$log" 2>&1 || fail "apt-get update failed"
  as_root apt-get install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1 ||
    fail "apt-get install failed"
fi

# --- qemu-user through binfmt_misc. The tests start the panel, the monitor
# and themselves as child programs, so the kernel itself must hand a target
# binary to qemu. On a machine booted with systemd, installing
# qemu-user-static has done that already; elsewhere (a container) it is done
# here from the same file.
binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  as_root mount -t binfmt_misc binfmt_misc "$binfmt" >>"$log" 2>&1 || fail "cannot mount $binfmt"
fi
if ! grep -qx enabled "$binfmt/qemu-$qemu" 2>/dev/null; then
  echo "== $arch: registering qemu-$qemu with binfmt_misc"
  conf=/usr/lib/binfmt.d/qemu-$qemu.conf
  [ -r "$conf" ] || fail "$conf is missing (qemu-user-static)"
  grep -v '^#' "$conf" | as_root tee "$binfmt/register" >/dev/null 2>>"$log" ||
    fail "cannot register qemu-$qemu"
fi

# --- The hazard this script fences off. Under bookworm's qemu-user,
# clone(CLONE_PIDFD) fails with EINVAL while Qt's pidfd probe passes, and Qt
# 5.15's QProcess is left with pid -1: killing or destroying it then calls
# kill(-1, SIGKILL), which as root kills every process on the machine (the
# shells running the tests included). So every step that may run a target
# program (the man pages' --help, the tests) runs inside a PID namespace of
# its own, where kill(-1) reaches no further, and with a preloaded library
# (tools/qemu_nopidfd.c) that fails the probe so that Qt uses fork().
# Nothing runs under qemu outside this function.
preload=$PWD/$build/qemu_nopidfd.so
step "the pidfd preload for qemu" \
  "$triplet-gcc" -shared -fPIC -O2 -Wall -Wextra -Werror -o "$preload" tools/qemu_nopidfd.c -ldl
in_namespace() {
  unshare --pid --fork --mount-proc --kill-child env QEMU_SET_ENV="LD_PRELOAD=$preload" "$@"
}

# --- Build, test, package.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
jobs=$(nproc)
step configure in_namespace cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$arch.cmake" \
  -DKDX_WERROR=ON "${launcher[@]}"
step build in_namespace cmake --build "$build" -j"$jobs"

echo "== $arch: tests under qemu-$qemu"
echo "== tests" >>"$log"
(cd "$build" && in_namespace ctest --output-on-failure -j"$jobs") >"$build/ctest.log" 2>&1
tested=$?
cat "$build/ctest.log" >>"$log"
if [ "$tested" -ne 0 ]; then
  grep -E '^ *[0-9]+/[0-9]+ Test .*(Failed|Timeout|Exception|Not Run)|tests passed' "$build/ctest.log" >&2
  fail "tests failed"
fi

step package in_namespace cmake --build "$build" --target package
deb=$build/kdx_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")_$arch.deb
[ -f "$deb" ] || fail "no $deb"
label=$(dpkg-deb -f "$deb" Architecture)
[ "$label" = "$arch" ] || fail "$deb is labelled $label"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends" >>"$log"
for d in libc6 libqt5widgets5 libgpiod2 systemd; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
! grep -q ":$native" <<<"$depends" || fail "Depends names the build machine's architecture: $depends"
unpacked=$build/deb-contents
rm -rf "$unpacked"
dpkg-deb -x "$deb" "$unpacked" || fail "cannot unpack $deb"
for program in usr/bin/kdx usr/bin/kdx-monitor; do
  type=$(file -b "$unpacked/$program")
  echo "$program: $type" >>"$log"
  grep -Eq "$elf" <<<"$type" || fail "$program is not a $arch program: $type"
done
echo "== $arch: lintian $deb"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$build/lintian.log" 2>&1
linted=$?
cat "$build/lintian.log" >>"$log"
[ "$linted" -eq 0 ] || { cat "$build/lintian.log" >&2; fail "lintian reports errors"; }
warnings=$(grep -c '^W: ' "$build/lintian.log")

echo "cross.sh $arch: $deb ($arch, $(file -b "$unpacked/usr/bin/kdx" | cut -d, -f1-2)), lintian: no error, $warnings warning(s)"
grep -E 'tests passed|Total Test time' "$build/ctest.log"
