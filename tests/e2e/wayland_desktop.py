"""Real Wayland compositors for the end-to-end tests: sway and Weston headless, KWin on a
virtual framebuffer, each on a socket of its own in a temporary folder, with a pointer that the
tests move and press (wayland_input) and, where the compositor has one, its screenshot tool.

sway refuses to run as root, so a test run as root starts it as the unprivileged user
"nobody"; the tests reach its socket all the same. The installed kwin_wayland carries a file
capability with which it does not start as root; a copy of the binary, which has none, does.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import time

from desktop import Started, read_ppm, wait_for

BUILD_DIR = os.environ.get("PELMOR_BUILD_DIR", "")
WAYLAND_INPUT = os.path.join(BUILD_DIR, "tests", "wayland_input")
NOBODY = 65534
BAR_COLOR = (0xC0, 0x30, 0x80)  # waybar's background on sway in these tests
BAR_HEIGHT = 30


class Compositor(Started):
    """One compositor of `kind` ("sway", "kwin", "weston"), optionally with XWayland, showing
    one output of width x height."""

    def __init__(self, kind, xwayland=False, width=1280, height=720, scale=1, hide_cursor=True,
                 bar=False):
        self.kind, self.xwayland, self.size, self.scale = kind, xwayland, (width, height), scale
        self.hide_cursor, self.bar = hide_cursor, bar
        self.procs = []
        self.dir = tempfile.mkdtemp(prefix=f"pelmor-{kind}-")
        os.chmod(self.dir, 0o755)
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.log = os.path.join(self.dir, "compositor.log")
        self.bus_pid = None
        # What a client of this compositor gets: the socket by its full path, its X display.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                 "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update({"QT_SCALE_FACTOR": "1", "QT_AUTO_SCREEN_SCALE_FACTOR": "0",
                         "XDG_SESSION_TYPE": "wayland"})

    # --- starting and stopping ------------------------------------------------------------
    def start(self):
        self.start_bus()
        getattr(self, f"start_{self.kind}")()

    def start_bus(self):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True)
        address, pid = bus.stdout.split()[:2]
        self.bus_pid = int(pid)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def spawn(self, args, env=None, **kwargs):
        env = self.env if env is None else env
        with open(self.log, "ab") as log:
            proc = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def wait_socket(self, name):
        path = os.path.join(self.runtime, name)
        wait_for(lambda: os.path.exists(path), timeout=20, what=f"{self.kind}'s socket")
        self.env["WAYLAND_DISPLAY"] = path

    def start_sway(self):
        unprivileged = os.geteuid() == 0
        if unprivileged:
            os.chown(self.runtime, NOBODY, NOBODY)
        config = os.path.join(self.dir, "sway.config")
        w, h = self.size
        with open(config, "w") as f:
            f.write(f"output * resolution {w}x{h} scale {self.scale} "
                    "background #204060 solid_color\nxwayland disable\n")
            # The cursor is drawn into the screenshots: hidden as soon as it rests (which also
            # takes the pointer from the window under it).
            if self.hide_cursor:
                f.write("seat * hide_cursor 100\n")
            if self.bar:
                f.write(f"exec {self.waybar_command()}\n")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               "WLR_HEADLESS_OUTPUTS": "1"}
        prefix = (["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
                  if unprivileged else [])
        self.spawn([*prefix, "sway", "--config", config], env=env, cwd=self.dir)
        wait_for(lambda: glob.glob(os.path.join(self.runtime, "wayland-*[0-9]")), timeout=20,
                 what="sway's socket")
        name = os.path.basename(glob.glob(os.path.join(self.runtime, "wayland-*[0-9]"))[0])
        self.wait_socket(name)
        self.ipc = wait_for(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock")),
                            what="sway's IPC socket")[0]
        # As sway hands it to what it starts, and a session to its programs.
        self.env["SWAYSOCK"] = self.ipc
        if self.bar:
            wait_for(lambda: self.grab().pixel(w // 2, BAR_HEIGHT // 2) == BAR_COLOR,
                     timeout=20, what="waybar")

    def waybar_command(self, own_bus=True):
        """waybar as a desktop starts it at login: a bar on the top layer across the top of the
        output, reserving its height, with a notification area (on a bus of its own, unless
        `own_bus` is False) and nothing else, in one plain colour."""
        config = os.path.join(self.dir, "waybar.json")
        style = os.path.join(self.dir, "waybar.css")
        with open(config, "w") as f:
            f.write('{"layer": "top", "position": "top", "height": %d, '
                    '"modules-left": [], "modules-center": [], "modules-right": ["tray"]}\n'
                    % BAR_HEIGHT)
        with open(style, "w") as f:
            f.write("* { border: none; min-height: 0; }\n"
                    "window#waybar { background: #%02x%02x%02x; }\n" % BAR_COLOR)
        bus = "dbus-run-session -- " if own_bus else ""
        return f"{bus}waybar --config {config} --style {style}"

    def start_kwin(self):
        # A copy without the installed binary's file capability, which stops it as root.
        kwin = os.path.join(self.dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        session = os.path.join(self.dir, "session.sh")
        display_file = os.path.join(self.dir, "display")
        with open(session, "w") as f:
            f.write(f"#!/bin/sh\necho \"$DISPLAY\" > {display_file}\nexec sleep 100000\n")
        os.chmod(session, 0o755)
        w, h = self.size
        env = {**self.env, "XDG_RUNTIME_DIR": self.runtime, "HOME": self.dir,
               # The tests' pointer uses an interface that KWin otherwise grants only to
               # programs whose desktop file asks for it.
               "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "QT_QPA_PLATFORM": "wayland",
               "KWIN_COMPOSE": "Q"}
        env.pop("WAYLAND_DISPLAY", None)
        args = [kwin, "--virtual", "--socket", "wayland-pelmor", "--width", str(w), "--height",
                str(h), "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities",
                "--exit-with-session", session]
        if self.xwayland:
            args.insert(2, "--xwayland")
        self.spawn(args, env=env, cwd=self.dir)
        self.wait_socket("wayland-pelmor")
        if self.xwayland:
            self.env["DISPLAY"] = wait_for(lambda: self.read_text(display_file), timeout=20,
                                           what="KWin's XWayland")

    def start_weston(self):
        w, h = self.size
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.dir,
               "XDG_RUNTIME_DIR": self.runtime}
        args = ["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                "--socket=wayland-pelmor", f"--width={w}", f"--height={h}"]
        if self.xwayland:
            args.append("--xwayland")
        self.spawn(args, env=env, cwd=self.dir)
        self.wait_socket("wayland-pelmor")
        if self.xwayland:
            found = wait_for(lambda: re.search(r"xserver listening on display (:\d+)",
                                               self.read_text(self.log)), timeout=20,
                             what="Weston's XWayland")
            self.env["DISPLAY"] = found.group(1)

    @staticmethod
    def read_text(path):
        try:
            with open(path, errors="replace") as f:
                return f.read().strip()
        except OSError:
            return ""

    def stop(self):
        super().stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    # --- what the tests use ---------------------------------------------------------------
    def run(self, args, check=True, **kwargs):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True,
                              **kwargs)

    def swaymsg(self, *args):
        return self.run(["swaymsg", "-s", self.ipc, *args]).stdout

    def grab(self, output=None):
        """The whole layout, or the named output, as an Image in the output's pixels (sway)."""
        path = os.path.join(self.dir, "grab.ppm")
        self.run(["grim", "-t", "ppm", *(["-o", output] if output else []), path])
        return read_ppm(path)

    def pointer(self, layout=None):
        """A pointer of the tests' own on this compositor, whose outputs cover `layout` (width,
        height), by default the one output's size."""
        return Pointer(self, layout or self.size)


class Pointer:
    """A pointer device the tests move and press (see tests/wayland/wayland_input.cpp)."""

    def __init__(self, compositor, layout):
        w, h = layout
        self.proc = subprocess.Popen([WAYLAND_INPUT, str(w), str(h)], env=compositor.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("wayland_input did not start")
        # The seat gains its pointer; let the clients take it before it moves.
        time.sleep(0.3)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.proc.stdin.close()
        self.proc.wait(5)

    def send(self, *commands):
        for command in commands:
            self.proc.stdin.write(command + "\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline().strip()
            if answer != "ok":
                raise RuntimeError(f"wayland_input: {command}: {answer}")
            time.sleep(0.05)

    def click(self, x, y, button="left"):
        self.send(f"at {x} {y}", f"press {button}", f"release {button}")

    def drag(self, start, end, how="move"):
        self.send(f"at {start[0]} {start[1]}", "press left", f"{how} {end[0]} {end[1]}",
                  "release left")
