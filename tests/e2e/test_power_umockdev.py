"""The real program reading a fake battery: umockdev-run gives it a /sys with one battery
discharging at 42 % and the mains offline, and the program must log, show and save that."""

import contextlib
import os
import shutil
import signal
import unittest

from desktop import (TEST_DATA, Desktop, Pelmor, history_ini, ini_values, program_pids,
                     wait_for, wait_for_steady_minute)
from sni_watcher import TrayHost, Watcher

BATTERY_42 = os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev")
RED = (255, 0, 0)  # the indicator square on battery


def end_program(pelmor):
    for pid in program_pids(pelmor.exe):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


@unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is not installed")
class PowerUnderUmockdevTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop())
        self.stack.enter_context(Watcher(self.desktop))
        self.host = self.stack.enter_context(TrayHost(self.desktop))

    def test_fake_battery_is_logged_shown_and_saved(self):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60], x=150, y=100),
                        wrapper=["umockdev-run", "--device", BATTERY_42, "--"])
        wait_for_steady_minute(span=5)  # one minute, one entry
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        self.stack.callback(end_program, pelmor)  # the wrapper's child, if a check failed

        # The first sample, taken before the window shows, is logged and saved at once.
        history, _ = ini_values(pelmor.read_ini())
        self.assertEqual(history, [50, 60, 42])

        item = wait_for(lambda: next(iter(self.host.items()), None), what="the tray item")
        self.assertEqual(self.host.tooltip_title(item), "B 42%")
        wait_for(lambda: self.desktop.grab(pelmor.window).pixel(4, 4) == RED,
                 what="the indicator square to turn red")

        # umockdev-run passes the signal on and returns the program's status.
        self.assertEqual(pelmor.terminate(), 0)
        history, setup = ini_values(pelmor.read_ini())
        self.assertEqual(history, [50, 60, 42])
        self.assertEqual((setup["x"], setup["y"]), ("150", "100"))
        pelmor.stderr.seek(0)
        reports = [line for line in pelmor.stderr if line.startswith("pelmor:")]
        self.assertEqual(reports, [], "the program read and wrote its files without trouble")


if __name__ == "__main__":
    unittest.main()
