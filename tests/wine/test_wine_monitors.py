"""pelmor.exe on a notebook with an external monitor to the right: a place on the external
monitor survives a restart and is saved unchanged; a place that no monitor shows goes to 100,5
and stays in the file for a monitor yet to come.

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


if __name__ == "__main__":
    unittest.main()
