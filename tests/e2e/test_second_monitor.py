"""A notebook with a second monitor: the real program started at a stored place on the external
monitor comes back there and saves it unchanged; a place that no monitor shows still goes to
100,5, and stays in the file for a monitor yet to come; when that monitor appears after the
start, the window goes there; a monitor that goes while the program runs leaves the place held,
and the window goes back when it comes again. On X11 (one wide virtual screen split into RandR
monitors) and on sway's layer shell (headless outputs)."""

import unittest

from desktop import Desktop, history_ini, ini_values, wait_for
from test_wayland import SIZE, drawn_area, saved_position, start as start_on_compositor
from test_window import start_copy
from wayland_desktop import Compositor

DEFAULT = (100, 5)


def saved_place(pelmor):
    setup = ini_values(pelmor.read_ini())[1]
    return int(setup["x"]), int(setup["y"])


class X11SecondMonitorTest(unittest.TestCase):
    """No window manager, which might move windows on its own: the program's rule is seen."""

    def check_starts(self, size, monitors, cases):
        with Desktop(width=size[0], height=size[1], window_manager=False) as desktop:
            desktop.split_into_monitors(monitors)
            for stored, expected in cases:
                with self.subTest(stored=stored):
                    pelmor = start_copy(desktop, history_ini([80, 81], x=stored[0], y=stored[1]))
                    self.addCleanup(pelmor.__exit__, None, None, None)
                    self.assertEqual(pelmor.geometry()[:2], expected)
                    self.assertEqual(pelmor.terminate(), 0)
                    # A place that no monitor shows is kept for a monitor yet to come.
                    self.assertEqual(saved_place(pelmor), stored)
                    # Started again, it is where it was left, and saves that again.
                    pelmor.stderr.close()
                    pelmor.start()
                    self.assertEqual(pelmor.geometry()[:2], expected)
                    self.assertEqual(pelmor.terminate(), 0)
                    self.assertEqual(saved_place(pelmor), stored)

    def test_monitor_right_of_the_notebook(self):
        self.check_starts((2560, 800), [(0, 0, 1280, 800), (1280, 0, 1280, 800)], [
            ((1500, 200), (1500, 200)),
            ((1281, 799), (1281, 799)),  # beyond the primary's width, on the external one
            ((600, 300), (600, 300)),
        ])

    def test_monitor_below_the_notebook(self):
        # The lower monitor is narrower: right of it, below the notebook, nothing shows.
        self.check_starts((1280, 1568), [(0, 0, 1280, 800), (0, 800, 1024, 768)], [
            ((500, 1200), (500, 1200)),
            ((1100, 1200), DEFAULT),
        ])

    def test_place_on_a_monitor_added_after_the_start_is_reached(self):
        with Desktop(width=2560, height=800, window_manager=False) as desktop:
            desktop.split_into_monitors([(0, 0, 1280, 800)])
            pelmor = start_copy(desktop, history_ini([80, 81], x=1500, y=200))
            self.addCleanup(pelmor.__exit__, None, None, None)
            self.assertEqual(pelmor.geometry()[:2], DEFAULT)
            # The first minute's sample has saved: the place it waits for, not where it stands.
            self.assertEqual(saved_place(pelmor), (1500, 200))
            desktop.add_monitor("external1", (1280, 0, 1280, 800))
            wait_for(lambda: pelmor.geometry()[:2] == (1500, 200), timeout=5,
                     what="the window on the monitor that came")
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_place(pelmor), (1500, 200))


class SwaySecondMonitorTest(unittest.TestCase):
    def test_place_on_a_second_output_is_where_the_surface_starts_and_is_saved(self):
        cases = [
            ("right", "1280 0", (1500, 200), (1500, 200)),
            ("below", "0 720", (400, 900), (400, 900)),
            ("right, beyond it", "1280 0", (2600, 200), DEFAULT),
        ]
        for name, place, stored, expected in cases:
            with self.subTest(name), Compositor("sway") as sway:
                sway.swaymsg("create_output")  # HEADLESS-2
                # Both placed, or sway would move the first one out of the second one's way.
                sway.swaymsg("output HEADLESS-1 position 0 0")
                sway.swaymsg(f"output HEADLESS-2 position {place}")
                layout = (2560, 720) if place == "1280 0" else (1280, 1440)
                wait_for(lambda: (sway.grab().width, sway.grab().height) == layout,
                         what="the second output in place")
                with start_on_compositor(sway, x=stored[0], y=stored[1]) as pelmor:
                    wait_for(lambda: drawn_area(sway.grab()) == expected + SIZE,
                             what=f"the window at {expected}")
                    self.assertEqual(pelmor.terminate(), 0)
                    self.assertEqual(saved_position(pelmor), stored)

    def test_place_on_an_output_created_after_the_start_is_reached(self):
        # Qt's screens at twice the scale would show neither place: the outputs decide.
        cases = [("its place on the new output", (1500, 200), (100, 5), (1500, 200)),
                 ("a place on the first output stays", (1000, 500), (1000, 500), (1000, 500))]
        for name, stored, first, last in cases:
            with self.subTest(name), Compositor("sway") as sway:
                with start_on_compositor(sway, x=stored[0], y=stored[1],
                                         extra_env={"QT_SCALE_FACTOR": "2"}) as pelmor:
                    wait_for(lambda: drawn_area(sway.grab()) == first + SIZE,
                             what=f"the window at {first}")
                    self.assertEqual(saved_position(pelmor), stored)
                    sway.swaymsg("create_output")  # HEADLESS-2, right of the first
                    wait_for(lambda: sway.grab().width == 2560, what="the second output")
                    wait_for(lambda: drawn_area(sway.grab()) == last + SIZE,
                             what=f"the window at {last}")
                    self.assertEqual(pelmor.terminate(), 0)
                    self.assertEqual(saved_position(pelmor), last)

    def test_place_on_an_output_unplugged_and_made_again_is_reached(self):
        with Compositor("sway") as sway:
            if not unplugs_outputs(sway):
                self.skipTest("this sway cannot unplug an output (1.8 and later do); the "
                              "output that stops showing the window is tried in test_wayland")
            sway.swaymsg("create_output")  # HEADLESS-2, right of the first
            wait_for(lambda: sway.grab().width == 2560, what="the second output")
            with start_on_compositor(sway, x=1500, y=200) as pelmor:
                wait_for(lambda: drawn_area(sway.grab()) == (1500, 200) + SIZE,
                         what="the window on the second output")
                for output in ("HEADLESS-2", "HEADLESS-3"):
                    sway.swaymsg(f"output {output} unplug")
                    wait_for(lambda: drawn_area(sway.grab()) == DEFAULT + SIZE,
                             what="the window on the first output")
                    sway.swaymsg("create_output")  # again right of the first
                    wait_for(lambda: drawn_area(sway.grab()) == (1500, 200) + SIZE,
                             what="the window back on the new output")
                self.assertEqual(pelmor.terminate(), 0)
                self.assertEqual(saved_position(pelmor), (1500, 200))


def unplugs_outputs(sway):
    """Whether sway knows `output <name> unplug`: asked of no output, it refuses an unknown
    subcommand with its own message."""
    result = sway.run(["swaymsg", "-s", sway.ipc, "output", "NONE-0", "unplug"], check=False)
    return "Invalid output subcommand" not in result.stdout

if __name__ == "__main__":
    unittest.main()
