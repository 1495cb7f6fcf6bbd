"""The main window of the real program on a virtual desktop: placement, stacking, taskbar,
dragging, activation colours, tooltips and the popup menu."""

import os
import time
import unittest

from desktop import (Desktop, Pelmor, active_window, history_ini, ini_values, is_viewable,
                     wait_for, wait_for_steady_minute)

STRIP_COLUMN = 8  # a column of the strip that the indicator square does not cover
WHITE, BLACK = (255, 255, 255), (0, 0, 0)


def start_copy(desktop, ini, scale=1):
    """Starts a copy of the program and finds its window by its process, so that several
    copies can run side by side."""
    pelmor = Pelmor(desktop, ini=ini, extra_env={"QT_SCALE_FACTOR": str(scale)})
    pelmor.start(wait_window=False)
    pelmor.window = wait_for(lambda: main_window_of(desktop, pelmor, scale), timeout=15,
                             what="the Pelmor window")
    return pelmor


def main_window_of(desktop, pelmor, scale=1):
    for window in desktop.windows_of(pelmor.proc.pid):
        geometry = desktop.window_geometry(window)
        if geometry and geometry[2:] == (104 * scale, 32 * scale):
            return window
    return None


def windows_of_type(desktop, pelmor, kind):
    """Visible windows of the program whose _NET_WM_WINDOW_TYPE includes kind."""
    return [w for w in desktop.windows_of(pelmor.proc.pid)
            if f"_NET_WM_WINDOW_TYPE_{kind}" in desktop.atoms(w, "_NET_WM_WINDOW_TYPE")]


def new_windows(desktop, pelmor, known):
    """Visible windows of the program other than those in known."""
    return [w for w in desktop.windows_of(pelmor.proc.pid) if w not in known]


def strip_column(desktop, pelmor):
    """The pixels of one strip column, top to bottom, as shown on the screen."""
    image = desktop.grab(pelmor.window)
    return [image.pixel(STRIP_COLUMN, y) for y in range(image.height)]


def strip_outline_column(desktop, pelmor):
    image = desktop.grab(pelmor.window)
    return [image.pixel(9, y) for y in range(image.height)]


def hover(desktop, x, y):
    # Two moves, so the program sees the pointer arrive and then rest inside.
    desktop.xdotool("mousemove", x - 1, y - 1)
    desktop.xdotool("mousemove", x, y)


