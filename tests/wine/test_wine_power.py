"""pelmor.exe under Wine with a stand-in power status: Wine reads the power supplies from
/sys, so in a umockdev test bed the mains can be plugged in and pulled out while the program
runs. A change nobody announces shows at the timer's next tick; the power broadcasts that
Windows sends to every top-level window make it show at once, and log nothing."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from wine_desktop import TEST_DATA, WineTestCase, tray_icon_window, wait_for  # noqa: E402
from desktop import history_ini, ini_values, wait_for_steady_minute  # noqa: E402
from umockdev_bed import PowerSupplyBed  # noqa: E402

BATTERY_42 = os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev")
MAINS = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC"
RED = (255, 0, 0)  # the indicator square on battery
LIME = (0, 255, 0)  # and on external power
TICK = 5.0  # the timer's interval, in seconds
MARGIN = 0.5  # the least time a change announced just after a tick must show before the next


@unittest.skipUnless(os.path.exists("/usr/lib/x86_64-linux-gnu/libumockdev-preload.so.0"),
                     "umockdev is not installed")
class PowerBroadcastTest(WineTestCase):
    def test_broadcasts_show_a_change_at_once_and_log_nothing(self):
        bed = PowerSupplyBed(BATTERY_42)
        self.addCleanup(bed.close)
        wait_for_steady_minute(45)  # the first sample's entry, and no other
        program = self.start_program(history_ini([60] * 5, x=300, y=200), extra_env=bed.env())
        icon = wait_for(lambda: tray_icon_window(self.desktop), timeout=30, what="the icon")
        indicator = lambda: self.desktop.grab(program.window).pixel(4, 4)  # noqa: E731
        wait_for(lambda: indicator() == RED, timeout=10, what="the battery to show")
        pictures = {RED: self.desktop.grab(icon)}

        for event in ("status", "resume-automatic", "resume-suspend"):
            with self.subTest(event):
                # Unannounced, a plug shows at the next tick, which gives the timer's phase.
                bed.set_attribute(MAINS, "online", "1")
                wait_for(lambda: indicator() == LIME, timeout=TICK + 1, interval=0.02,
                         what="the tick to show the plug")
                tick = time.monotonic()
                pictures.setdefault(LIME, self.desktop.grab(icon))
                self.assertNotEqual(pictures[LIME], pictures[RED], "the icon shows the plug")

                # Pulled out and announced right after that tick: shown before the next one.
                bed.set_attribute(MAINS, "online", "0")
                self.assertEqual(self.desktop.probe("power-broadcast", event)[0], 0)
                sent = time.monotonic()
                wait_for(lambda: indicator() == RED, timeout=tick + TICK - MARGIN - sent,
                         interval=0.02, what="the announced change to show before the next tick")
                print(f"{event}: shown {time.monotonic() - sent:.2f} s after the broadcast")
                self.assertEqual(self.desktop.grab(icon), pictures[RED], "and the icon as well")

        program.taskkill()
        program.wait_exit()
        history, _ = ini_values(program.read_ini())
        self.assertEqual(len(history), 6, "only the first sample added an entry")


if __name__ == "__main__":
    unittest.main()
