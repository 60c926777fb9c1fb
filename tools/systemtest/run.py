#!/usr/bin/python3
"""The panel's package in a booted Debian guest, checked from outside.

run.py --image DIR --deb DEB --upgrade DEB --monitor KDX_MONITOR --pictures DIR --work DIR

Boots the guest of image.sh under QEMU (TCG: KVM hangs on these machines),
with the guest's ttyS0 written to a file (the VISCA line), its console on
ttyS1, the guest agent for commands, QMP for the screen and a virtio tablet
for taps, and a second disk holding the packages. Each check prints one line,
"ok" or "FAILED" and what; on any failure the guest's journal and console
follow. Exit status 0 only when every check passed.
"""

import argparse
import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time

from PIL import Image, ImageChops

# Screen comparison: a pixel differs when a colour channel is off by more
# than PIXEL_TOLERANCE; antialiased glyph edges and hinting differ between the
# headless renderer of the README's pictures and the framebuffer, so a page
# matches when at most MATCH_FRACTION of its pixels differ. Another page
# differs in far more (the test checks that too, so the limit cannot drift
# into accepting anything).
PIXEL_TOLERANCE = 64
MATCH_FRACTION = 0.02
OTHER_PAGE_FRACTION = 0.05

# Where the side buttons sit on the 480 x 320 screen (ui/mainwindow.ui).
COLOUR_BUTTON = (445, 70)
EXPOSURE_BUTTON = (445, 160)
# The knobs' phase lines on the header (BCM numbers, app/pins.h).
LEFT_KNOB = (20, 21)
RIGHT_KNOB = (13, 26)
NETWORK_PORT = 1259
# The test starts the panel more often than anyone would; systemd's start
# limit is not what it checks.
FRESH = "systemctl reset-failed kdx 2>/dev/null;"

failures = []


class Skip(Exception):
    """A failure the later checks cannot go on from."""


