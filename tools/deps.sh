#!/usr/bin/env bash
# Installs the Debian packages the panel needs to build, test and run in
# simulation; with --systemtest also what tools/systemtest.sh needs (QEMU,
# mmdebstrap, the kernel's source and headers for the guest's gpio-sim
# module). Reruns are quick: apt is skipped when everything is installed.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qtbase5-dev qtbase5-dev-tools libgpiod-dev libsystemd-dev
  fonts-open-sans fonts-dejavu-core
  xvfb xauth
  valgrind  # tools/bench.sh: instruction counts (callgrind)
  clang libclang-rt-14-dev
  clang-format  # tools/test.sh: the layout check
  ccache  # keeps objects across build folders
  help2man lintian  # the package's manual pages, and its check in test_package
)
if [ "${1:-}" = --systemtest ]; then
  packages+=(
    qemu-system-x86 mmdebstrap e2fsprogs xz-utils python3 python3-pil
    linux-source-6.1 linux-headers-amd64
  )
fi

# One status line per installed architecture of a package: on a machine that
# also builds for the Pi (a second architecture) only the native one counts,
# and an architecture-independent package counts wherever it is.
native=$(dpkg --print-architecture)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Architecture} ${Status}\n' "$p" 2>/dev/null |
      grep -Eq "^($native|all) install ok installed$"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo -n env DEBIAN_FRONTEND=noninteractive "$@"
  else
    echo "deps: missing packages (${missing[*]}) and not running as root" >&2
    exit 1
  fi
}
as_root apt-get update
as_root apt-get install -y --no-install-recommends "${missing[@]}"
