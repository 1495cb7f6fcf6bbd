"""The tray icon in an X11 notification area (trayer, XEMBED), clicked with the mouse.

No StatusNotifierWatcher runs here, so the program embeds its own icon window in trayer's
panel.
"""

import contextlib
import os
import re
import shutil
import signal
import unittest

from desktop import (TEST_DATA, TRAYER, Desktop, Pelmor, active_window, cover_with_window, history_ini,
                     is_viewable, popup_windows, program_pids, stacking_order, wait_for)
from test_tray_dbus import expected_pixel, status_image

BATTERY_42 = ["umockdev-run", "--device",
              os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev"), "--"]


def end_process(pid):
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGKILL)


def parent_of(desktop, window):
    out = desktop.run(["xwininfo", "-children", "-id", str(window)], check=False).stdout
    found = re.search(r"Parent window id: (0x[0-9a-fA-F]+)", out)
    return str(int(found.group(1), 16)) if found else None


def tray_icon_window(desktop, pelmor, pid=None):
    """The program's window embedded in trayer, or None. `pid` is the program's process
    where it is not the one the test started."""
    trayer = set(desktop.run(["xdotool", "search", "--class", "trayer"],
                             check=False).stdout.split())
    for window in popup_windows(desktop, pid or pelmor.proc.pid, besides=[pelmor.window]):
        ancestor = window
        for _ in range(3):  # the icon, trayer's socket for it, trayer's panel
            ancestor = parent_of(desktop, ancestor)
            if ancestor in trayer:
                return window
    return None


class X11TrayTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, ini, tray=True, wrapper=None, tray_height=24):
        self.desktop = self.stack.enter_context(Desktop(tray=tray, tray_height=tray_height))
        pelmor = Pelmor(self.desktop, ini=ini, wrapper=wrapper)
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        return pelmor

    def icon_of(self, pelmor, pid=None):
        return wait_for(lambda: tray_icon_window(self.desktop, pelmor, pid),
                        what="the icon in the notification area")

    def click_icon(self, icon, button, repeat=1):
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", "--repeat", repeat, "--delay", 100, button)

    def test_icon_is_embedded(self):
        pelmor = self.start(history_ini([50, 60]))
        icon = self.icon_of(pelmor)
        self.assertTrue(is_viewable(self.desktop, icon))
        out = self.desktop.run(["xwininfo", "-id", icon]).stdout
        width = int(re.search(r"Width: (\d+)", out).group(1))
        height = int(re.search(r"Height: (\d+)", out).group(1))
        self.assertTrue(16 <= width <= 24 and 16 <= height <= 24, (width, height))

    @unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is not installed")
    def test_icon_shows_the_status_image_sharply_at_every_size(self):
        # Whatever window the notification area gives the icon (fluxbox: 18 pixels), the
        # picture is drawn unscaled or enlarged by a whole factor, centred.
        for height in (18, 24, 36):
            with self.subTest(height=height):
                pelmor = self.start(history_ini([50, 60]), wrapper=BATTERY_42,
                                    tray_height=height)
                (pid,) = wait_for(lambda: program_pids(pelmor.exe), what="the program")
                self.stack.callback(end_process, pid)  # umockdev-run's child
                icon = self.icon_of(pelmor, pid)
                image = status_image(2)  # 42 % on battery
                wait_for(lambda: self.icon_differences(icon, image) == [],
                         what="the icon to show status image 2 pixel for pixel")
                shot = self.desktop.grab(icon)
                self.assertGreaterEqual(min(shot.width, shot.height), 16)
                end_process(pid)
                self.desktop.stop()

    def icon_differences(self, icon, image):
        """Where the embedded icon differs from `image` shown sharp over the panel."""
        shot = self.desktop.grab(icon)
        background = shot.pixel(0, 0)
        size = (shot.width, shot.height)
        wrong = []
        for y in range(shot.height):
            for x in range(shot.width):
                alpha, *rgb = expected_pixel(image, size, x, y)
                want = tuple(rgb) if alpha else background
                if shot.pixel(x, y) != want:
                    wrong.append((x, y))
        return wrong

    def test_icon_appears_when_the_notification_area_starts_later(self):
        pelmor = self.start(history_ini([50, 60]), tray=False)
        self.assertIsNone(tray_icon_window(self.desktop, pelmor))
        self.desktop.spawn(TRAYER)
        self.icon_of(pelmor)

    def test_click_brings_window_to_front(self):
        pelmor = self.start(history_ini([50, 60], ontop=0, x=200, y=150))
        icon = self.icon_of(pelmor)
        cover = cover_with_window(self.desktop, 150, 120)
        order = stacking_order(self.desktop)
        self.assertLess(order.index(pelmor.window), order.index(cover))

        self.click_icon(icon, 1)
        wait_for(lambda: active_window(self.desktop) == pelmor.window,
                 what="the window to become active")
        order = stacking_order(self.desktop)
        self.assertGreater(order.index(pelmor.window), order.index(cover))
        self.assertTrue(is_viewable(self.desktop, pelmor.window))

    def test_double_click_toggles_the_window(self):
        pelmor = self.start(history_ini([50, 60]))
        icon = self.icon_of(pelmor)

        self.click_icon(icon, 1, repeat=2)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")

        self.click_icon(icon, 1, repeat=2)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window to show")
        wait_for(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in pelmor.net_wm_state(),
                 what="skip-taskbar after the show")
        wait_for(lambda: active_window(self.desktop) == pelmor.window,
                 what="the shown window to be active")

    def test_double_click_with_the_middle_button_toggles_the_window_too(self):
        pelmor = self.start(history_ini([50, 60]))
        icon = self.icon_of(pelmor)
        self.click_icon(icon, 2, repeat=2)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")

    def test_right_click_opens_the_menu_on_release(self):
        pelmor = self.start(history_ini([50, 60]))
        icon = self.icon_of(pelmor)
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("mousedown", 3)
        # A popup would show within a few frames of the press; none may while it is held.
        with self.assertRaises(AssertionError):
            wait_for(lambda: popup_windows(self.desktop, pelmor.proc.pid,
                                           besides=[pelmor.window, icon]),
                     timeout=0.5, what="no menu while the button is held")
        self.desktop.xdotool("mouseup", 3)
        wait_for(lambda: popup_windows(self.desktop, pelmor.proc.pid,
                                       besides=[pelmor.window, icon]),
                 what="the popup menu")
        self.assertTrue(is_viewable(self.desktop, pelmor.window))
        # The menu is the program's own: its exit command closes the program.
        self.desktop.xdotool("key", "x")
        self.assertEqual(pelmor.proc.wait(10), 0)

    def test_menu_item_taken_when_the_pointer_jumps_onto_it(self):
        """A tap on a touch screen puts the pointer straight onto the item, with no motion on
        the way: the item acts all the same."""
        from panel_desktop import choose_from_menu
        from test_tray_hosts import about_dialog

        pelmor = self.start(history_ini([50, 60]))
        left, top, width, height = self.desktop.window_geometry(self.icon_of(pelmor))
        choose_from_menu(self.desktop, (left + width // 2, top + height // 2), first=True)
        wait_for(lambda: about_dialog(self.desktop), what="the about dialog")


if __name__ == "__main__":
    unittest.main()
