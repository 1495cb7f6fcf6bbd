"""Where the user put the window, through a notebook's day, on the X11 desktops Debian installs,
each with its own window manager and panel: openbox (with trayer), GNOME Flashback (metacity and
gnome-panel), MATE (marco and mate-panel), Xfce (xfwm4 and xfce4-panel along the top) and GNOME
Shell. Most of them keep windows off their top panel, so the fallback place 100,5 is not where
the window ends up. The screen is split into RandR monitors: the notebook's and, when docked, an
external one right of it. On each desktop, in one run of the program:

- a stored place on the external monitor, which is not there at the start: the window comes
  onto the notebook's screen, and the file keeps the place however the window manager moved the
  window there (a monitor that never comes); once the monitor comes, the window goes there;
- undocked and docked again: the window comes onto the notebook's screen, the file keeps the
  place, and the window goes back;
- the always-on-top option changed in the dialog, which opens centred on the desktop, then the
  window hidden by the graph's double click, shown by the icon and dragged by its strip, twice:
  it stays out of the taskbar and the pager, above the others exactly while the option is on,
  and the drag's place is saved.

The program is the tests' build, which saves every few hundred milliseconds besides every
minute, so that the file tells at once what a save would write.
"""

import contextlib
import os
import shutil
import time
import unittest

from gi.repository import GLib

from desktop import (Desktop, Pelmor, TRAYER, active_window, history_ini, ini_values,
                     is_viewable, popup_windows, program_pids, wait_for)
from panel_desktop import SUN, PanelDesktop, dbus_host_ready, end_program, find_status_icon
from sni_watcher import TrayHost
from test_tray_dbus import NO_BATTERY
from test_tray_gnome import GnomeShell, shell_home
from test_dialog import box_checked
from test_tray_hosts import hidden_by_graph_double_click
from test_tray_real_hosts import XFCONFD
from test_window import drag

TEST_HOOKS_BIN = os.environ.get("PELMOR_TEST_HOOKS_BIN", "")
NOTEBOOK = (0, 0, 1280, 800)
EXTERNAL = (1280, 0, 1280, 800)
PLACE = (1500, 200)  # on the external monitor
# Longer than the program gives the window manager to settle the window after it placed it.
SETTLE_SECONDS = 7
STATE = "_NET_WM_STATE"
OUT_OF_TASKBAR = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}
ABOVE = "_NET_WM_STATE_ABOVE"
# The dialog's always-on-top box and OK button, in its client area.
ONTOP_BOX, OK_BUTTON = (18, 46, 161, 17), (169, 8, 67, 25)

# xfce4-panel along the top edge, as Xfce's first panel is, holding the notification area.
XFCE_TOP_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


class NotebookDesktop(PanelDesktop):
    """A PanelDesktop on a screen wide enough for the notebook's monitor and an external one,
    split into the notebook's alone before the window manager and the panel start."""

    def __init__(self, commands, env=None):
        super().__init__(commands, env)
        self.size = (EXTERNAL[0] + EXTERNAL[2], 800)

    def start(self):
        Desktop.start(self)
        self.split_into_monitors([NOTEBOOK])
        for command in self.commands:
            self.spawn(command)
        if self.commands:
            wait_for(lambda: "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout,
                timeout=30, what="the window manager")


def xfce_commands(desktop):
    folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                          "xfce-perchannel-xml")
    os.makedirs(folder)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
        f.write(XFCE_TOP_PANEL)
    return [[XFCONFD], ["xfwm4", "--compositor=off", "--sm-client-disable"],
            ["xfce4-panel", "--sm-client-disable"]]


def on_notebook(geometry):
    x, y, w, h = geometry
    return x < NOTEBOOK[2] and y < NOTEBOOK[3] and x + w > 0 and y + h > 0