def drag(desktop, x, y, dx, dy, steps=5):
    desktop.xdotool("mousemove", x, y)
    desktop.xdotool("mousedown", 1)
    # The window manager's move starts where the pointer is when the program hands the press
    # over to it; a move sent before then would be lost from the drag's distance.
    time.sleep(0.3)
    for step in range(1, steps + 1):
        desktop.xdotool("mousemove", x + dx * step // steps, y + dy * step // steps)
    desktop.xdotool("mouseup", 1)


def saved(pelmor):
    return ini_values(pelmor.read_ini()) if os.path.exists(pelmor.ini) else None


class DesktopCase(unittest.TestCase):
    """Each test on its own desktop, with copies of the program on it."""

    desktop_options = {}

    def setUp(self):
        self.desktop = Desktop(**self.desktop_options).__enter__()
        self.addCleanup(self.desktop.stop)

    def copy(self, ini, scale=1):
        pelmor = start_copy(self.desktop, ini, scale)
        self.addCleanup(pelmor.stderr.close)
        self.addCleanup(pelmor.__exit__, None, None, None)
        return pelmor


class MainWindowTest(DesktopCase):
    def test_placement_size_frame_stacking_and_taskbar(self):
        # One desktop, several copies at once: the options and positions of each file.
        cases = [
            ("on top", history_ini([80], ontop=1, x=300, y=200), (300, 200), True),
            ("not on top", history_ini([80], ontop=0, x=600, y=400), (600, 400), False),
            ("left of the screen", history_ini([80], x=-20, y=300), (-20, 300), True),
            ("x beyond the screen", history_ini([80], x=1281, y=300), (100, 5), True),
            ("y beyond the screen", history_ini([80], x=700, y=801), (100, 5), True),
        ]
        copies = [(name, self.copy(ini), at, above) for name, ini, at, above in cases]
        for name, pelmor, at, above in copies:
            with self.subTest(name):
                self.assertEqual(pelmor.geometry(), (*at, 104, 32))
                self.assertEqual(self.desktop.cardinals(pelmor.window, "_NET_FRAME_EXTENTS"),
                                 [0, 0, 0, 0])
                state = self.desktop.atoms(pelmor.window, "_NET_WM_STATE")
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
                self.assertIn("_NET_WM_STATE_SKIP_PAGER", state)
                self.assertEqual("_NET_WM_STATE_ABOVE" in state, above)

    def test_drag_by_the_strip_and_sigterm_saves_the_position(self):
        pelmor = self.copy(history_ini([80] * 5, x=300, y=200))
        # The first sample saves the file; the close must write it again.
        wait_for(lambda: saved(pelmor) and len(saved(pelmor)[0]) >= 6, what="the first save")

        # Non-moving drags first: the final position shows that they moved nothing, even late.
        for client_x, moves in ((7, False), (30, False), (0, True), (6, True)):
            with self.subTest(client_x=client_x):
                x, y, _, _ = pelmor.geometry()
                drag(self.desktop, x + client_x, y + 16, 120, 70)
                if moves:
                    wait_for(lambda: pelmor.geometry()[:2] == (x + 120, y + 70), timeout=5,
                             what=f"the window to follow a drag at x {client_x}")
                else:
                    self.assertEqual(pelmor.geometry()[:2], (x, y))
        final = pelmor.geometry()[:2]
        self.assertEqual(final, (300 + 240, 200 + 140))

        # Only the close may write the file now: no minute sample falls in between.
        wait_for_steady_minute(3)
        os.remove(pelmor.ini)
        self.assertEqual(pelmor.terminate(), 0)
        history, setup = saved(pelmor)
        self.assertEqual((int(setup["x"]), int(setup["y"])), final)
        self.assertEqual(history[:6], [80] * 5 + [100])  # no battery here: external power

    def test_activation_colours_and_tooltips(self):
        # Shown at start, the window becomes the active one: the strip's brush and pen take
        # the active colour at once, without a click.
        pelmor = self.copy(history_ini([50], x=300, y=200))
        wait_for(lambda: active_window(self.desktop) == pelmor.window, timeout=5,
                 what="the new window to be active")
        active = wait_for(lambda: single_colour(strip_column(self.desktop, pelmor), WHITE),
                          timeout=5, what="the active strip colour")
        self.assertNotEqual(active, BLACK)
        self.assertEqual(set(strip_outline_column(self.desktop, pelmor)), {active})

        # Another copy started becomes active in its turn: the inactive colour here.
        other = self.copy(history_ini([50], x=700, y=200))
        wait_for(lambda: active_window(self.desktop) == other.window, timeout=5,
                 what="the other window to be active")
        inactive = wait_for(lambda: single_colour(strip_column(self.desktop, pelmor), active),
                            timeout=5, what="the inactive strip colour")
        self.assertNotIn(inactive, (WHITE, BLACK))
        x, y, _, _ = pelmor.geometry()

        # The tooltip shows over the inactive window, on the strip and on the graph, with the
        # same text (the same picture) on both.
        tips = []
        for client_x in (3, 60):
            with self.subTest(tooltip_at=client_x):
                hover(self.desktop, x + client_x, y + 20)
                tip = wait_for(lambda: windows_of_type(self.desktop, pelmor, "TOOLTIP"),
                               timeout=5, what="the tooltip")[0]
                _, _, width, height = self.desktop.window_geometry(tip)
                self.assertTrue(10 < width < 120 and 10 < height < 40, (width, height))
                tips.append(self.desktop.grab(tip))
                self.desktop.xdotool("mousemove", 640, 700)
                wait_for(lambda: not windows_of_type(self.desktop, pelmor, "TOOLTIP"),
                         timeout=5, what="the tooltip to go")
        self.assertTrue(len(tips) == 2 and tips[0] == tips[1], "different tooltips")

        # Activated by a click on the graph: the active colour again.
        self.desktop.xdotool("mousemove", x + 60, y + 20)
        self.desktop.xdotool("click", 1)
        wait_for(lambda: single_colour(strip_column(self.desktop, pelmor), inactive) == active,
                 timeout=5, what="the active strip colour again")

    def test_popup_menu_on_strip_and_graph_and_exit(self):
        pelmor = self.copy(history_ini([70] * 3, x=300, y=200))
        wait_for(lambda: saved(pelmor) and len(saved(pelmor)[0]) >= 4, what="the first save")
        x, y, _, _ = pelmor.geometry()
        known = [pelmor.window]

        for client_x in (3, 60):
            with self.subTest(menu_at=client_x):
                self.desktop.xdotool("mousemove", x + client_x, y + 20)
                self.desktop.xdotool("click", 3)
                menu = wait_for(lambda: new_windows(self.desktop, pelmor, known), timeout=5,
                                what="the popup menu")[0]
                mx, my, mw, mh = self.desktop.window_geometry(menu)
                self.assertEqual((mx, my), (x + client_x, y + 20))  # opens at the pointer
                self.assertGreater(mh, 30)  # two items and a separator
                if client_x == 3:
                    self.desktop.xdotool("key", "Escape")
                    wait_for(lambda: not new_windows(self.desktop, pelmor, known), timeout=5,
                             what="the menu to close")

        # Up from no selection picks the last item, "閉じる(&X)".
        wait_for_steady_minute(3)
        os.remove(pelmor.ini)
        self.desktop.xdotool("key", "Up", "Return")
        self.assertEqual(pelmor.proc.wait(10), 0)
        history, setup = saved(pelmor)
        self.assertEqual(history[:4], [70] * 3 + [100])
        self.assertEqual((setup["x"], setup["y"], setup["ontop"]), ("300", "200", "1"))


class HighDensityScreenTest(DesktopCase):
    """The window scaled twice: each of its pixels is 2 by 2 on the screen, and a pointer on
    the right half of a pixel still lies in that pixel."""

    desktop_options = {"tray": True}  # the graph's double click hides only with an icon

    def test_drag_zone_and_graph_double_click_take_the_pixel_under_the_pointer(self):
        scale = 2
        pelmor = self.copy(history_ini([80], x=300, y=200), scale)
        x, y, _, _ = pelmor.geometry()
        # Screen column 13 is the right half of column 6, the last of the drag zone; 14 is
        # column 7.
        for screen_x, moves in ((14, False), (13, True)):
            with self.subTest(screen_x=screen_x):
                drag(self.desktop, x + screen_x, y + 20, 120, 70)
                if moves:
                    wait_for(lambda: pelmor.geometry()[:2] == (x + 120, y + 70), timeout=5,
                             what="the window to follow the drag")
                else:
                    self.assertEqual(pelmor.geometry()[:2], (x, y))
        x, y, _, _ = pelmor.geometry()

        # A double click on the strip's last column (screen column 19) or with another button
        # than the left leaves the window; the left button's on the graph hides it.
        for screen_x, button, hides in ((19, 1, False), (60, 2, False), (60, 3, False),
                                        (20, 1, True)):
            with self.subTest(screen_x=screen_x, button=button):
                self.desktop.xdotool("mousemove", x + screen_x, y + 20)
                self.desktop.xdotool("click", "--repeat", 2, "--delay", 80, button)
                if button == 3:
                    self.desktop.xdotool("key", "Escape")  # the popup menu it opened
                if hides:
                    wait_for(lambda: not is_viewable(self.desktop, pelmor.window), timeout=5,
                             what="the window to hide")
                else:
                    time.sleep(0.5)  # a hide would have reached the display by now
                    self.assertTrue(is_viewable(self.desktop, pelmor.window))


class ScreenLayoutTest(DesktopCase):
    """A resolution lowered while the program runs. No window manager here, which might
    move windows back on its own: the program's own rule is what is seen."""

    desktop_options = {"resizable": True, "window_manager": False}

    def test_window_that_no_screen_shows_comes_back(self):
        lost = self.copy(history_ini([80], x=900, y=500))
        kept = self.copy(history_ini([80], x=700, y=550))  # still partly on 800 by 600
        self.desktop.set_resolution(800, 600)
        wait_for(lambda: lost.geometry()[:2] == (100, 5), timeout=5,
                 what="the lost window at 100,5")
        self.assertEqual(kept.geometry()[:2], (700, 550))
        # Its place is held: the resolution raised again takes it back there.
        self.desktop.set_resolution(1280, 800)
        wait_for(lambda: lost.geometry()[:2] == (900, 500), timeout=5,
                 what="the window back at 900,500")
        # Lowered once more, the file keeps the place, for a start at the higher resolution.
        self.desktop.set_resolution(800, 600)
        wait_for(lambda: lost.geometry()[:2] == (100, 5), timeout=5,
                 what="the lost window at 100,5 again")
        self.assertEqual(lost.terminate(), 0)
        _, setup = saved(lost)
        self.assertEqual((setup["x"], setup["y"]), ("900", "500"))


def single_colour(column, other_than):
    """The one colour of a strip column, once it is uniform and not other_than."""
    colours = set(column)
    if len(colours) == 1 and column[0] != other_than:
        return column[0]
    return None


if __name__ == "__main__":
    unittest.main()
