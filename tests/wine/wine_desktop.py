"""The Windows program under Wine on the Linux tests' virtual desktop.

WinePrefix is a Wine prefix of its own for these tests (the dialog's Japanese font mapped to
IPAPGothic), so stopping its wineserver after each test touches nothing else. WinePelmor
runs a copy of pelmor.exe from a temporary folder, so its pelm.ini lives there.
"""

import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.append(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from desktop import Desktop, Pelmor, read_ppm, wait_for  # noqa: E402,F401  (the shared harness)

EXE = os.environ.get("PELMOR_EXE", "")
RENDER_GRAPH = os.environ.get("PELMOR_RENDER_GRAPH", "")
PROBE = os.environ.get("PELMOR_PROBE", "")
PREFIX = os.environ.get("PELMOR_E2E_WINEPREFIX", "")
TEST_DATA = os.environ.get("PELMOR_TEST_DATA", "")

WINE = next((p for p in ("/usr/lib/wine/wine64", shutil.which("wine64") or "",
                         shutil.which("wine") or "") if p and os.access(p, os.X_OK)), "wine")
WINESERVER = next((p for p in ("/usr/lib/wine/wineserver64", shutil.which("wineserver") or "")
                   if p and os.access(p, os.X_OK)), "wineserver")

# The dialog's face, as the form names it, and the free font that stands in for it.
FONT_REPLACEMENTS = {"ＭＳ Ｐゴシック": "IPAPGothic", "MS PGothic": "IPAPGothic"}


def wine_env(base):
    env = dict(base)
    # No Mono, no Gecko, and no menu entries or icons made for the prefix's shortcuts in the
    # user's own home.
    env.update({"WINEPREFIX": PREFIX, "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d", "LANG": "C.UTF-8"})
    return env


def prepare_prefix():
    """Creates the test prefix once (several test files may ask at the same time)."""
    ready = os.path.join(PREFIX, ".pelmor-e2e-ready")
    if os.path.exists(ready):
        return
    os.makedirs(os.path.dirname(PREFIX), exist_ok=True)
    with open(PREFIX + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            return
        env = wine_env(os.environ)
        env.pop("DISPLAY", None)
        subprocess.run([WINE, "wineboot", "-i"], env=env, capture_output=True, timeout=600)
        with tempfile.TemporaryDirectory(prefix="pelmor-reg-") as folder:
            reg = os.path.join(folder, "fonts.reg")
            lines = ["Windows Registry Editor Version 5.00", "",
                     r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
            lines += [f'"{face}"="{real}"' for face, real in FONT_REPLACEMENTS.items()]
            with open(reg, "w", encoding="utf-16") as f:
                f.write("\r\n".join(lines) + "\r\n")
            subprocess.run([WINE, "regedit", "/S", reg], env=env, capture_output=True,
                           timeout=120)
        subprocess.run([WINESERVER, "-w"], env=env, timeout=120)
        open(ready, "w").close()


def stop_wine(env):
    """Ends every process of the test prefix (explorer, the tray host) and its server."""
    subprocess.run([WINESERVER, "-k"], env=wine_env(env), capture_output=True, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=wine_env(env), capture_output=True, timeout=60)


class WineDesktop(Desktop):
    """The shared virtual desktop, with the test prefix's Wine ended when it stops."""

    def __enter__(self):
        prepare_prefix()
        return super().__enter__()

    def stop(self):
        stop_wine(self.env)
        super().stop()

    def probe(self, *args, timeout=60):
        """Runs the test helper inside Wine; returns (exit code, standard output)."""
        result = self.wine(PROBE, *args, timeout=timeout)
        return result.returncode, result.stdout.strip()

    def render_graph(self, ini_text):
        """The core's own drawing of the graph for a pelm.ini text, as an Image."""
        with tempfile.TemporaryDirectory(prefix="pelmor-render-") as folder:
            ini = os.path.join(folder, "pelm.ini")
            with open(ini, "w", newline="") as f:
                f.write(ini_text)
            ppm = os.path.join(folder, "graph.ppm")
            self.wine(RENDER_GRAPH, ini, ppm, check=True)
            return read_ppm(ppm)

    def wine(self, *args, check=False, timeout=120):
        return subprocess.run([WINE, *args], env=wine_env(self.env), capture_output=True,
                              text=True, check=check, timeout=timeout)


class WinePelmor(Pelmor):
    """One running copy of pelmor.exe under Wine, from its own temporary folder."""

    def __init__(self, desktop, ini=None, program=None):
        super().__init__(desktop, ini, wrapper=[WINE], program=program or EXE, name="pelmor.exe")
        self.env = wine_env(desktop.env)

    def start(self, wait_window=True):
        super().start(wait_window=False)
        if wait_window:
            self.window = wait_for(self.find_window, timeout=60, what="the Pelmor window")
            self.settle()
        return self

    def find_window(self):
        out = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.proc.pid),
                                "--name", "^Pelmor$"], check=False).stdout.split()
        return out[-1] if out else None

    def settle(self):
        """Waits until the window manager has taken the window, then asks it to move the window
        where it already is: Wine sometimes records a managed window at 0,0 right after the
        reparenting, and this puts its record right."""
        wait_for(lambda: "_NET_WM_STATE" in self.desktop.xprop(self.window, "_NET_WM_STATE")
                 or self.desktop.xprop(self.window, "WM_STATE"), timeout=30,
                 what="the window manager to take the window")
        x, y, _w, _h = self.geometry()
        self.desktop.xdotool("windowmove", self.window, x, y, check=False)
        self.desktop.run(["xdotool", "sleep", "0"], check=False)

    def geometry(self):
        """(x, y, width, height) of the window on the screen, as X11 sees it."""
        return self.desktop.window_geometry(self.window)

    def wait_exit(self, timeout=60):
        return self.proc.wait(timeout)

    def taskkill(self):
        """What a task manager does to end a program politely: WM_CLOSE to its windows."""
        return self.desktop.wine("taskkill", "/im", "pelmor.exe")

    def net_wm_state(self):
        return self.desktop.atoms(self.window, "_NET_WM_STATE")


def tray_icon_window(desktop):
    """The icon that Wine's explorer docked into trayer, as an xdotool window id, or None."""
    trayer = desktop.run(["xdotool", "search", "--class", "trayer"], check=False).stdout.split()
    if not trayer:
        return None
    for parent in trayer:
        tree = desktop.run(["xwininfo", "-children", "-id", parent], check=False).stdout
        for line in tree.splitlines():
            m = re.match(r"\s+(0x[0-9a-f]+) .*: \(.*\)\s+(\d+)x(\d+)", line)
            if m and int(m.group(2)) > 1:
                return str(int(m.group(1), 16))
    return None


class WineTestCase(unittest.TestCase):
    """One virtual desktop with a notification area for all tests of a class, and programs
    that are ended (politely, then for good) when their test is over."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop(tray=True).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def start_program(self, ini, wait_window=True, extra_env=None):
        program = WinePelmor(self.desktop, ini=ini)
        program.env.update(extra_env or {})
        self.addCleanup(program.__exit__, None, None, None)
        self.addCleanup(lambda: program.taskkill() if program.proc and program.proc.poll() is None
                        else None)
        return program.start(wait_window)