class PlaceOnDesktops:
    """The day of a notebook on one desktop; a subclass starts that desktop in `start_desktop`
    and says how many clicks on the icon show a hidden window (`show_clicks`)."""

    programs = ()
    show_clicks = 1
    # Where the panel shows the icon scaled, so that no picture of it can be found on the
    # screen, the activation it sends for a click stands in for the click.
    icon_found_on_screen = True
    # Whether the window manager follows RandR monitors added on this virtual display; one that
    # does not keeps the window on the monitors it knows.
    learns_of_added_monitors = True

    def setUp(self):
        for program in ("umockdev-run", *self.programs):
            self.assertTrue(shutil.which(program), f"{program} is missing (scripts/install-deps)")
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.start_desktop()

    def open_desktop(self, commands, env=None, ready=dbus_host_ready):
        desktop = NotebookDesktop(commands, env)
        commands.extend(self.desktop_commands(desktop))
        self.stack.enter_context(desktop)
        self.host = self.stack.enter_context(TrayHost(desktop))
        wait_for(lambda: ready(self.host.bus), timeout=60, what="the desktop's notification area")
        return desktop

    def desktop_commands(self, desktop):
        return []

    # --- the program and what the user sees of it ----------------------------------------
    def start_program(self, x, y):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60], x=x, y=y), wrapper=NO_BATTERY,
                        program=TEST_HOOKS_BIN, extra_env={"PELMOR_TEST_SAVE_INTERVAL_MS": "300"})
        self.stack.callback(pelmor.__exit__)
        self.stack.callback(end_program, pelmor)
        pelmor.start(wait_window=False)
        self.stack.callback(pelmor.stderr.close)
        pelmor.window = wait_for(lambda: self.main_window(pelmor), timeout=20,
                                 what="the Pelmor window")
        return pelmor

    def main_window(self, pelmor):
        """The program's 104 by 32 window (the program runs under umockdev's wrapper)."""
        for pid in program_pids(pelmor.exe):
            for window in self.desktop.windows_of(pid):
                geometry = self.desktop.window_geometry(window)
                if geometry and geometry[2:] == (104, 32):
                    return window
        return None

    def where(self, pelmor):
        return self.desktop.window_geometry(pelmor.window)

    def saved(self, pelmor):
        setup = ini_values(pelmor.read_ini())[1]
        return int(setup["x"]), int(setup["y"])

    def wait_at(self, pelmor, place, what):
        wait_for(lambda: self.where(pelmor)[:2] == place, timeout=10, what=what)

    def wait_moved_from(self, pelmor, start):
        """Where the window rests after a drag from `start`: away from it."""
        return self.wait_at_rest(pelmor, away_from=start, what="the dragged window at rest")

    def wait_at_rest(self, pelmor, away_from=None, what="the window at rest"):
        """Where the window rests: still there half a second later (a window manager may show
        a move, or a window it maps again, in steps)."""
        last = [None]

        def resting():
            at = self.where(pelmor)[:2]
            steady, last[0] = at == last[0], at
            return steady and at != away_from and at
        return wait_for(resting, interval=0.5, what=what)

    def assert_held_on_the_notebook(self, pelmor):
        """The window on the notebook's screen, wherever the window manager keeps it, and,
        once it has settled there, the place still in the file."""
        wait_for(lambda: on_notebook(self.where(pelmor)), what="the window on the notebook")
        time.sleep(SETTLE_SECONDS)
        self.assertTrue(on_notebook(self.where(pelmor)), self.where(pelmor))
        self.assertEqual(self.saved(pelmor), PLACE)

    # --- the day -----------------------------------------------------------------------
    def test_place_through_monitors_and_panels_and_the_ways_through_option_changes(self):
        pelmor = self.start_program(*PLACE)
        with self.subTest("a monitor late or never"):
            self.assert_held_on_the_notebook(pelmor)
            if self.learns_of_added_monitors:
                self.desktop.add_monitor("external1", EXTERNAL)
                self.wait_at(pelmor, PLACE, "the window on the monitor that came")
        if self.learns_of_added_monitors:
            with self.subTest("undocked and docked again"):
                self.desktop.remove_monitor("external1")
                self.assert_held_on_the_notebook(pelmor)
                self.desktop.add_monitor("external1", EXTERNAL)
                self.wait_at(pelmor, PLACE, "the window back on the external monitor")
        for ontop in (False, True):
            with self.subTest("options, hide, show and drag", ontop=ontop):
                self.toggle_always_on_top(pelmor)
                self.hide_and_show(pelmor)
                state = self.desktop.atoms(pelmor.window, STATE)
                self.assertLessEqual(OUT_OF_TASKBAR, state)
                self.assertEqual(ABOVE in state, ontop, state)
                x, y, _, _ = self.where(pelmor)
                drag(self.desktop, x + 3, y + 16, 150, 120)
                moved = self.wait_moved_from(pelmor, (x, y))
                wait_for(lambda: self.saved(pelmor) == moved, what=f"{moved} saved")
        self.assertEqual(pelmor.terminate(), 0)
        self.assertEqual(self.saved(pelmor), moved)
        self.assertEqual(ini_values(pelmor.read_ini())[1]["ontop"], "1")

    def toggle_always_on_top(self, pelmor):
        """Opens the dialog from the window's menu and toggles the always-on-top box."""
        desktop = self.desktop
        # A menu opened while the window manager moves the focus closes at once.
        desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
        desktop.xdotool("click", 1)
        wait_for(lambda: active_window(desktop) == pelmor.window, what="the window to be active")
        desktop.xdotool("click", 3)
        wait_for(lambda: any(popup_windows(desktop, pid, besides=[pelmor.window])
                             for pid in program_pids(pelmor.exe)), what="the menu")
        desktop.xdotool("key", "a")
        dialog = wait_for(lambda: self.dialog_of(pelmor), what="the about dialog")
        wait_for(lambda: active_window(desktop) == dialog, what="the dialog's focus")
        self.assert_centred_on_the_desktop(dialog)
        # By the mouse: under marco, keys typed in a burst do not all reach the dialog once.
        # A click that the dialog takes only as its activation (mutter 48) is made again.
        x, y, _, _ = desktop.window_geometry(dialog)
        checked = box_checked(desktop.grab(dialog), ONTOP_BOX[1])
        for _attempt in range(3):
            self.click_in(x, y, ONTOP_BOX)
            with contextlib.suppress(AssertionError):
                wait_for(lambda: box_checked(desktop.grab(dialog), ONTOP_BOX[1]) != checked,
                         timeout=1, what="the box toggled")
                break
        self.click_in(x, y, OK_BUTTON)
        wait_for(lambda: not self.dialog_of(pelmor), what="the dialog to close")

    def click_in(self, x, y, rect):
        left, top, _width, height = rect
        self.desktop.xdotool("mousemove", x + left + 8, y + top + height // 2)
        self.desktop.xdotool("click", 1)

    def dialog_of(self, pelmor):
        """The program's dialog; not the frame that mutter 48 draws around it in a window of
        its own with the same name."""
        for pid in program_pids(pelmor.exe):
            found = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                      str(pid), "--name", "^Pelmorについて$"],
                                     check=False).stdout.split()
            if found:
                return found[0]
        return None

    def assert_centred_on_the_desktop(self, dialog):
        """The dialog's frame in the middle of the primary monitor (the notebook's), wherever
        the main window is."""
        x, y, w, h = self.desktop.window_geometry(dialog)
        left, right, top, bottom = self.desktop.cardinals(dialog, "_NET_FRAME_EXTENTS") or [0] * 4
        frame = (x - left, y - top, w + left + right, h + top + bottom)
        self.assertLessEqual(abs(2 * frame[0] + frame[2] - NOTEBOOK[2]), 1, f"frame {frame}")
        self.assertLessEqual(abs(2 * frame[1] + frame[3] - NOTEBOOK[3]), 1, f"frame {frame}")

    def hide_and_show(self, pelmor):
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")
        if self.icon_found_on_screen:
            icon = find_status_icon(self.desktop, SUN)
            self.desktop.xdotool("mousemove", *icon)
            self.desktop.xdotool("click", "--repeat", self.show_clicks, "--delay", 100, 1)
        else:
            self.host.activate(wait_for(lambda: self.item_of(pelmor), what="the icon's item"))
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window shown")
        # Mutter maps a window again with an animation; a press during it starts no drag.
        self.wait_at_rest(pelmor)

    def item_of(self, pelmor):
        pids = program_pids(pelmor.exe)
        for item in self.host.items():
            with contextlib.suppress(GLib.Error):
                if self.host.pid_of(item[0]) in pids:
                    return item
        return None


