"""A virtual desktop and a running Pelmor for the end-to-end tests.

Desktop starts Xvfb, openbox, a private D-Bus session bus and, on request, an X11
notification area (trayer). Pelmor runs a copy of the program from a temporary folder, so
its pelm.ini lives there, with its own runtime folder for the instance marker.
"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import zlib

BIN = os.environ.get("PELMOR_BIN", "")
BUILD_DIR = os.environ.get("PELMOR_BUILD_DIR", "")
RENDER_GRAPH = os.environ.get("PELMOR_RENDER_GRAPH", "")
TEST_DATA = os.environ.get("PELMOR_TEST_DATA", "")
# An X11 notification area at the bottom right of the screen.
TRAYER = ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
          "120", "--SetDockType", "true", "--transparent", "false", "--height", "24"]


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


class Started:
    """A context whose start() brings up processes and whose stop() ends them, also when the
    start fails half way."""

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        """Ends the processes started, newest first, and the session bus."""
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.bus_pid = None


class Desktop(Started):
    """Xvfb + openbox (unless window_manager=False) + a session bus (+ trayer when
    tray=True). With resizable=True the
    desktop is a Xephyr display nested in Xvfb, whose resolution xrandr can change (Xvfb's
    cannot); see set_resolution."""

    def __init__(self, tray=False, width=1280, height=800, resizable=False, window_manager=True,
                 tray_height=24):
        self.tray = tray
        self.tray_height = tray_height
        self.window_manager = window_manager
        self.resizable = resizable
        self.size = (width, height)
        self.procs = []
        self.env = dict(os.environ)

    def spawn(self, args, env=None, **kwargs):
        proc = subprocess.Popen(args, env=env or self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, args, check=True, **kwargs):
        return subprocess.run(args, env=self.env, check=check, capture_output=True, text=True,
                              **kwargs)

    def start_server(self, command, env=None):
        """Starts an X server that picks a free display number itself (-displayfd), so runs
        at once never collide; returns its display."""
        read_end, write_end = os.pipe()
        # -noreset: a server reset when xdpyinfo disconnects would turn openbox away.
        self.spawn([*command, "-displayfd", str(write_end), "-nolisten", "tcp", "-dpi", "96",
                    "-noreset"], env=env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError(f"{command[0]} did not start")
        return f":{number}"

    def start_xvfb(self):
        w, h = self.size
        return self.start_server(["Xvfb", "-screen", "0", f"{w}x{h}x24"])

    def start_xephyr(self, outer):
        """Starts Xephyr in a window on the display `outer`; returns its own display."""
        w, h = self.size
        return self.start_server(["Xephyr", "-screen", f"{w}x{h}x24", "-resizeable"],
                                 env={**self.env, "DISPLAY": outer})

    def split_into_monitors(self, monitors):
        """Splits the screen into RandR monitors (x, y, width, height), the first one primary
        and taking over the screen's output, as two monitors side by side show to programs."""
        for index, rect in enumerate(monitors):
            name, output = ("*notebook", "screen") if index == 0 else (f"external{index}", "none")
            self.add_monitor(name, rect, output)
        listed = self.run(["xrandr", "--listmonitors"]).stdout
        if f"Monitors: {len(monitors)}" not in listed:
            raise RuntimeError(f"the screen is not split as asked: {listed}")

    def add_monitor(self, name, rect, output="none"):
        """Adds a RandR monitor (x, y, width, height), as a monitor plugged in shows to
        programs."""
        x, y, w, h = rect
        self.run(["xrandr", "--setmonitor", name, f"{w}/{w // 4}x{h}/{h // 4}+{x}+{y}", output])

    def remove_monitor(self, name):
        """Removes a RandR monitor, as a monitor unplugged shows to programs."""
        self.run(["xrandr", "--delmonitor", name])

    def set_resolution(self, width, height):
        """Changes the screen's resolution as a user does with xrandr (resizable only)."""
        self.run(["xrandr", "-s", f"{width}x{height}"])
        self.size = (width, height)

    def start(self):
        display = self.start_xvfb()
        if self.resizable:
            display = self.start_xephyr(display)
        self.env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_SCALE_FACTOR": "1",
            "QT_AUTO_SCREEN_SCALE_FACTOR": "0",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "XDG_SESSION_TYPE": "x11",
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        wait_for(lambda: self.run(["xdpyinfo"], check=False).returncode == 0, what="Xvfb")

        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True,
                             env=self.env)
        address, pid = bus.stdout.split()[:2]
        self.bus_pid = int(pid)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        if self.window_manager:
            self.spawn(["openbox", "--sm-disable"])
            wait_for(lambda: "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
                what="openbox")
        if self.tray:
            self.spawn(TRAYER[:-1] + [str(self.tray_height)])
            wait_for(lambda: self.run(["xdotool", "search", "--class", "trayer"],
                                      check=False).stdout.strip(), what="trayer")

    # --- X11 helpers -------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *map(str, args)], check=check).stdout.strip()

    def xprop(self, window, *props):
        return self.run(["xprop", "-id", str(window), *props], check=False).stdout

    def screenshot(self, path, window="root"):
        """Saves a PNG (or PPM, by the suffix) of the screen or of one window."""
        self.run(["import", "-window", str(window), path])

    def grab(self, window="root"):
        """The screen or one window as an Image."""
        with tempfile.TemporaryDirectory(prefix="pelmor-grab-") as folder:
            path = os.path.join(folder, "grab.ppm")
            self.run(["import", "-window", str(window), "-depth", "8", f"ppm:{path}"])
            return read_ppm(path)

    def windows_of(self, pid):
        """The visible windows of a process, as xdotool window ids."""
        return self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                        check=False).stdout.split()

    def window_geometry(self, window):
        """(x, y, width, height) of a window's client area on the screen (xdotool's
        getwindowgeometry adds the frame's offset once more for a framed window). None when
        the window is gone."""
        result = self.run(["xwininfo", "-id", str(window)], check=False)
        if result.returncode != 0:
            return None
        out = result.stdout
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", out).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def atoms(self, window, prop):
        """The atom names of an ATOM-list property (such as _NET_WM_STATE) of a window."""
        out = self.xprop(window, prop)
        return set(re.findall(r"[A-Z_][A-Z0-9_]+", out.split("=", 1)[1])) if "=" in out else set()

    def cardinals(self, window, prop):
        """The numbers of a list property of a window (_NET_FRAME_EXTENTS, _MOTIF_WM_HINTS)."""
        out = self.xprop(window, prop)
        return [int(v, 0) for v in out.split("=", 1)[1].split(",")] if "=" in out else []


