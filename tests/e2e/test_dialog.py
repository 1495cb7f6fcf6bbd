"""The about-and-settings dialog of the real program on a virtual desktop: how it looks and
sits, its keys, and how its two options reach the main window and pelm.ini."""

import os
import unittest

from desktop import Desktop, Pelmor, history_ini, ini_values, popup_windows, wait_for
from panel_desktop import find_art
from test_tray_dbus import SOURCE_DIR, read_xpm

CAPTION = "Pelmorについて"
ABOVE = "_NET_WM_STATE_ABOVE"
SKIP_TASKBAR = "_NET_WM_STATE_SKIP_TASKBAR"
# _MOTIF_WM_HINTS bits: functions minimise and maximise, decorations minimise and maximise.
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x08, 0x10
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40
# Client rows of the two check boxes, always on top and tray icon.
ONTOP_TOP, TRAY_TOP = 46, 64


def box_checked(image, top):
    """Whether the check box whose row starts at client y top shows a check mark: dark
    pixels inside its indicator square (the border changes with the focus, the inside not)."""
    return any(max(image.pixel(x, y)) < 100 for x in range(21, 30) for y in range(top + 4,
                                                                                top + 13))


def net_wm_name(desktop, window):
    out = desktop.run(["xprop", "-id", str(window), "-notype", "_NET_WM_NAME"]).stdout
    return out.split("=", 1)[1].strip().strip('"')


class AboutDialogTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.stop)
        # ontop 5, as from a hand-edited file: any value but 0 is on.
        self.pelmor = Pelmor(self.desktop, ini=history_ini([60] * 4, ontop=5, usetray=0,
                                                           x=300, y=200))
        self.pelmor.start()
        self.addCleanup(self.pelmor.stderr.close)
        self.addCleanup(self.pelmor.__exit__, None, None, None)
        self.x, self.y, _, _ = self.pelmor.geometry()

    # --- helpers -----------------------------------------------------------------------
    def windows(self):
        return self.desktop.windows_of(self.pelmor.proc.pid)

    def dialogs(self):
        return [w for w in self.windows()
                if "_NET_WM_WINDOW_TYPE_DIALOG" in self.desktop.atoms(w, "_NET_WM_WINDOW_TYPE")]

    def active_window(self):
        out = self.desktop.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        return out or None

    def popup_menu(self):
        """Opens the window's popup menu by a right click on the graph. A dialog closed within
        a fraction of a second of opening, faster than by hand, can make Qt close the next
        menu before it is seen: then the click is repeated."""
        for attempt in range(3):
            self.desktop.xdotool("mousemove", self.x + 60, self.y + 20)
            self.desktop.xdotool("click", 3)
            try:
                wait_for(lambda: [w for w in self.windows() if w != self.pelmor.window],
                         timeout=1, what="the popup menu")
                return
            except AssertionError:
                if attempt == 2:
                    raise

    def open_dialog(self):
        """Opens the dialog through the first item of the window's popup menu."""
        self.popup_menu()
        self.keys("Down", "Return")
        dialog = wait_for(self.dialogs, timeout=5, what="the dialog")[0]
        wait_for(lambda: self.active_window() == dialog, timeout=5,
                 what="the dialog to take the focus")
        return dialog

    def keys(self, *keys):
        self.desktop.xdotool("key", "--delay", "30", *keys)

    def wait_closed(self, dialog):
        # Gone, not just hidden: the program destroys it once its modal loop has ended.
        wait_for(lambda: self.desktop.window_geometry(dialog) is None, timeout=5,
                 what="the dialog to close")
        # The main window takes the focus back, however the dialog was closed.
        wait_for(lambda: self.active_window() == self.pelmor.window, timeout=5,
                 what="the main window to be active again")

    def boxes(self, dialog):
        image = self.desktop.grab(dialog)
        return box_checked(image, ONTOP_TOP), box_checked(image, TRAY_TOP)

    def main_state(self):
        return self.desktop.atoms(self.pelmor.window, "_NET_WM_STATE")

    def strip_colour(self):
        """The colour of the strip beside the indicator square, while it is of one colour."""
        image = self.desktop.grab(self.pelmor.window)
        colours = {image.pixel(8, y) for y in range(32)}
        return colours.pop() if len(colours) == 1 else None

    # --- the test ----------------------------------------------------------------------
    def test_dialog_layout_keys_and_options(self):
        desktop, window = self.desktop, self.pelmor.window
        self.assertIn(ABOVE, self.main_state())

        # Active from the start, so the strip has the active colour; the dialog does not
        # change it.
        wait_for(lambda: self.active_window() == window, timeout=5,
                 what="the main window to be active")
        active = wait_for(lambda: self.strip_colour() not in (None, (255, 255, 255)) and
                          self.strip_colour(), timeout=5, what="the active strip colour")

        # 1. Caption, size, place, frame; both boxes from the flags (5 reads as on); the focus
        # starts on OK, so Space closes the dialog and stores the boxes unchanged.
        dialog = self.open_dialog()
        self.assertEqual(net_wm_name(desktop, dialog), CAPTION)
        x, y, w, h = desktop.window_geometry(dialog)
        self.assertEqual((w, h), (246, 89))
        left, right, top, bottom = desktop.cardinals(dialog, "_NET_FRAME_EXTENTS")
        frame = (x - left, y - top, w + left + right, h + top + bottom)
        screen_w, screen_h = desktop.size
        self.assertLessEqual(abs(2 * frame[0] + frame[2] - screen_w), 1, f"frame {frame}")
        self.assertLessEqual(abs(2 * frame[1] + frame[3] - screen_h), 1, f"frame {frame}")
        _, functions, decorations, *_ = desktop.cardinals(dialog, "_MOTIF_WM_HINTS")
        self.assertFalse(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE), hex(functions))
        self.assertFalse(decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                         hex(decorations))
        self.assertIn(SKIP_TASKBAR, desktop.atoms(dialog, "_NET_WM_STATE"))
        self.assertEqual(self.boxes(dialog), (True, False))
        # The credit line at (12, 25) ends left of the OK button at (169, 8), 67 by 25.
        image = desktop.grab(dialog)
        self.assertEqual({image.pixel(px, py) for px in range(150, 169) for py in range(25, 38)},
                         {image.pixel(2, 2)})
        self.assertEqual(self.strip_colour(), active)  # the program is still active
        self.keys("space")
        self.wait_closed(dialog)
        self.assertIn(ABOVE, self.main_state())

        # 2. Tab and Space toggle both boxes; Esc stores both. Always on top goes off in
        # place: same native window, same position, still out of the taskbar.
        dialog = self.open_dialog()
        self.assertEqual(self.boxes(dialog), (True, False))
        self.keys("Tab", "space", "Tab", "space")
        self.assertEqual(self.boxes(dialog), (False, True))
        self.keys("Escape")
        self.wait_closed(dialog)
        wait_for(lambda: ABOVE not in self.main_state(), timeout=5,
                 what="always on top to go off")
        self.assertIn(window, self.windows())
        self.assertEqual(self.pelmor.geometry(), (self.x, self.y, 104, 32))
        self.assertIn(SKIP_TASKBAR, self.main_state())
        self.assertEqual(self.strip_colour(), active)

        # 3. The boxes start from the stored flags; Shift+Tab cycles backwards (OK, then the
        # tray box); the title bar's close (Alt+F4 in openbox) stores nothing.
        dialog = self.open_dialog()
        self.assertEqual(self.boxes(dialog), (False, True))
        self.keys("Tab", "space", "shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.boxes(dialog), (True, False))
        self.keys("alt+F4")
        self.wait_closed(dialog)

        # 4. Enter while the tray box has the focus closes and stores both boxes; it does not
        # toggle the box. Always on top comes back, again in place.
        dialog = self.open_dialog()
        self.assertEqual(self.boxes(dialog), (False, True))  # 3. changed nothing
        self.assertNotIn(ABOVE, self.main_state())
        self.keys("Tab", "space", "Tab", "Return")
        self.wait_closed(dialog)
        wait_for(lambda: ABOVE in self.main_state(), timeout=5, what="always on top again")
        self.assertEqual(self.pelmor.geometry(), (self.x, self.y, 104, 32))
        self.assertIn(SKIP_TASKBAR, self.main_state())

        dialog = self.open_dialog()
        self.assertEqual(self.boxes(dialog), (True, True))
        self.keys("Return")
        self.wait_closed(dialog)

        # The flags as the dialog left them go to pelm.ini when the program closes.
        self.popup_menu()
        self.keys("Up", "Return")
        self.assertEqual(self.pelmor.proc.wait(10), 0)
        _, setup = ini_values(self.pelmor.read_ini())
        self.assertEqual((setup["ontop"], setup["usetray"]), ("1", "1"))


class ScaledDialogTest(unittest.TestCase):
    """At Qt's scale factors of 150 and 200 % the dialog's picture is the 32-pixel art twice
    the size, every pixel a sharp 2 by 2 block, where the dialog's own is 32 by 32."""

    def test_picture_is_the_art_at_twice_the_size(self):
        art = read_xpm(os.path.join(SOURCE_DIR, "res", "application_icon_32.xpm"))
        for qt_scale in ("1.5", "2"):
            with self.subTest(qt_scale=qt_scale), Desktop() as desktop, \
                    Pelmor(desktop, ini=history_ini([60]),
                           extra_env={"QT_SCALE_FACTOR": qt_scale}) as pelmor:
                desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
                desktop.xdotool("click", 3)
                wait_for(lambda: popup_windows(desktop, pelmor.proc.pid,
                                               besides=[pelmor.window]), what="the menu")
                desktop.xdotool("key", "a")
                dialog = wait_for(lambda: desktop.run(
                    ["xdotool", "search", "--onlyvisible", "--name", f"^{CAPTION}$"],
                    check=False).stdout.split(), what="the dialog")[0]
                wait_for(lambda: find_art(desktop.grab(dialog), art, 2),
                         what="the picture at twice the size")


if __name__ == "__main__":
    unittest.main()