def report(ok, what, detail=""):
    line = ("ok      " if ok else "FAILED  ") + what
    detail = " / ".join(l.strip() for l in detail.splitlines() if l.strip())
    if detail and not ok:
        line += ": " + detail
    elif detail:
        line += " (" + detail + ")"
    print(line, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Channel:
    """A JSON line protocol on a Unix socket (QMP, the guest agent)."""

    def __init__(self, path, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.sock.connect(path)
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.buf = b""

    def send(self, obj):
        self.sock.sendall(json.dumps(obj).encode() + b"\n")

    def receive(self, timeout):
        self.sock.settimeout(timeout)
        while b"\n" not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        line = line.strip(b"\xff").strip()
        return json.loads(line) if line else None


class Qmp(Channel):
    def __init__(self, path):
        super().__init__(path)
        self.receive(30)  # greeting
        self.execute("qmp_capabilities")

    def execute(self, command, **arguments):
        self.send({"execute": command, "arguments": arguments})
        while True:
            reply = self.receive(60)
            if reply is None or "event" in reply:
                continue
            if "error" in reply:
                raise RuntimeError(f"{command}: {reply['error']}")
            return reply.get("return")


class Agent(Channel):
    """The guest agent; resynchronised after every reboot of the guest."""

    def sync(self, timeout):
        deadline = time.monotonic() + timeout
        token = int(time.time() * 1000) % 2**31
        while time.monotonic() < deadline:
            token += 1
            try:
                self.sock.sendall(b"\xff")
                self.send({"execute": "guest-sync-delimited", "arguments": {"id": token}})
                end = time.monotonic() + 3
                while time.monotonic() < end:
                    reply = self.receive(3)
                    if reply and reply.get("return") == token:
                        return True
            except (OSError, ValueError):
                self.buf = b""
                time.sleep(1)
        return False

    def call(self, command, timeout=60, **arguments):
        self.send({"execute": command, "arguments": arguments})
        while True:
            reply = self.receive(timeout)
            if reply is None:
                continue
            if "error" in reply:
                raise RuntimeError(f"{command}: {reply['error']}")
            return reply.get("return")

    def run(self, script, timeout=120):
        """Runs a shell script as root; (status, stdout, stderr)."""
        pid = self.call("guest-exec", path="/bin/sh", arg=["-c", script], **{"capture-output": True})["pid"]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.call("guest-exec-status", pid=pid)
            if status.get("exited"):
                out = base64.b64decode(status.get("out-data", "")).decode(errors="replace")
                err = base64.b64decode(status.get("err-data", "")).decode(errors="replace")
                return status.get("exitcode", -1), out, err
            time.sleep(0.2)
        return -1, "", f"timed out after {timeout} s: {script}"

    def out(self, script, timeout=120):
        return self.run(script, timeout)[1].strip()


class Guest:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.visca = os.path.join(self.work, "visca.bin")
        self.console = os.path.join(self.work, "console.log")
        for f in os.listdir(self.work):
            if f.startswith("screen-"):
                os.unlink(os.path.join(self.work, f))
        for f in (self.visca, self.console):
            open(f, "wb").close()
        payload = os.path.join(self.work, "payload")
        shutil.rmtree(payload, ignore_errors=True)
        os.makedirs(payload)
        shutil.copy(args.deb, os.path.join(payload, "kdx.deb"))
        shutil.copy(args.upgrade, os.path.join(payload, "kdx-upgrade.deb"))
        payload_img = os.path.join(self.work, "payload.img")
        if os.path.exists(payload_img):
            os.unlink(payload_img)
        subprocess.run(["mkfs.ext4", "-q", "-d", payload, payload_img, "64M"], check=True, stdout=subprocess.DEVNULL)
        qmp_path = os.path.join(self.work, "qmp.sock")
        qga_path = os.path.join(self.work, "qga.sock")
        for p in (qmp_path, qga_path):
            if os.path.exists(p):
                os.unlink(p)
        image = args.image
        command = [
            "nice", "-n", "10", "qemu-system-x86_64",
            "-accel", "tcg", "-smp", "2", "-m", "1024",
            "-kernel", os.path.join(image, "vmlinuz"),
            "-initrd", os.path.join(image, "initrd.img"),
            "-append", "root=/dev/vda rw console=ttyS1,115200 panic=-1 systemd.show_status=0",
            "-drive", f"file={os.path.join(image, 'root.img')},if=virtio,format=raw,snapshot=on",
            "-drive", f"file={payload_img},if=virtio,format=raw,readonly=on",
            "-nic", "none",
            "-display", "none",
            "-device", "VGA,edid=on,xres=480,yres=320",
            "-device", "virtio-tablet-pci,id=tablet",
            "-serial", f"file:{self.visca}",
            "-serial", f"file:{self.console}",
            "-chardev", f"socket,id=qga,path={qga_path},server=on,wait=off",
            "-device", "virtio-serial",
            "-device", "virtserialport,chardev=qga,name=org.qemu.guest_agent.0",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
        ]
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                     stdout=open(os.path.join(self.work, "qemu.log"), "wb"),
                                     stderr=subprocess.STDOUT)
        try:
            self.qmp = Qmp(qmp_path)
            self.agent = Agent(qga_path)
        except Exception:
            self.qemu.kill()
            self.qemu.wait()
            raise

    def stop(self):
        try:
            self.qmp.execute("quit")
        except Exception:
            pass
        try:
            self.qemu.wait(20)
        except subprocess.TimeoutExpired:
            self.qemu.kill()
            self.qemu.wait()

    # The VISCA line: everything the guest wrote to its ttyS0.
    def line_mark(self):
        return os.path.getsize(self.visca)

    def line_since(self, mark):
        with open(self.visca, "rb") as f:
            f.seek(mark)
            return f.read()

    def decode(self, data):
        """kdx-monitor's words for a stretch of the line; (lines, flagged)."""
        p = subprocess.run([self.args.monitor], input=data, capture_output=True, timeout=60)
        # Without the time each line starts with, so lines compare across runs.
        lines = [re.sub(r"^\d\d:\d\d:\d\d\.\d+\s+", "", l).strip() for l in p.stdout.decode().splitlines()]
        return [l for l in lines if l], p.returncode != 0

    def screen(self, name):
        path = os.path.join(self.work, f"screen-{name}.png")
        self.qmp.execute("screendump", filename=path, format="png")
        return Image.open(path).convert("RGB"), path

    def tap(self, x, y):
        scale = lambda v, size: v * 32767 // (size - 1)
        moves = [{"type": "abs", "data": {"axis": "x", "value": scale(x, 480)}},
                 {"type": "abs", "data": {"axis": "y", "value": scale(y, 320)}}]
        self.qmp.execute("input-send-event", events=moves)
        time.sleep(0.3)
        for down in (True, False):
            self.qmp.execute("input-send-event", events=[{"type": "btn", "data": {"down": down, "button": "left"}}])
            time.sleep(0.3)

    def service(self, *props):
        out = self.agent.out("systemctl show kdx -p " + ",".join(props))
        values = dict(l.split("=", 1) for l in out.splitlines() if "=" in l)
        return [values.get(p, "") for p in props]

    def wait_for(self, predicate, timeout, step=1.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(step)
        return None

    def wait_running(self, timeout=90, other_than=None):
        """Waits for an active panel (other than PID other_than); its PID."""
        def running():
            state, pid = self.service("ActiveState", "MainPID")
            return pid if state == "active" and pid not in ("", "0", other_than) else None
        return self.wait_for(running, timeout)

    def turn(self, knob, detents):
        """Turns a knob through the simulated chip's pulls: four edges, one
        at a time, per detent (a quadrature cycle)."""
        a, b = knob
        cycle = [(0, 1), (1, 1), (1, 0), (0, 0)] if detents > 0 else [(1, 0), (1, 1), (0, 1), (0, 0)]
        steps = []
        for _ in range(abs(detents)):
            for va, vb in cycle:
                steps.append(f"p {a} {va}; p {b} {vb}; sleep 0.15")
        script = ('chip=$(cat /run/kdx-gpio-sim); '
                  'p() { if [ "$2" = 1 ]; then v=pull-up; else v=pull-down; fi; '
                  'cur=$(cat $chip/sim_gpio$1/pull); [ "$cur" = "$v" ] || echo $v >$chip/sim_gpio$1/pull; }; '
                  + "; ".join(steps))
        return self.agent.run(script)

    def journal(self):
        """The panel's journal since boot and the system's last lines, without the kernel's."""
        return self.agent.out("journalctl -b --no-pager -o short-monotonic -u kdx | tail -n 150; echo; "
                              "journalctl -b --no-pager -o short-monotonic --dmesg -p warning | tail -n 40; echo; "
                              "journalctl -b --no-pager -o short-monotonic | grep -v ' kernel: ' | tail -n 150",
                              timeout=60)


def compare(image, reference_path):
    """Fraction of pixels that differ beyond the tolerance; None when sizes differ."""
    reference = Image.open(reference_path).convert("RGB")
    if reference.size != image.size:
        return None
    diff = ImageChops.difference(image, reference)
    channels = diff.split()
    worst = ImageChops.lighter(ImageChops.lighter(channels[0], channels[1]), channels[2])
    histogram = worst.histogram()
    differing = sum(histogram[PIXEL_TOLERANCE + 1:])
    return differing / (image.size[0] * image.size[1])


def values(lines):
    """The packets that set a value ("cam 1  red gain 127")."""
    return [l for l in lines if re.search(r"\d$", l)]


def push_contains(lines, expected):
    return any(l.strip() == expected.strip() for l in lines)


def main():
    parser = argparse.ArgumentParser()
    for name in ("image", "deb", "upgrade", "monitor", "pictures", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    started = time.monotonic()
    try:
        guest = Guest(args)
    except Exception as e:
        report(False, "QEMU starts", f"{type(e).__name__}: {e}")
        log = os.path.join(args.work, "qemu.log")
        if os.path.exists(log):
            with open(log, "rb") as f:
                print(f.read().decode(errors="replace")[-5000:])
        return 1
    try:
        checks(guest, args)
    except Skip as e:
        report(False, f"the remaining checks: skipped, {e}")
    except Exception as e:  # a broken channel, or a guest too broken to go on: said, then the logs
        report(False, "the run itself", f"{type(e).__name__}: {e}")
    finally:
        if failures:
            print("\n== guest journal (this boot): the panel's, the kernel's warnings, the rest")
            try:
                print(guest.journal())
            except Exception as e:
                print(f"(journal not readable: {e})")
            print("\n== guest console (ttyS1)")
            with open(guest.console, "rb") as f:
                print(f.read().decode(errors="replace")[-20000:])
        guest.stop()
    print(f"\n{len(failures)} checks failed ({time.monotonic() - started:.0f} s)"
          + ("".join("\n  " + f for f in failures)))
    return 1 if failures else 0


def checks(g, args):
    pic = lambda name: os.path.join(args.pictures, name)
    t = time.monotonic()
    if not report(g.agent.sync(300), "guest boots and its agent answers", f"{time.monotonic() - t:.0f} s"):
        raise Skip("no guest")
    rc, out, err = g.agent.run("systemctl is-system-running --wait; cat /run/kdx-gpio-sim", timeout=300)
    report("gpio-sim" in out, "simulated GPIO chip labelled pinctrl-bcm2835 is live", out.split()[-1] if "gpio-sim" in out else (out + err))
    g.agent.run("mkdir -p /mnt/payload && mount -o ro /dev/vdb /mnt/payload")

    # Install: user, groups, enabled for the next boot, not started.
    rc, out, err = g.agent.run("dpkg -i /mnt/payload/kdx.deb", timeout=300)
    report(rc == 0, "dpkg -i installs the package", "" if rc == 0 else err.strip()[-500:])
    groups = set(g.agent.out("id -nG kdx").split())
    report({"gpio", "dialout", "video", "input"} <= groups, "user kdx exists in groups gpio dialout video input",
           " ".join(sorted(groups)) or "no such user")
    report(g.agent.out("systemctl is-enabled kdx") == "enabled", "service enabled for the next boot")
    report(g.agent.out("systemctl is-active kdx") == "inactive", "service not started by the installation")

    # Start: READY (Type=notify, so start returns once the panel said so), watchdog pinged.
    mark = g.line_mark()
    t = time.monotonic()
    rc, out, err = g.agent.run("systemctl start kdx", timeout=120)
    state, sub, wd = g.service("ActiveState", "SubState", "WatchdogUSec")
    if not report(rc == 0 and state == "active" and sub == "running",
                  "systemctl start kdx returns with the panel running",
                  f"{time.monotonic() - t:.0f} s, {state}/{sub} {err.strip()}"):
        raise Skip("the panel does not run")
    report(wd not in ("", "0", "infinity"), "the watchdog is set", f"WatchdogUSec={wd}")
    first = g.service("WatchdogTimestampMonotonic")[0]
    time.sleep(6)
    later = g.service("WatchdogTimestampMonotonic")[0]
    report(first.isdigit() and later.isdigit() and int(later) > int(first) > 0, "the panel pings the watchdog",
           f"last ping {first} then {later}")
    journal = g.agent.out("journalctl -b -u kdx --no-pager -o cat")
    report("started: line /dev/ttyS0" in journal and "pinctrl-bcm2835" in journal,
           "start-up line names /dev/ttyS0 and the simulated chip",
           next((l for l in journal.splitlines() if "started:" in l), "no start-up line"))
    denied = [l for l in journal.splitlines() if "denied" in l.lower() or "not permitted" in l.lower()]
    report(not denied, "the sandbox denies the panel nothing", "; ".join(denied[:3]))
    runtime = [l for l in journal.splitlines() if "XDG_RUNTIME_DIR" in l]
    report(not runtime, "Qt finds its runtime folder (no XDG_RUNTIME_DIR warning)", "; ".join(runtime[:1]))
    status = g.service("StatusText")[0]
    report(status.startswith("Line /dev/ttyS0: "), "systemctl status shows the panel's status line", status)
    report(g.agent.out("systemctl is-active getty@tty1") != "active", "the panel took tty1 from its login prompt")
    time.sleep(2)
    push, flagged = g.decode(g.line_since(mark))
    report(len(push) > 0 and not flagged, "start pushes every slot's state on ttyS0, nothing flagged",
           f"{len(push)} packets")

    # The screen against the README's picture of the default panel.
    fb = g.agent.out("cd /sys/class/graphics/fb0 && echo $(cat name) $(cat virtual_size) $(cat bits_per_pixel) bpp")
    img, path = g.screen("default")
    same = compare(img, pic("page-00-BalanceMenu.png"))
    other = compare(img, pic("page-07-Exposure.png"))
    report(same is not None and same <= MATCH_FRACTION and other is not None and other > OTHER_PAGE_FRACTION,
           "framebuffer shows the default panel (docs/pictures/page-00-BalanceMenu.png)",
           f"fb0 {fb}, picture {img.size[0]}x{img.size[1]}, differs from it in {100 * (same or 0):.2f}% of pixels, "
           f"from the exposure page in {100 * (other or 0):.2f}%; {path}")

    # Knobs: detents on the simulated chip's lines come out as packets.
    mark = g.line_mark()
    rc, out, err = g.turn(LEFT_KNOB, 3)
    time.sleep(2)
    left, flagged = g.decode(g.line_since(mark))
    report(rc == 0 and len(left) >= 1 and not flagged, "left knob: 3 detents one way give packets on ttyS0",
           " | ".join(left[-3:]) or (err.strip() or "none"))
    mark = g.line_mark()
    g.turn(RIGHT_KNOB, -2)
    time.sleep(2)
    right, flagged = g.decode(g.line_since(mark))
    report(len(right) >= 1 and not flagged, "right knob: 2 detents the other way give packets on ttyS0",
           " | ".join(right[-3:]) or "none")
    last_change = (values(right) or values(left) or [""])[-1]

    # A tap on the Exposure side button shows the exposure page.
    g.tap(*EXPOSURE_BUTTON)
    time.sleep(2)
    img, path = g.screen("exposure")
    exposure = compare(img, pic("page-07-Exposure.png"))
    report(exposure is not None and exposure <= MATCH_FRACTION, "a tap on Exposure shows the exposure page",
           f"differs from docs/pictures/page-07-Exposure.png in {100 * (exposure or 1):.2f}% of pixels; {path}")

    # Stop: a clean exit, and a change made just before it is in the records:
    # the next start pushes it.
    g.tap(*COLOUR_BUTTON)
    time.sleep(1)
    mark = g.line_mark()
    g.turn(LEFT_KNOB, -1)
    time.sleep(1)
    final = values(g.decode(g.line_since(mark))[0])
    last_change = (final or [last_change])[-1]
    t = time.monotonic()
    rc, out, err = g.agent.run("systemctl stop kdx", timeout=120)
    took = time.monotonic() - t
    result, code, status = g.service("Result", "ExecMainCode", "ExecMainStatus")
    report(rc == 0 and result == "success" and status == "0", "systemctl stop kdx: the panel exits cleanly",
           f"{took:.1f} s, Result={result} ExecMainCode={code} ExecMainStatus={status}")
    getty = g.wait_for(lambda: g.agent.out("systemctl is-active getty@tty1") == "active", 30)
    report(bool(getty), "after the stop tty1 has its login prompt again",
           g.agent.out("systemctl is-active getty@tty1"))
    mark = g.line_mark()
    g.agent.run(f"{FRESH} systemctl start kdx", timeout=120)
    pid = g.wait_running()
    time.sleep(3)
    push, _ = g.decode(g.line_since(mark))
    report(bool(pid) and push_contains(push, last_change), "the next start pushes the change made just before the stop",
           f"expected '{last_change}' among {len(push)} packets")

    # A frozen panel: the watchdog ends it and systemd starts it again.
    rc, out, err = g.agent.run(f"kill -STOP {pid}")
    new_pid = g.wait_running(timeout=120, other_than=pid)
    watchdog_line = g.agent.out("journalctl -b -u kdx --no-pager -o cat | grep -i watchdog | tail -n 1")
    report(bool(new_pid) and "watchdog" in watchdog_line.lower(),
           "a frozen panel (SIGSTOP) is killed by the watchdog and restarted",
           f"PID {pid} -> {new_pid}: {watchdog_line}")

    # A stray SIGHUP ends the panel with status 0; the service starts it again.
    g.agent.run(f"kill -HUP {new_pid}")
    hup_pid = g.wait_running(timeout=60, other_than=new_pid)
    report(bool(hup_pid), "a stray SIGHUP: systemd starts the panel again", f"PID {new_pid} -> {hup_pid}")

    # A network camera on the guest's loopback: id 1 goes there, not to the line.
    g.agent.run("cp /etc/kdx/cameras /root/cameras.orig; "
                f"echo '1 udp 127.0.0.1:{NETWORK_PORT}' >>/etc/kdx/cameras; "
                f"systemd-run --unit=kdx-camera -p StandardOutput=file:/run/kdx-camera.log "
                f"/usr/bin/kdx-monitor --listen udp:127.0.0.1:{NETWORK_PORT}")
    time.sleep(1)
    mark = g.line_mark()
    g.agent.run(f"{FRESH} systemctl restart kdx", timeout=120)
    pid = g.wait_running()
    time.sleep(4)
    on_net = [l for l in g.agent.out("cat /run/kdx-camera.log").splitlines() if l.strip()]
    on_line, _ = g.decode(g.line_since(mark))
    cam1_on_line = [l for l in on_line if l.split()[:2] == ["cam", "1"]]
    report(bool(pid) and len(on_net) > 0 and not cam1_on_line,
           "cameras file naming 127.0.0.1: camera 1's packets reach kdx-monitor --listen, none on ttyS0",
           f"{len(on_net)} on the network, {len(cam1_on_line)} for camera 1 on the line")
    g.agent.run(f"systemctl stop kdx-camera; cp /root/cameras.orig /etc/kdx/cameras; {FRESH} systemctl restart kdx",
                timeout=120)
    g.wait_running()

    # Upgrade: a running panel comes back on the new version, records and a conffile edit kept.
    g.agent.run("echo '# kept across upgrades' >>/etc/default/kdx")
    records = g.agent.out("cd /var/lib/kdx && find . -type f | sort | xargs md5sum")
    old_pid = g.service("MainPID")[0]
    rc, out, err = g.agent.run("dpkg -i /mnt/payload/kdx-upgrade.deb", timeout=300)
    version = g.agent.out("dpkg-query -W -f='${Version}' kdx")
    report(rc == 0 and "systemtest" in version, "upgrade installs", f"version {version} {err.strip()[-300:]}")
    pid = g.wait_running(timeout=90, other_than=old_pid)
    report(bool(pid), "upgrade restarts the running panel", f"PID {old_pid} -> {pid}")
    report("# kept across upgrades" in g.agent.out("cat /etc/default/kdx"), "upgrade keeps an edit of /etc/default/kdx")
    after = g.agent.out("cd /var/lib/kdx && find . -type f | sort | xargs md5sum")
    report(bool(records) and set(records.splitlines()) <= set(after.splitlines()), "upgrade keeps the records",
           f"{len(records.splitlines())} files")

    # Reboot: the panel comes back by itself with its records.
    boot = g.agent.out("cat /proc/sys/kernel/random/boot_id")
    mark = g.line_mark()
    # Queued, so the agent answers before it is stopped with the rest.
    g.agent.run("systemd-run --on-active=2 /bin/systemctl reboot")

    def rebooted():
        try:
            return g.agent.sync(10) and g.agent.out("cat /proc/sys/kernel/random/boot_id") not in ("", boot)
        except Exception:
            return False

    back = g.wait_for(rebooted, 300, step=2)
    pid = back and g.wait_running(timeout=180)
    time.sleep(3)
    push, _ = g.decode(g.line_since(mark))
    report(bool(back) and bool(pid) and push_contains(push, last_change),
           "after a reboot the panel runs and pushes its records",
           f"{'rebooted' if back else 'no new boot'}, expected '{last_change}' among {len(push)} packets")
    g.agent.run("mkdir -p /mnt/payload && mount -o ro /dev/vdb /mnt/payload")

    # Remove keeps records and settings; purge removes them.
    rc, out, err = g.agent.run("dpkg -r kdx", timeout=300)
    state = g.agent.out("systemctl is-active kdx")
    kept = g.agent.out("test -x /usr/bin/kdx && echo program; ls /var/lib/kdx/Autosave | wc -l; "
                       "test -f /etc/default/kdx && echo conffile").split()
    report(rc == 0 and state != "active" and "program" not in kept and "conffile" in kept and kept[0] != "0",
           "dpkg -r stops the panel and removes it, keeping records and settings",
           f"{state}; left: {' '.join(kept)} {err.strip()[-300:]}")
    rc, out, err = g.agent.run("dpkg -P kdx", timeout=300)
    left = g.agent.out("ls -d /var/lib/kdx /etc/default/kdx /etc/kdx/cameras 2>/dev/null; "
                       "dpkg-query -W -f='${Status}' kdx 2>/dev/null")
    report(rc == 0 and "/var/lib/kdx" not in left and "/etc/default/kdx" not in left,
           "dpkg -P purges records and settings", left or "nothing left")


if __name__ == "__main__":
    sys.exit(main())