class OpenboxTest(PlaceOnDesktops, unittest.TestCase):
    programs = ("openbox", "trayer")
    show_clicks = 2  # an X11 icon

    def start_desktop(self):
        trayer = [a.replace("right", "left") for a in TRAYER]  # on the notebook's screen
        return self.open_desktop([["openbox", "--sm-disable"], trayer], ready=lambda bus: True)


class FlashbackTest(PlaceOnDesktops, unittest.TestCase):
    programs = ("metacity", "gnome-flashback", "gnome-panel")
    show_clicks = 2  # gnome-panel's default layout docks X11 icons only

    def start_desktop(self):
        return self.open_desktop(
            [["metacity"], ["gnome-flashback"], ["gnome-panel"]],
            {"XDG_CURRENT_DESKTOP": "GNOME-Flashback:GNOME",
             "XDG_SESSION_DESKTOP": "gnome-flashback-metacity"}, ready=lambda bus: True)


class MateTest(PlaceOnDesktops, unittest.TestCase):
    programs = ("marco", "mate-panel")

    def start_desktop(self):
        return self.open_desktop([["marco", "--replace"], ["mate-panel"]],
                                 {"XDG_CURRENT_DESKTOP": "MATE"})


class XfceTest(PlaceOnDesktops, unittest.TestCase):
    programs = ("xfwm4", "xfce4-panel")
    icon_found_on_screen = False
    learns_of_added_monitors = False  # xfwm4 keeps the monitors it found at its start

    def desktop_commands(self, desktop):
        return xfce_commands(desktop)

    def start_desktop(self):
        return self.open_desktop([], {"XDG_CURRENT_DESKTOP": "XFCE"})


class GnomeShellTest(PlaceOnDesktops, unittest.TestCase):
    programs = ("gnome-shell",)
    icon_found_on_screen = False

    def start_desktop(self):
        desktop = NotebookDesktop([])
        home = shell_home(self.stack, desktop)
        self.stack.enter_context(desktop)
        shell = GnomeShell(desktop, home, x11_scale=1)
        self.stack.callback(shell.stop)
        self.host = self.stack.enter_context(TrayHost(desktop))
        wait_for(lambda: dbus_host_ready(self.host.bus), timeout=60, what="the shell's top bar")
        desktop.xdotool("key", "Escape")  # out of the overview the shell starts in
        return desktop


if __name__ == "__main__":
    unittest.main()
