"""pelmor.exe at 192 dpi under Wine: the window, its drag strip and its graph twice the size,
pixel for pixel; at 120 and 144 dpi the nearest whole factor, 1 and 2, pixel for pixel too."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineDesktop, WinePelmor, prepare_prefix, stop_wine, wait_for  # noqa: E402
from desktop import history_ini, ini_values, wait_for_steady_minute  # noqa: E402

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def set_dpi(desktop, dpi):
    desktop.wine("reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                 str(dpi), "/f", check=True)
    stop_wine(desktop.env)  # read again by the next process


class HighDpiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prepare_prefix()
        cls.desktop = WineDesktop(tray=True).__enter__()
        set_dpi(cls.desktop, 192)

    @classmethod
    def tearDownClass(cls):
        try:
            set_dpi(cls.desktop, 96)
        finally:
            cls.desktop.__exit__(None, None, None)

    def test_window_strip_and_graph_grow_by_two(self):
        wait_for_steady_minute(45)
        values = [90 - i // 3 for i in range(150)]
        program = WinePelmor(self.desktop, ini=history_ini(values, x=300, y=200)).__enter__()
        self.addCleanup(program.__exit__, None, None, None)
        self.assertEqual(program.geometry(), (300, 200, 208, 64))
        shown = self.desktop.grab().crop(320, 200, 188, 64)

        # The drag zone is 14 pixels wide now: column 14 does not drag, column 13 does.
        # (Rows far apart, so that the two presses never make a double click.)
        # A different distance for each, so a move by the first would show in the end.
        for column, row, steps, moved in ((14, 205, 5, (300, 200)), (13, 255, 3, (330, 218))):
            self.desktop.xdotool("mousemove", 300 + column, row)
            self.desktop.xdotool("mousedown", 1)
            for step in range(1, steps + 1):
                self.desktop.xdotool("mousemove", 300 + column + 10 * step, row + 6 * step)
            self.desktop.xdotool("mouseup", 1)
            wait_for(lambda: program.geometry()[:2] == moved, what=f"the drag from {column}")

        program.taskkill()
        self.assertEqual(program.wait_exit(60), 0)
        _history, setup = ini_values(program.read_ini())
        self.assertEqual((setup["x"], setup["y"]), ("330", "218"))
        expected = self.desktop.render_graph(program.read_ini())
        for y in range(64):
            for x in range(188):
                self.assertEqual(shown.pixel(x, y), expected.pixel(x // 2, y // 2), (x, y))


class InBetweenDpiTest(unittest.TestCase):
    """125 % and 150 %: the window at the nearest whole factor, its graph the core's drawing
    enlarged by it, every pixel a solid block."""

    def test_window_and_graph_at_the_nearest_whole_factor(self):
        prepare_prefix()
        desktop = WineDesktop(tray=True).__enter__()
        self.addCleanup(desktop.__exit__, None, None, None)
        self.addCleanup(set_dpi, desktop, 96)
        values = [90 - i // 3 for i in range(150)]
        for dpi, factor in ((120, 1), (144, 2)):
            with self.subTest(dpi=dpi):
                set_dpi(desktop, dpi)
                wait_for_steady_minute(30)
                program = WinePelmor(desktop, ini=history_ini(values, x=300, y=200)).__enter__()
                try:
                    self.assertEqual(program.geometry(),
                                     (300, 200, 104 * factor, 32 * factor))
                    shown = desktop.grab().crop(300 + 10 * factor, 200, 94 * factor,
                                                32 * factor)
                    program.taskkill()
                    self.assertEqual(program.wait_exit(60), 0)
                    expected = desktop.render_graph(program.read_ini())
                finally:
                    program.__exit__(None, None, None)
                wrong = [(x, y) for y in range(32 * factor) for x in range(94 * factor)
                         if shown.pixel(x, y) != expected.pixel(x // factor, y // factor)]
                self.assertEqual(wrong[:10], [])


if __name__ == "__main__":
    unittest.main()
