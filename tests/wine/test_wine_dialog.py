"""The about-and-settings dialog of pelmor.exe under Wine: size, place, focus, and every way
of closing it with the two options applied afterwards."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineTestCase, tray_icon_window, wait_for  # noqa: E402
from desktop import history_ini, ini_values, popup_windows  # noqa: E402

CAPTION = "Pelmorについて"
# _MOTIF_WM_HINTS bits: functions minimise and maximise, decorations minimise and maximise.
MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 0x08, 0x10
MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x20, 0x40
# The dialog's controls by their numbers in the program.
OK, ON_TOP, TRAY = "1", "101", "102"


class DialogTest(WineTestCase):
    def start(self, ontop=1, usetray=1):
        return self.start_program(history_ini([70] * 5, ontop=ontop, usetray=usetray, x=300,
                                              y=200))

    def dialog(self):
        out = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name", f"^{CAPTION}$"],
                               check=False).stdout.split()
        return out[-1] if out else None

    def open_dialog(self, program):
        pid = program.proc.pid
        before = popup_windows(self.desktop, pid)
        x, y, _w, _h = program.geometry()
        self.desktop.xdotool("mousemove", x + 60, y + 16)
        self.desktop.xdotool("click", 3)
        wait_for(lambda: popup_windows(self.desktop, pid, before), what="the menu")
        self.desktop.xdotool("key", "a")  # Pelmorについて(&A)...
        dialog = wait_for(self.dialog, timeout=30, what="the dialog")
        wait_for(lambda: self.desktop.run(["xdotool", "getactivewindow"], check=False)
                 .stdout.strip() == dialog, what="the dialog to be active")
        self.wait_focus(OK)  # the focus starts on OK
        return dialog

    def wait_focus(self, control):
        wait_for(lambda: self.desktop.probe("focus") == (0, control), timeout=20,
                 what=f"the focus on control {control}")

    def keys(self, *keys):
        """Presses the keys one by one; a Tab is followed until the focus has moved."""
        order = [OK, ON_TOP, TRAY]
        focus = OK
        for key in keys:
            self.desktop.xdotool("key", key)
            if key in ("Tab", "shift+Tab"):
                step = 1 if key == "Tab" else -1
                focus = order[(order.index(focus) + step) % len(order)]
                self.wait_focus(focus)

    def close_program(self, program):
        program.taskkill()
        self.assertEqual(program.wait_exit(60), 0)
        _history, setup = ini_values(program.read_ini())
        return setup["ontop"], setup["usetray"]

    def test_dialog_is_246_by_89_centred_and_space_presses_ok_first(self):
        program = self.start()
        dialog = self.open_dialog(program)
        x, y, w, h = self.desktop.window_geometry(dialog)
        self.assertEqual((w, h), (246, 89))
        self.assertLessEqual(abs(x + w // 2 - 640), 8)
        self.assertLessEqual(abs(y + h // 2 - 400), 20)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.desktop.atoms(dialog, "_NET_WM_STATE"))
        # Only the close button: the window manager is told there is no minimise or maximise.
        _, functions, decorations, *_ = self.desktop.cardinals(dialog, "_MOTIF_WM_HINTS")
        self.assertFalse(functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE), hex(functions))
        self.assertFalse(decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
                         hex(decorations))
        allowed = self.desktop.atoms(dialog, "_NET_WM_ALLOWED_ACTIONS")
        self.assertIn("_NET_WM_ACTION_CLOSE", allowed)
        self.assertNotIn("_NET_WM_ACTION_MAXIMIZE_HORZ", allowed)
        self.keys("space")  # the focus is on OK
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        self.assertEqual(self.close_program(program), ("1", "1"))

    def test_escape_stores_the_boxes_and_the_options_are_applied(self):
        program = self.start()
        self.open_dialog(program)
        self.keys("Tab", "space", "Tab", "space", "Escape")  # both boxes off
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" not in program.net_wm_state(),
                 what="the window to leave the top")
        wait_for(lambda: tray_icon_window(self.desktop) is None, what="the icon to go")
        self.assertEqual(self.close_program(program), ("0", "0"))

    def test_enter_on_a_box_stores_without_toggling_it(self):
        program = self.start(ontop=0, usetray=0)
        self.open_dialog(program)
        self.keys("Tab", "space", "Tab", "Return")  # on top on; Enter on the tray box
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        wait_for(lambda: "_NET_WM_STATE_ABOVE" in program.net_wm_state(),
                 what="the window to go on top")
        self.assertIsNone(tray_icon_window(self.desktop))
        self.assertEqual(self.close_program(program), ("1", "0"))

    def test_closing_by_the_window_manager_stores_nothing(self):
        program = self.start(ontop=5)
        self.open_dialog(program)
        self.keys("Tab", "space", "Tab", "space", "shift+Tab", "shift+Tab", "Tab", "alt+F4")
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        self.assertIn("_NET_WM_STATE_ABOVE", program.net_wm_state())
        self.assertIsNotNone(tray_icon_window(self.desktop))
        self.assertEqual(self.close_program(program), ("5", "1"))

    def test_a_change_of_dpi_scales_font_controls_and_picture_by_the_whole_factor(self):
        program = self.start()
        dialog = self.open_dialog(program)
        def layout():
            code, out = self.desktop.probe("dialog-layout")
            return list(map(int, out.split())) if code == 0 else None

        client_ok, label = layout()[:6], layout()[6:]
        self.assertEqual(client_ok, [246, 89, 169, 8, 67, 25])
        self.assertEqual(label[:2], [12, 9])
        x, y, _w, _h = self.desktop.window_geometry(dialog)
        before = self.desktop.grab().crop(x + 189, y + 45, 32, 32)

        code, answer = self.desktop.probe("dpi-size", "dialog", "192")
        self.assertEqual(code, 0)
        result, width, height = answer.split()
        self.assertEqual(result, "1")
        self.assertGreaterEqual((int(width), int(height)), (492, 178))
        self.assertEqual(self.desktop.probe("dpi-changed", "dialog", "192", "100", "100", width,
                                            height)[0], 0)
        # The suggested rectangle is taken as it comes. (Wine draws the frame at the system's
        # DPI whatever the window's, so the client area is not checked to the pixel here.)
        wait_for(lambda: layout()[2:6] == [338, 16, 134, 50], what="the controls at twice the size")
        self.assertGreaterEqual(layout()[:2], [492, 178])
        # The product line in a font of twice the height: its text is twice as large.
        twice = layout()[6:]
        self.assertEqual(twice[:2], [24, 18])
        self.assertGreaterEqual(twice[3], 2 * label[3] - 2)
        self.assertGreaterEqual(twice[2], 2 * label[2] - 8)

        def picture_doubled():
            x, y, _w, _h = self.desktop.window_geometry(dialog)
            after = self.desktop.grab().crop(x + 378, y + 90, 64, 64)
            return all(after.pixel(px, py) == before.pixel(px // 2, py // 2)
                       for py in range(64) for px in range(64))

        wait_for(picture_doubled, what="the picture at twice the size")
        self.desktop.xdotool("windowactivate", dialog, check=False)
        self.wait_focus(OK)
        self.keys("Return")
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        self.assertEqual(self.close_program(program), ("1", "1"))

    def test_a_second_dialog_from_the_icon_leaves_the_first_waiting(self):
        program = self.start()
        first = self.open_dialog(program)
        icon = tray_icon_window(self.desktop)
        x, y, w, h = self.desktop.window_geometry(icon)
        pid = program.proc.pid
        before = popup_windows(self.desktop, pid)
        self.desktop.xdotool("mousemove", x + w // 2, y + h // 2)
        self.desktop.xdotool("click", 3)
        wait_for(lambda: popup_windows(self.desktop, pid, before), what="the icon's menu")
        self.desktop.xdotool("key", "a")
        # The second takes input; the first and the main window wait for it.
        wait_for(lambda: self.desktop.probe("dialogs") == (0, "1 1"), what="the second dialog")
        self.assertEqual(self.desktop.probe("enabled"), (0, "0"))
        second = wait_for(lambda: self.dialog() not in (None, first) and self.dialog(),
                          what="the second dialog on the screen")
        self.desktop.xdotool("windowactivate", second, check=False)
        self.wait_focus(OK)
        self.keys("Tab", "space", "Return")  # the second dialog stores on top off
        wait_for(lambda: self.desktop.probe("dialogs") == (0, "1 0"), what="the first again")
        self.assertEqual(self.desktop.probe("enabled"), (0, "0"))
        self.desktop.xdotool("windowactivate", first, check=False)
        self.wait_focus(OK)
        self.keys("Return")  # the first stores its boxes as they stood: on top on
        wait_for(lambda: self.desktop.probe("dialogs") == (0, "0 0"), what="both closed")
        self.assertEqual(self.desktop.probe("enabled"), (0, "1"))
        self.assertEqual(self.close_program(program), ("1", "1"))

    def test_main_window_waits_while_the_icon_keeps_working(self):
        program = self.start()
        self.open_dialog(program)
        self.assertEqual(self.desktop.probe("enabled"), (0, "0"))
        icon = tray_icon_window(self.desktop)
        x, y, w, h = self.desktop.window_geometry(icon)
        self.desktop.xdotool("mousemove", x + w // 2, y + h // 2)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 60, 1)
        wait_for(lambda: program.find_window() is None, what="the icon to hide the window")
        self.assertIsNotNone(self.dialog())
        self.desktop.xdotool("windowactivate", self.dialog(), check=False)
        self.wait_focus(OK)
        self.keys("Return")
        wait_for(lambda: self.dialog() is None, what="the dialog to close")
        self.assertEqual(self.desktop.probe("enabled"), (0, "1"))
        self.assertEqual(self.close_program(program), ("1", "1"))


if __name__ == "__main__":
    unittest.main()
