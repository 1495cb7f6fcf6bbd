"""The real program reading a fake battery: umockdev-run gives it a /sys with one battery
discharging at 42 % and the mains offline, and the program must log, show and save that.
In a umockdev test bed the mains are then plugged in and pulled out, announced by a uevent or
by the login manager's resume signal, and the program must show each change at once."""

import contextlib
import os
import shutil
import signal
import subprocess
import time
import unittest

from gi.repository import GLib

from desktop import (TEST_DATA, Desktop, Pelmor, history_ini, ini_values, program_pids,
                     wait_for, wait_for_steady_minute)
from sni_watcher import TrayHost, Watcher, call, connect
from test_tray_dbus import pixmap_differences, status_image
from umockdev_bed import PowerSupplyBed

BATTERY_42 = os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev")
MAINS = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC"
BATTERY = "/sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0"
RED = (255, 0, 0)  # the indicator square on battery
LIME = (0, 255, 0)  # and on external power
TICK = 5.0  # the timer's interval, in seconds
MARGIN = 0.5  # the least time a change announced just after a tick must show before the next


def end_program(pelmor):
    for pid in program_pids(pelmor.exe):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


class TrayDesktopTest(unittest.TestCase):
    """A virtual desktop with a D-Bus notification area, for each test."""

    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop())
        self.stack.enter_context(Watcher(self.desktop))
        self.host = self.stack.enter_context(TrayHost(self.desktop))


@unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is not installed")
class PowerUnderUmockdevTest(TrayDesktopTest):

    def test_fake_battery_is_logged_shown_and_saved(self):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60], x=150, y=100),
                        wrapper=["umockdev-run", "--device", BATTERY_42, "--"])
        wait_for_steady_minute(span=5)  # one minute, one entry
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        self.stack.callback(end_program, pelmor)  # the wrapper's child, if a check failed

        # The first sample, taken before the window shows, is logged and saved right after.
        history, _ = ini_values(pelmor.read_first_save())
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


class FakeLogin:
    """A private bus standing in for the system bus, with a login manager on it that tells of
    a resume as logind does."""

    def __init__(self, desktop):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True,
                             env=desktop.env)
        self.address, pid = bus.stdout.split()[:2]
        self.pid = int(pid)
        self.bus = connect(self.address)
        call(self.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", GLib.Variant("(su)", ("org.freedesktop.login1", 0)), "(u)")

    def resumed(self):
        self.bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                             "PrepareForSleep", GLib.Variant("(b)", (False,)))
        self.bus.flush_sync(None)

    def close(self):
        self.bus.close_sync(None)
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.pid, signal.SIGTERM)


@unittest.skipUnless(shutil.which("umockdev-run"), "umockdev is not installed")
class PowerChangesUnderUmockdevTest(TrayDesktopTest):
    def setUp(self):
        super().setUp()
        self.bed = PowerSupplyBed(BATTERY_42)
        self.stack.callback(self.bed.close)
        self.login = FakeLogin(self.desktop)
        self.stack.callback(self.login.close)

    def shown(self, pelmor, item):
        """The indicator's colour, the icon's tooltip and the status image the icon shows."""
        pixmap = self.host.icon_pixmaps(item)[(16, 16)]
        picture = next((index for index in range(5)
                        if not pixmap_differences(pixmap, (16, 16), status_image(index))), None)
        return (self.desktop.grab(pelmor.window).pixel(4, 4), self.host.tooltip_title(item),
                picture)

    def test_plug_unplug_and_resume_show_at_once_and_log_nothing(self):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60], x=150, y=100),
                        extra_env={**self.bed.env(),
                                   "DBUS_SYSTEM_BUS_ADDRESS": self.login.address})
        wait_for_steady_minute(span=45)  # the first sample's entry, and no other
        self.stack.enter_context(pelmor)
        item = wait_for(lambda: next(iter(self.host.items()), None), what="the tray item")
        wait_for(lambda: self.shown(pelmor, item) == (RED, "B 42%", 2), timeout=10,
                 what="the battery at 42 %")

        uevents = lambda: (self.bed.uevent(MAINS), self.bed.uevent(BATTERY))  # noqa: E731
        changes = [  # what, mains online, battery status, announcement, the look on 41 %
            ("plugged in", "1", "Charging", uevents, (LIME, "A 41%", 0)),
            ("pulled out", "0", "Discharging", uevents, (RED, "B 42%", 2)),
            ("plugged in while asleep", "1", "Charging", self.login.resumed, (LIME, "A 41%", 0)),
            ("pulled out while asleep", "0", "Discharging", self.login.resumed,
             (RED, "B 42%", 2)),
        ]
        for what, online, status, announce, look in changes:
            with self.subTest(what):
                # Unannounced, a new charge shows at the next tick, which gives the timer's
                # phase.
                charge = look[1][-3:-1]
                self.bed.set_attribute(BATTERY, "capacity", charge)
                wait_for(lambda: self.host.tooltip_title(item).endswith(charge + "%"),
                         timeout=TICK + 1, interval=0.02, what="the tick to show the charge")
                tick = time.monotonic()

                # Plugged in or pulled out, and announced right after that tick: shown before
                # the next one.
                self.bed.set_attribute(MAINS, "online", online)
                self.bed.set_attribute(BATTERY, "status", status)
                announce()
                sent = time.monotonic()
                wait_for(lambda: self.shown(pelmor, item) == look, interval=0.02,
                         timeout=tick + TICK - MARGIN - sent,
                         what=f"the change ({what}) to show before the next tick")
                print(f"{what}: shown {time.monotonic() - sent:.2f} s after the announcement")

        self.assertEqual(pelmor.terminate(), 0)
        history, _ = ini_values(pelmor.read_ini())
        self.assertEqual(history, [50, 60, 42], "the changes added no entry")
        pelmor.stderr.seek(0)
        self.assertEqual(pelmor.stderr.read(), "", "nothing to say about the announcements")

if __name__ == "__main__":
    unittest.main()
