"""The notification-area icon of pelmor.exe under Wine (docked into trayer by Wine's
explorer): image, clicks and double clicks, menu, closing, and a restarted tray."""

import os
import time
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineTestCase, tray_icon_window, wait_for  # noqa: E402
from desktop import (active_window, cover_with_window, history_ini, ini_values,  # noqa: E402
                     is_viewable, popup_windows)

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res")
TRAYER = ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
          "120", "--height", "24", "--SetDockType", "true", "--transparent", "false"]


def read_xpm(path):
    """The pixels of one of the program's XPM pictures: rows of (r, g, b) or None."""
    with open(path) as f:
        strings = [line.split('"')[1] for line in f if line.strip().startswith('"')]
    width, height, colours, _ = map(int, strings[0].split())
    table = {}
    for entry in strings[1:1 + colours]:
        key, value = entry[0], entry.split()[-1]
        table[key] = None if value == "None" else tuple(
            int(value[i:i + 2], 16) for i in (1, 3, 5))
    return [[table[c] for c in row] for row in strings[1 + colours:1 + colours + height]]


class TrayTest(WineTestCase):
    def start(self):
        program = self.start_program(history_ini([60] * 20, x=300, y=200))
        icon = wait_for(lambda: tray_icon_window(self.desktop), timeout=30, what="the icon")
        return program, icon

    def centre(self, icon):
        x, y, w, h = self.desktop.window_geometry(icon)
        return x + w // 2, y + h // 2

    def double_click(self, icon, button=1):
        self.desktop.xdotool("mousemove", *self.centre(icon))
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 60, button)

    def test_icon_shows_the_sun_on_external_power_with_the_tray_showing_through(self):
        _program, icon = self.start()
        # Wine reports external power, so the state is 0.
        sun = read_xpm(os.path.join(RES, "sun.xpm"))
        x, y, w, h = self.desktop.window_geometry(icon)
        background = self.desktop.grab().pixel(x, y)

        def shows_sun():
            shot = self.desktop.grab()
            for ox in range(0, w - 15):
                for oy in range(0, h - 15):
                    if all(shot.pixel(x + ox + c, y + oy + r) == (sun[r][c] or background)
                           for r in range(16) for c in range(16)):
                        return True
            return False
        wait_for(shows_sun, timeout=20, what="the sun in the notification area")

    def test_double_click_hides_a_shown_window_and_shows_and_raises_a_hidden_one(self):
        program, icon = self.start()
        self.double_click(icon)
        wait_for(lambda: not is_viewable(self.desktop, program.window), what="the window hidden")
        # While it is hidden, a click alone does nothing.
        self.desktop.xdotool("click", 1)
        self.desktop.xdotool("sleep", 1)
        self.assertFalse(is_viewable(self.desktop, program.window))
        cover = cover_with_window(self.desktop, 600, 400)
        self.double_click(icon)
        wait_for(lambda: is_viewable(self.desktop, program.window), what="the window shown")
        # The second release brings it to the front, and it is still out of the taskbar.
        wait_for(lambda: active_window(self.desktop) == program.window,
                 what="the window to come to the front")
        self.assertNotEqual(active_window(self.desktop), cover)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", program.net_wm_state())
        # A middle-button double click restores too.
        self.double_click(icon, button=2)
        wait_for(lambda: not is_viewable(self.desktop, program.window),
                 what="the window hidden by the middle button")

    def test_menu_on_right_button_release_and_its_close_writes_the_file(self):
        program, icon = self.start()
        pid = program.proc.pid
        before = popup_windows(self.desktop, pid)
        self.desktop.xdotool("mousemove", *self.centre(icon))
        self.desktop.xdotool("mousedown", 3)
        self.desktop.xdotool("sleep", 0.5)
        self.assertEqual(popup_windows(self.desktop, pid, before), [])
        self.desktop.xdotool("mouseup", 3)
        wait_for(lambda: popup_windows(self.desktop, pid, before), what="the menu")
        os.remove(program.ini)
        self.desktop.xdotool("key", "x")  # 閉じる(&X)
        self.assertEqual(program.wait_exit(60), 0)
        history, setup = ini_values(program.read_ini())
        self.assertEqual(history[:20], [60] * 20)
        self.assertEqual((setup["x"], setup["y"], setup["usetray"]), ("300", "200", "1"))
        wait_for(lambda: tray_icon_window(self.desktop) is None, what="the icon removed")

    def test_icon_comes_back_after_the_tray_restarts_or_the_taskbar_is_made_anew(self):
        program, icon = self.start()
        trayer = next(p for p in self.desktop.procs if p.args[0] == "trayer")
        trayer.terminate()
        trayer.wait(10)
        self.desktop.spawn(TRAYER)
        icon = wait_for(lambda: tray_icon_window(self.desktop), timeout=30,
                        what="the icon in the new tray")
        self.assertEqual(self.desktop.probe("taskbar-created")[0], 0)
        self.desktop.xdotool("sleep", 1)
        icon = wait_for(lambda: tray_icon_window(self.desktop), what="the icon, once")
        self.double_click(icon)
        wait_for(lambda: not is_viewable(self.desktop, program.window),
                 what="the icon to work after the restart")


class ShellEndTest(WineTestCase):
    """On a desktop of its own: the shell it ends is gone for the tests after it."""

    start = TrayTest.start
    centre = TrayTest.centre
    double_click = TrayTest.double_click

    def test_hidden_window_comes_back_when_the_shell_ends(self):
        program, icon = self.start()
        self.double_click(icon)
        wait_for(lambda: not is_viewable(self.desktop, program.window), what="the window hidden")
        gone = time.monotonic()
        self.assertEqual(self.desktop.probe("end-shell")[0], 0)
        # Hidden a while, in case a new shell takes the icon; then back, at the third
        # five-second sample that finds no icon.
        time.sleep(max(0, 6 - (time.monotonic() - gone)))
        self.assertFalse(is_viewable(self.desktop, program.window))
        wait_for(lambda: is_viewable(self.desktop, program.window),
                 timeout=18 - (time.monotonic() - gone), what="the window back")


if __name__ == "__main__":
    unittest.main()