class Pelmor:
    """One running copy of the program, from its own temporary folder. `icons` lays the build's
    icon themes beside it: "build tree" as the build keeps them (icons/ beside the program),
    "installed" as an installation does (bin/pelmor, share/icons and share/pixmaps, with share/
    as `data_dir`, which a desktop that has it installed lists in XDG_DATA_DIRS); by default
    there are none, as for a copied executable."""

    def __init__(self, desktop, ini=None, extra_env=None, wrapper=None, program=None,
                 name="pelmor", icons=None):
        self.desktop = desktop
        self.dir = tempfile.mkdtemp(prefix="pelmor-e2e-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.mkdir(self.runtime, 0o700)
        if icons == "build tree":
            os.symlink(os.path.join(BUILD_DIR, "icons"), os.path.join(self.dir, "icons"))
        elif icons == "installed":
            os.makedirs(os.path.join(self.dir, "share"))
            for folder in ("icons", "pixmaps"):
                os.symlink(os.path.join(BUILD_DIR, folder),
                           os.path.join(self.dir, "share", folder))
            os.mkdir(os.path.join(self.dir, "bin"))
            name = os.path.join("bin", name)
        self.data_dir = os.path.join(self.dir, "share")
        self.exe = os.path.join(self.dir, name)
        shutil.copy2(program or BIN, self.exe)
        self.ini = os.path.join(os.path.dirname(self.exe), "pelm.ini")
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
        self.count_before_start = newest_save_count(os.path.dirname(self.ini))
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
        if getattr(self, "stderr", None):
            self.stderr.close()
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

    def read_first_save(self, timeout=15):
        """The text of pelm.ini once the run's first save is in place: a whole save counted
        above every copy that was there at the start. The first sample is saved just after
        the window shows, so the file can still be the old one when the window appears."""
        def saved():
            with contextlib.suppress(FileNotFoundError):
                text = self.read_ini()
                if save_count(text) > self.count_before_start:
                    return text
            return None
        return wait_for(saved, timeout=timeout, interval=0.02, what="the run's first save")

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


def whole_save(ini, count):
    """The text of a whole save of this version: the mark's first line, then its count."""
    return ("; Pelmor settings; a whole save ends with [Save] count\r\n" + ini +
            f"[Save]\r\ncount={count}\r\n")


SAVE_END = re.compile(r"\[Save\]\r\n(?:check=(\d+) (\d+) ([0-9a-f]{8})\r\n)?count=(\d+)\r\n\Z")


def save_count(text):
    """The count of saves that a whole save ends with, or 0; 0 too when the file carries a check
    of its content that fails."""
    match = SAVE_END.search(text)
    if not match:
        return 0
    if match.group(1) is not None and not checked_content(text, match):
        return 0
    return int(match.group(4))


# pelm.ini and the copies that saves cut short leave beside it.
SAVE_COPY = re.compile(r"^(pelm\.ini|\.pelm\.ini\.[0-9A-Za-z]{6}|rf[0-9a-f]{1,4}\.tmp)$",
                       re.IGNORECASE)


def newest_save_count(folder):
    """The largest count of saves among pelm.ini and the copies of ours beside it (a start
    takes none of another user's), 0 where there is none."""
    counts = [0]
    with contextlib.suppress(FileNotFoundError):
        for entry in os.scandir(folder):
            if (SAVE_COPY.match(entry.name) and entry.is_file(follow_symlinks=True)
                    and entry.stat().st_uid == os.geteuid()):
                with open(entry.path, "rb") as f:
                    counts.append(save_count(f.read().decode("utf-8", errors="replace")))
    return max(counts)


def checked_content(text, match):
    """Whether the check line that `match` found holds: the bytes before it, their length and
    CRC-32, and the count it names."""
    count, length, crc = match.group(1), int(match.group(2)), int(match.group(3), 16)
    data = text.encode()
    return (count == match.group(4) and zlib.crc32(data[:length]) == crc and
            data[length:] == text[match.start() + len("[Save]\r\n"):].encode())


def ini_values(text):
    """The [log] history and the [Setup] values of a pelm.ini text."""
    section, log, setup = None, {}, {}
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").lower()
        elif "=" in line:
            key, value = line.split("=", 1)
            if section in ("log", "setup"):
                (log if section == "log" else setup)[key.strip().lower()] = value.strip()
    history = []
    while log.get(str(len(history)), "") != "":
        history.append(int(log[str(len(history))]))
    return history, setup


class Image:
    """An RGB picture: width, height and rows of (r, g, b) pixels."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + width) * 3]
                for r in range(height)]
        return Image(width, height, b"".join(rows))

    def __eq__(self, other):
        return (self.width, self.height, self.rgb) == (other.width, other.height, other.rgb)

    def differences(self, other):
        """The (x, y) positions where two pictures of one size differ."""
        return [(x, y) for y in range(self.height) for x in range(self.width)
                if self.pixel(x, y) != other.pixel(x, y)]


def read_ppm(path):
    """Reads a binary PPM (P6) with 8 or 16 bits per sample as an Image."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        raise ValueError(f"{path}: not a binary PPM")
    width, height, maxval = map(int, fields[1:])
    body = data[pos + 1:]
    if maxval > 255:
        body = body[0::2]  # the high byte of each big-endian sample
    return Image(width, height, body[:width * height * 3])


# --- processes, file writes, menus and the clock ------------------------------------------

def program_pids(exe):
    """The processes running the executable `exe`, also when a wrapper started them."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == exe:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def popup_windows(desktop, pid, besides=()):
    """The shown windows of a process that bypass the window manager (its popup menus and
    tooltips, and an X11 tray icon), other than those in `besides`, as xdotool window ids."""
    windows = desktop.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                          check=False).stdout.split()
    return [w for w in windows if w not in besides and "Override Redirect State: yes"
            in desktop.run(["xwininfo", "-id", w], check=False).stdout]


def wait_for_steady_minute(span):
    """Returns when the next `span` seconds lie within one minute of the local clock, so that
    the program's minute sample (which also saves the settings) cannot fall into them."""
    second = time.localtime().tm_sec
    if second + span >= 59:
        time.sleep(61 - second)


class FileWrites:
    """Counts the writes of one file: each rename into its place or each closing after writing
    it. Reads do not count."""

    _IN_CLOSE_WRITE = 0x008
    _IN_MOVED_TO = 0x080

    def __init__(self, path):
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        self.folder, self.name = os.path.split(path)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(
                self.fd, self.folder.encode(), self._IN_CLOSE_WRITE | self._IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.count = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        os.close(self.fd)

    def take(self):
        """The writes since the last call."""
        self._read()
        count, self.count = self.count, 0
        return count

    def _read(self):
        import struct
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            pos = 0
            while pos < len(data):
                _wd, mask, _cookie, length = struct.unpack_from("iIII", data, pos)
                name = data[pos + 16:pos + 16 + length].rstrip(b"\0").decode()
                pos += 16 + length
                if name == self.name and mask & (self._IN_CLOSE_WRITE | self._IN_MOVED_TO):
                    self.count += 1


def is_viewable(desktop, window):
    """Whether a window is mapped and shown (its map state is IsViewable)."""
    return "IsViewable" in desktop.run(["xwininfo", "-id", str(window)], check=False).stdout


def active_window(desktop):
    """The window the window manager has made active, as an xdotool window id, or None."""
    return desktop.run(["xdotool", "getactivewindow"], check=False).stdout.strip() or None


def stacking_order(desktop):
    """The managed windows from bottom to top, as xdotool window ids."""
    out = desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False).stdout
    return [str(int(w, 16)) for w in re.findall(r"0x[0-9a-fA-F]+", out)]


def cover_with_window(desktop, x, y):
    """Opens another program's window at (x, y), active and on top; returns its window id."""
    desktop.spawn(["xmessage", "-geometry", f"300x100+{x}+{y}", "cover"])
    window = wait_for(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--class",
                                           "Xmessage"], check=False).stdout.split(),
                      what="the covering window")[0]
    desktop.run(["xdotool", "windowactivate", window], check=False, timeout=10)
    wait_for(lambda: active_window(desktop) == window, what="the covering window to be active")
    return window
