#!/usr/bin/env bash
# image.sh DEB OUT: builds the system test's guest into the folder OUT:
# vmlinuz, initrd.img and root.img (ext4, no partition table), a Debian 12
# with systemd, the guest agent, everything DEB depends on (the guest has no
# network, so they are installed here), and the gpio-sim module, which
# Debian's kernel lacks, built out of tree from linux-source-6.1 against the
# guest kernel's own headers. DEB itself is not installed: the test does.
set -euo pipefail
deb=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${out%/}.work.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root

# The first alternative of each of the package's Depends, without versions.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/|.*//' -e 's/(.*)//' -e 's/[[:space:]]//g' |
    grep -v '^$' | sort -u | paste -sd, -)
echo "image: guest packages from the package's Depends: $depends"

# Both fonts the README's pictures were drawn with (tools/deps.sh), so the
# screen is compared with like; the host's own apt sources, so the guest comes
# from the same archive.
mapfile -t sources < <(find /etc/apt/sources.list /etc/apt/sources.list.d/ -maxdepth 1 -type f \
    \( -name '*.sources' -o -name '*.list' \) -size +0 2>/dev/null | sort)
mmdebstrap --variant=apt --mode=root \
    --include="systemd-sysv,udev,kmod,linux-image-amd64,qemu-guest-agent,fonts-dejavu-core,$depends" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --dpkgopt='path-exclude=/usr/share/doc/*' \
    --dpkgopt='path-include=/usr/share/doc/*/copyright' \
    bookworm "$root" "${sources[@]}"

kver=$(basename "$(ls "$root"/boot/vmlinuz-* | head -n 1)")
kver=${kver#vmlinuz-}
echo "image: guest kernel $kver"
headers=/usr/src/linux-headers-$kver
if [ ! -d "$headers" ]; then
    # The archive moved on since the host's headers were installed.
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "linux-headers-$kver"
fi

# gpio-sim and the interrupt simulator it needs, in one module. The kernel
# does not export irq_to_desc to modules; generic_handle_irq does the same.
mkdir "$work/gpio-sim"
tar -xJf /usr/src/linux-source-6.1.tar.xz -C "$work" --strip-components=1 \
    linux-source-6.1/drivers/gpio/gpio-sim.c linux-source-6.1/drivers/gpio/gpiolib.h \
    linux-source-6.1/kernel/irq/irq_sim.c
cp "$work/drivers/gpio/gpio-sim.c" "$work/gpio-sim/gpio-sim-core.c"
cp "$work/drivers/gpio/gpiolib.h" "$work/gpio-sim/"
sed 's/handle_simple_irq(irq_to_desc(irqnum))/generic_handle_irq(irqnum)/' \
    "$work/kernel/irq/irq_sim.c" >"$work/gpio-sim/irq_sim.c"
grep -q 'generic_handle_irq(irqnum)' "$work/gpio-sim/irq_sim.c"
printf 'obj-m := gpio-sim.o\ngpio-sim-y := gpio-sim-core.o irq_sim.o\n' >"$work/gpio-sim/Kbuild"
make -s -C "$headers" M="$work/gpio-sim" modules
install -D -m 644 "$work/gpio-sim/gpio-sim.ko" "$root/usr/lib/modules/$kver/extra/gpio-sim.ko"
chroot "$root" depmod "$kver"

install -m 755 "$here/gpio-sim-setup.sh" "$root/usr/local/sbin/kdx-gpio-sim-setup"
install -m 644 "$here/kdx-gpio-sim.service" "$root/etc/systemd/system/"
chroot "$root" systemctl enable kdx-gpio-sim.service
# Nothing periodic runs during the test; root logs in without a password on
# the console (ttyS1), for a run by hand with the console on a terminal.
chroot "$root" systemctl mask apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer \
    fstrim.timer systemd-timesyncd.service >/dev/null 2>&1 || true
chroot "$root" passwd -d root >/dev/null
echo kdx-guest >"$root/etc/hostname"
echo '/dev/vda / ext4 defaults 0 0' >"$root/etc/fstab"
rm -rf "$root"/var/cache/apt/* "$root"/var/lib/apt/lists/*

mkdir -p "$work/out"
cp "$root/boot/vmlinuz-$kver" "$work/out/vmlinuz"
cp "$root/boot/initrd.img-$kver" "$work/out/initrd.img"
mkfs.ext4 -q -L kdxroot -d "$root" "$work/out/root.img" 3G
rm -rf "$out"
mv "$work/out" "$out"
echo "image: $out ready"
