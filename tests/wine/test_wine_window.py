"""The main window of pelmor.exe under Wine: frame, place, stacking, drag strip, activation
colours, tooltip, menu and the graph's pixels."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineTestCase, wait_for  # noqa: E402
from desktop import (cover_with_window, history_ini, ini_values, popup_windows,  # noqa: E402
                     wait_for_steady_minute)

INACTIVE_CAPTION = (128, 128, 128)


class WindowTest(WineTestCase):
    def start(self, **setup):
        values = [50 + (i * 7) % 50 for i in range(120)]
        ini = history_ini(values, **{"x": 300, "y": 200, **setup})
        return self.start_program(ini), ini

    def close(self, program):
        program.taskkill()
        self.assertEqual(program.wait_exit(60), 0)
        return ini_values(program.read_ini())

    def strip(self, program):
        x, y, _w, _h = program.geometry()
        return self.desktop.grab().crop(x, y, 10, 32)

    def test_frameless_topmost_window_at_the_stored_place_without_taskbar_entry(self):
        program, _ = self.start()
        self.assertEqual(program.geometry(), (300, 200, 104, 32))
        self.assertEqual(self.desktop.cardinals(program.window, "_NET_FRAME_EXTENTS") or
                         [0, 0, 0, 0], [0, 0, 0, 0])
        state = program.net_wm_state()
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        _history, setup = self.close(program)
        self.assertEqual((setup["x"], setup["y"]), ("300", "200"))

    def test_not_above_other_windows_when_ontop_is_off(self):
        program, _ = self.start(ontop=0)
        wait_for(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in program.net_wm_state(),
                 what="the window's state")
        self.assertNotIn("_NET_WM_STATE_ABOVE", program.net_wm_state())

    def drag_from(self, program, client_x, row, steps):
        """Drags from a client column by `steps` times 12 by 8 pixels."""
        x, y, _w, _h = program.geometry()
        d = self.desktop
        d.xdotool("mousemove", x + client_x, y + row)
        d.xdotool("mousedown", 1)
        for step in range(1, steps + 1):
            d.xdotool("mousemove", x + client_x + 12 * step, y + row + 8 * step)
        d.xdotool("mouseup", 1)

    def test_the_seven_leftmost_columns_drag_the_window_and_the_eighth_does_not(self):
        program, _ = self.start()
        # Each drag goes its own distance, so a move by column 7 would show in the end; rows
        # far apart keep two presses from making a double click.
        self.drag_from(program, 7, row=4, steps=5)
        self.drag_from(program, 0, row=28, steps=3)
        wait_for(lambda: program.geometry()[:2] == (336, 224), what="the drag from column 0")
        self.drag_from(program, 6, row=4, steps=2)
        wait_for(lambda: program.geometry()[:2] == (360, 240), what="the drag from column 6")
        _history, setup = self.close(program)
        self.assertEqual((setup["x"], setup["y"]), ("360", "240"))

    def test_strip_takes_the_caption_colours_as_the_program_gains_and_loses_activation(self):
        program, _ = self.start()
        # Whether the window manager activates a new window is its own choice: a click does.
        x, y, _w, _h = program.geometry()
        self.desktop.xdotool("mousemove", x + 50, y + 16)

        def active_colour_shown():
            return self.strip(program).pixel(0, 31) not in ((0, 0, 0), (255, 255, 255))

        # A click that reaches a window still being mapped is lost: clicked again, slowly enough
        # never to make a double click.
        for _attempt in range(10):
            self.desktop.xdotool("click", 1)
            try:
                wait_for(active_colour_shown, timeout=3, what="the active caption colour")
                break
            except AssertionError:
                continue
        else:
            self.fail("the strip never took the active caption colour")
        active = self.strip(program)
        colour = active.pixel(9, 31)
        self.assertNotEqual(colour, INACTIVE_CAPTION)
        # One solid block: outline and fill alike, apart from the indicator square.
        for x, y in [(0, 0), (9, 0), (0, 31), (5, 20), (8, 2)]:
            self.assertEqual(active.pixel(x, y), colour, (x, y))
        self.assertEqual(active.pixel(2, 2), (0, 0, 0))  # the indicator's outline

        cover_with_window(self.desktop, 600, 400)
        wait_for(lambda: self.strip(program).pixel(9, 31) == INACTIVE_CAPTION, timeout=30,
                 what="the inactive caption colour")
        self.desktop.xdotool("windowactivate", program.window, check=False)
        wait_for(lambda: self.strip(program).pixel(9, 31) == colour, timeout=30,
                 what="the active caption colour again")

    def test_tooltip_shows_over_the_drag_strip(self):
        program, _ = self.start()
        pid = program.proc.pid
        before = popup_windows(self.desktop, pid)
        x, y, _w, _h = program.geometry()
        self.desktop.xdotool("mousemove", x - 30, y + 16)
        self.desktop.xdotool("mousemove", x + 3, y + 16)
        self.desktop.xdotool("mousemove", x + 4, y + 17)
        wait_for(lambda: popup_windows(self.desktop, pid, before), timeout=20,
                 what="the tooltip over the strip")
        self.assertEqual(self.desktop.probe("tooltip"), (0, "A100%"))

    def test_tooltip_and_menu_open_over_the_window(self):
        program, _ = self.start()
        pid = program.proc.pid
        before = popup_windows(self.desktop, pid)
        x, y, _w, _h = program.geometry()
        self.desktop.xdotool("mousemove", x + 60, y + 100)
        self.desktop.xdotool("mousemove", x + 60, y + 16)
        self.desktop.xdotool("mousemove", x + 62, y + 17)
        tooltip = wait_for(lambda: popup_windows(self.desktop, pid, before), timeout=20,
                           what="the tooltip")
        # Wine reports external power at 100 %.
        self.assertEqual(self.desktop.probe("tooltip"), (0, "A100%"))
        self.desktop.xdotool("click", 3)
        menu = wait_for(lambda: [w for w in popup_windows(self.desktop, pid, before)
                                 if self.desktop.window_geometry(w)[3] > 30], timeout=20,
                        what="the popup menu")
        mx, my, _mw, mh = self.desktop.window_geometry(menu[0])
        # The menu opens with its top-left corner at the cursor: three items, one a separator.
        self.assertEqual((mx, my), (x + 62, y + 17))
        self.assertGreater(mh, 30)
        self.desktop.xdotool("key", "Escape")
        wait_for(lambda: menu[0] not in popup_windows(self.desktop, pid, before),
                 what="the menu to close")
        del tooltip

    def test_a_change_of_dpi_takes_the_whole_factor_as_asked_before(self):
        program, _ = self.start()
        # Asked before a move to another monitor: the size it will take there.
        for dpi, size in ((120, "104 32"), (144, "208 64"), (192, "208 64"), (288, "312 96")):
            self.assertEqual(self.desktop.probe("dpi-size", "main", str(dpi)), (0, f"1 {size}"))
        wait_for_steady_minute(30)
        before = self.desktop.grab().crop(310, 200, 94, 32)

        def graph_doubled():
            after = self.desktop.grab().crop(320, 200, 188, 64)
            return all(after.pixel(x, y) == before.pixel(x // 2, y // 2)
                       for y in range(64) for x in range(188))

        self.assertEqual(self.desktop.probe("dpi-changed", "main", "192", "300", "200", "208",
                                            "64")[0], 0)
        wait_for(lambda: program.geometry() == (300, 200, 208, 64), what="twice the size")
        wait_for(graph_doubled, what="the graph at twice the size")
        self.assertEqual(self.desktop.probe("dpi-changed", "main", "96", "300", "200", "104",
                                            "32")[0], 0)
        wait_for(lambda: program.geometry() == (300, 200, 104, 32), what="the design size")

    def test_the_graph_shows_the_cores_drawing_pixel_for_pixel(self):
        # No minute sample between the screenshot and the close, so the saved history is the
        # one on screen.
        wait_for_steady_minute(45)
        program, _ = self.start()
        x, y, _w, _h = program.geometry()
        shown = self.desktop.grab().crop(x + 10, y, 94, 32)
        self.close(program)
        expected = self.desktop.render_graph(program.read_ini())
        self.assertEqual(len(shown.differences(expected)), 0)


if __name__ == "__main__":
    unittest.main()
