"""pelmor.exe on a notebook with an external monitor to the right: a place on the external
monitor survives a restart and is saved unchanged; a place that no monitor shows goes to 100,5
and stays in the file for a monitor yet to come, also when that monitor goes while the program
runs, and the window goes back when it comes again.

Wine takes its monitors from the X server's RandR outputs, and the virtual screen has one; told
not to use RandR, it takes Xinerama's heads, which are the RandR monitors that the test splits
the screen into."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineDesktop, WineTestCase, stop_wine  # noqa: E402
from desktop import history_ini, ini_values  # noqa: E402

X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


class SecondMonitorTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop(width=2560, height=800).__enter__()
        cls.desktop.split_into_monitors([(0, 0, 1280, 800), (1280, 0, 1280, 800)])
        cls.desktop.wine("reg", "add", X11_DRIVER_KEY, "/v", "UseXRandR", "/d", "N", "/f",
                         check=True)
        stop_wine(cls.desktop.env)  # the displays are read again by the next process

    @classmethod
    def tearDownClass(cls):
        stop_wine(cls.desktop.env)
        cls.desktop.wine("reg", "delete", X11_DRIVER_KEY, "/v", "UseXRandR", "/f")
        super().tearDownClass()

    def test_place_on_the_external_monitor_survives_a_restart(self):
        # Windows' view: the notebook's screen is the primary one, the external one right of it.
        self.assertEqual(self.desktop.probe("monitors"),
                         (0, "1280,800 0,0,1280,800 1280,0,1280,800"))
        for stored, expected in (((1500, 200), (1500, 200)), ((2600, 200), (100, 5))):
            with self.subTest(stored=stored):
                ini = history_ini([80, 81], x=stored[0], y=stored[1])
                for _run in range(2):
                    program = self.start_program(ini)
                    self.assertEqual(program.geometry()[:2], expected)
                    program.taskkill()
                    self.assertEqual(program.wait_exit(60), 0)
                    ini = program.read_ini()
                    setup = ini_values(ini)[1]
                    self.assertEqual((int(setup["x"]), int(setup["y"])), stored)


class MonitorGrownLaterTest(WineTestCase):
    """Wine 8 lists no monitor that RandR adds while it runs (not even to a new process), but
    follows a change of its one output's size: a program running then finds the new layout, yet
    Wine sends it no WM_DISPLAYCHANGE, so the probe sends the one Windows would."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = WineDesktop(width=2560, height=800, resizable=True).__enter__()
        cls.desktop.set_resolution(1280, 960)
        stop_wine(cls.desktop.env)

    def test_place_that_a_display_change_brings_is_reached(self):
        self.assertEqual(self.desktop.probe("monitors"), (0, "1280,960 0,0,1280,960"))
        program = self.start_program(history_ini([80, 81], x=1500, y=200))
        self.assertEqual(program.geometry()[:2], (100, 5))
        # The first minute's sample has saved: the place it waits for, not where it stands.
        self.assertEqual(ini_values(program.read_first_save())[1]["x"], "1500")
        self.desktop.set_resolution(2560, 800)
        self.assertEqual(self.desktop.probe("display-changed"), (0, "1500 200 104 32"))
        program.taskkill()
        self.assertEqual(program.wait_exit(60), 0)
        setup = ini_values(program.read_ini())[1]
        self.assertEqual((int(setup["x"]), int(setup["y"])), (1500, 200))

    def test_place_is_held_through_an_undock_and_a_redock(self):
        self.desktop.set_resolution(2560, 800)
        self.assertEqual(self.desktop.probe("display-changed")[0], 1)  # no program yet
        program = self.start_program(history_ini([80, 81], x=1500, y=200))
        self.assertEqual(program.geometry()[:2], (1500, 200))
        for _dock in range(2):
            # Undocked: the external half goes, and the window shows on the notebook's screen,
            # where the system itself moves it (Wine keeps a part of it on the screen).
            self.desktop.set_resolution(1280, 960)
            code, rect = self.desktop.probe("display-changed")
            x, y, _, _ = map(int, rect.split())
            self.assertEqual(code, 0)
            self.assertTrue(x < 1280 and y < 960, rect)
            # Docked again: the window goes back to where the user left it.
            self.desktop.set_resolution(2560, 800)
            self.assertEqual(self.desktop.probe("display-changed"), (0, "1500 200 104 32"))
        self.desktop.set_resolution(1280, 960)
        self.desktop.probe("display-changed")
        program.taskkill()
        self.assertEqual(program.wait_exit(60), 0)
        setup = ini_values(program.read_ini())[1]
        self.assertEqual((int(setup["x"]), int(setup["y"])), (1500, 200))


if __name__ == "__main__":
    unittest.main()
