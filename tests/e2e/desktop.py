"""A virtual desktop and a running Pelmor for the end-to-end tests.

Desktop starts Xvfb, openbox, a private D-Bus session bus and, on request, an X11
notification area (trayer). Pelmor runs a copy of the program from a temporary folder, so
its pelm.ini lives there, with its own runtime folder for the instance marker.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

BIN = os.environ.get("PELMOR_BIN", "")
RENDER_GRAPH = os.environ.get("PELMOR_RENDER_GRAPH", "")
TEST_DATA = os.environ.get("PELMOR_TEST_DATA", "")


def wait_for(predicate, timeout=10.0, interval=0.1, what="condition"):
    """Polls until predicate() is truthy and returns its value; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("no free X display number")


class Desktop:
    """Xvfb + openbox + a session bus (+ trayer when tray=True)."""

    def __init__(self, tray=False, width=1280, height=800):
        self.tray = tray
        self.size = (width, height)
        self.procs = []
        self.env = dict(os.environ)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def spawn(self, args, **kwargs):
        proc = subprocess.Popen(args, env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, args, check=True, **kwargs):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True,
                              **kwargs)

    def start(self):
        display = free_display()
        self.env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_SCALE_FACTOR": "1",
            "QT_AUTO_SCREEN_SCALE_FACTOR": "0",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "XDG_SESSION_TYPE": "x11",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        w, h = self.size
        self.spawn(["Xvfb", display, "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp", "-dpi", "96"])
        wait_for(lambda: self.run(["xdpyinfo"], check=False).returncode == 0, what="Xvfb")

        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True,
                             env=self.env)
        address, pid = bus.stdout.split()[:2]
        self.bus_pid = int(pid)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        self.spawn(["openbox", "--sm-disable"])
        wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                 check=False).stdout, what="openbox")
        if self.tray:
            self.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                        "--width", "120", "--height", "24", "--SetDockType", "true",
                        "--transparent", "false"])
            wait_for(lambda: self.run(["xdotool", "search", "--class", "trayer"],
                                      check=False).stdout.strip(), what="trayer")

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        self.procs = []
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.bus_pid = None

    # --- X11 helpers -------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *map(str, args)], check=check).stdout.strip()

    def xprop(self, window, *props):
        return self.run(["xprop", "-id", str(window), *props], check=False).stdout

    def screenshot(self, path, window="root"):
        """Saves a PNG (or PPM, by the suffix) of the screen or of one window."""
        self.run(["import", "-window", str(window), path])


class Pelmor:
    """One running copy of the program, from its own temporary folder."""

    def __init__(self, desktop, ini=None, extra_env=None, wrapper=None):
        self.desktop = desktop
        self.dir = tempfile.mkdtemp(prefix="pelmor-e2e-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.exe = os.path.join(self.dir, "pelmor")
        shutil.copy2(BIN, self.exe)
        self.ini = os.path.join(self.dir, "pelm.ini")
        if ini is not None:
            with open(self.ini, "wb") as f:
                f.write(ini.encode("utf-8") if isinstance(ini, str) else ini)
        self.env = dict(desktop.env if desktop else os.environ)
        self.env["XDG_RUNTIME_DIR"] = self.runtime
        self.env.update(extra_env or {})
        self.wrapper = wrapper or []
        self.proc = None
        self.window = None

    def start(self, wait_window=True):
        self.stderr = open(os.path.join(self.dir, "stderr.txt"), "w+")
        self.proc = subprocess.Popen([*self.wrapper, self.exe], env=self.env, cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr)
        if wait_window:
            self.window = wait_for(self.find_window, timeout=15, what="the Pelmor window")
        return self

    def find_window(self):
        out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^Pelmor$"],
                               check=False).stdout.split()
        return out[-1] if out else None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.kill()
        shutil.rmtree(self.dir, ignore_errors=True)

    def terminate(self, timeout=10):
        """Sends SIGTERM and returns the exit code."""
        self.proc.send_signal(signal.SIGTERM)
        return self.proc.wait(timeout)

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def read_ini(self):
        with open(self.ini, "rb") as f:
            return f.read().decode("utf-8")

    def geometry(self):
        """(x, y, width, height) of the window as X11 sees it."""
        out = self.desktop.xdotool("getwindowgeometry", self.window)
        x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
        w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
        return x, y, w, h

    def net_wm_state(self):
        return self.desktop.xprop(self.window, "_NET_WM_STATE")


def history_ini(values, ontop=1, usetray=1, x=100, y=5):
    lines = ["[log]"] + [f"{i}={v}" for i, v in enumerate(values)] + [f"{len(values)}="]
    lines += ["[Setup]", f"ontop={ontop}", f"usetray={usetray}", f"x={x}", f"y={y}"]
    return "\r\n".join(lines) + "\r\n"


def ini_values(text):
    """The [log] history and the [Setup] values of a pelm.ini text."""
    section, log, setup = None, {}, {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").lower()
        elif "=" in line:
            key, value = line.split("=", 1)
            (log if section == "log" else setup)[key.strip().lower()] = value.strip()
    history = []
    while log.get(str(len(history)), "") != "":
        history.append(int(log[str(len(history))]))
    return history, setup
