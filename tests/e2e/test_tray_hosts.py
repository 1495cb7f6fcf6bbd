"""The tray icon as notification areas come and go: a D-Bus watcher that starts after the
program, restarts, or answers late; the X11 notification area where no watcher runs, or where
the watcher has no host to show its items; and the tray option switched off while no
notification area runs at all."""

import contextlib
import re
import time
import unittest

from desktop import (TRAYER, Desktop, Pelmor, active_window, history_ini, is_viewable,
                     popup_windows, wait_for)
from sni_watcher import TrayHost, Watcher
from test_tray_dbus import TRAY_PICTURE_SIZES
from test_tray_x11 import tray_icon_window

STATUS_TEXT = re.compile(r"^(A|B)[ \d]{2}\d%$|^\?\?\?\?$")


class TrayHostsTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def desktop_with(self, tray):
        self.desktop = self.stack.enter_context(Desktop(tray=tray))
        self.host = self.stack.enter_context(TrayHost(self.desktop))

    def start(self, ini):
        pelmor = Pelmor(self.desktop, ini=ini)
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        return pelmor

    def watcher(self, silent=0, **options):
        watcher = Watcher(self.desktop, silent, **options)
        self.stack.callback(watcher.__exit__, None, None, None)
        return watcher.start()

    def item_of(self, pelmor, timeout=10):
        def find():
            return next((item for item in self.host.items()
                         if self.host.pid_of(item[0]) == pelmor.proc.pid), None)
        return wait_for(find, timeout=timeout, what="the program's item at the watcher")

    def x11_icon(self, pelmor):
        return tray_icon_window(self.desktop, pelmor)

    def test_item_follows_the_watcher_and_the_x11_icon_steps_aside(self):
        self.desktop_with(tray=True)
        pelmor = self.start(history_ini([50, 60]))
        wait_for(lambda: self.x11_icon(pelmor), what="the X11 icon while no watcher runs")

        # A D-Bus notification area starts: the item registers, with the status text as its
        # tooltip, and the X11 icon goes, so the icon shows once.
        watcher = self.watcher()
        item = self.item_of(pelmor)
        self.assertRegex(self.host.tooltip_title(item), STATUS_TEXT)
        wait_for(lambda: not self.x11_icon(pelmor), what="the X11 icon to go")

        # The notification area ends: the X11 icon comes back. It starts again: so does the
        # item, registered anew.
        watcher.stop()
        wait_for(lambda: self.x11_icon(pelmor), what="the X11 icon to come back")
        self.watcher()
        item = self.item_of(pelmor)
        self.assertEqual(set(self.host.icon_pixmaps(item)), TRAY_PICTURE_SIZES)
        wait_for(lambda: not self.x11_icon(pelmor), what="the X11 icon to go again")

    def test_item_registers_with_a_watcher_that_answers_late(self):
        self.desktop_with(tray=False)
        pelmor = self.start(history_ini([50, 60]))
        self.watcher(silent=3)
        item = self.item_of(pelmor, timeout=15)
        self.assertRegex(self.host.tooltip_title(item), STATUS_TEXT)

    def test_registration_answered_late_still_counts(self):
        # Each registration answered only after two seconds: the program has offered the item
        # again meanwhile, and counts it once the watcher lists it.
        self.desktop_with(tray=False)
        self.watcher(answer_after=2)
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor), timeout=15,
                 what="the graph's double click to hide")
        self.assertEqual(len(self.host.items()), 1)
        self.host.activate(item)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window")

    def test_watcher_without_host_leaves_the_icon_to_the_x11_area(self):
        # GNOME Flashback's panel: a watcher runs, but no host shows its items.
        self.desktop_with(tray=False)
        watcher = self.watcher(host=False)
        pelmor = self.start(history_ini([50, 60]))
        time.sleep(1)  # a registration would have happened by now
        self.assertEqual(self.host.items(), [])
        # Neither notification area shows the icon: the graph's double click does nothing.
        double_click_graph(self.desktop, pelmor)
        time.sleep(0.5)  # a hide would have reached the display by now
        self.assertTrue(is_viewable(self.desktop, pelmor.window))

        # The X11 notification area starts: the icon docks there and counts as shown.
        self.desktop.spawn(TRAYER)
        icon = wait_for(lambda: self.x11_icon(pelmor), what="the X11 icon")
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window")

        # A host registers: the icon moves to it, the X11 one gone by the time it is listed.
        # The host goes: the icon moves back.
        for _ in range(2):
            watcher.set_host(self.host.bus, True)
            self.item_of(pelmor)
            self.assertIsNone(self.x11_icon(pelmor))
            watcher.set_host(self.host.bus, False)
            wait_for(lambda: self.x11_icon(pelmor), what="the X11 icon to come back")
            self.assertEqual(self.host.items(), [])

    def test_icon_switched_off_while_no_notification_area_runs_stays_off(self):
        self.desktop_with(tray=False)
        pelmor = self.start(history_ini([50, 60], usetray=1))
        toggle_tray_option(self.desktop, pelmor)

        # Both kinds of notification area start: neither shows the icon.
        self.desktop.spawn(TRAYER)
        wait_for(lambda: self.desktop.run(["xdotool", "search", "--class", "trayer"],
                                          check=False).stdout.strip(), what="trayer")
        self.watcher()
        time.sleep(2)  # a registration or an embedding would have happened by now
        self.assertEqual(self.host.items(), [])
        self.assertIsNone(self.x11_icon(pelmor))

        # Switched on again, it shows, once.
        toggle_tray_option(self.desktop, pelmor)
        self.item_of(pelmor)
        self.assertIsNone(self.x11_icon(pelmor))


class DroppedItemTest(unittest.TestCase):
    """A watcher that loses the item a moment after taking it, silently or announcing it, and
    lists nothing more for a while: the program notices, offers the item again, and until the
    item is listed the graph's double click leaves the window shown, for nothing would bring it
    back. Listed again, the icon hides and shows the window as usual."""

    def test_item_dropped_by_the_watcher_is_listed_again(self):
        for drop in ("silent", "signal"):
            with self.subTest(drop=drop), contextlib.ExitStack() as stack:
                desktop = stack.enter_context(Desktop())
                host = stack.enter_context(TrayHost(desktop))
                watcher = stack.enter_context(Watcher(desktop, drop=drop))
                pelmor = stack.enter_context(Pelmor(desktop, ini=history_ini([50, 60])))
                stack.callback(pelmor.stderr.close)

                # Dropped, and offered again: the program has seen that it is not listed.
                wait_for(lambda: watcher.record(host.bus) >= (2, 1),
                         what="the item to be dropped and offered again")
                self.assertEqual(host.items(), [])
                double_click_graph(desktop, pelmor)
                time.sleep(0.5)  # a hide would have reached the display by now
                self.assertTrue(is_viewable(desktop, pelmor.window))

                watcher.accept()
                item = wait_for(lambda: host.items(), timeout=20,
                                what="the item to be listed again")[0]
                self.assertEqual(host.pid_of(item[0]), pelmor.proc.pid)

                # Listed, the icon counts as shown once the program has read the list too.
                wait_for(lambda: hidden_by_graph_double_click(desktop, pelmor),
                         what="the graph's double click to hide")
                # One activation, as GNOME's host sends for a double click, brings it back.
                host.activate(item)
                wait_for(lambda: is_viewable(desktop, pelmor.window), what="the window")


def double_click_graph(desktop, pelmor):
    desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
    desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)


def hidden_by_graph_double_click(desktop, pelmor):
    """Double-clicks the graph; whether the window hid."""
    double_click_graph(desktop, pelmor)
    return wait_for_or_none(lambda: not is_viewable(desktop, pelmor.window))


def wait_for_or_none(predicate, timeout=1.0):
    try:
        return wait_for(predicate, timeout=timeout)
    except AssertionError:
        return None


def about_dialog(desktop):
    found = desktop.run(["xdotool", "search", "--onlyvisible", "--name", "^Pelmorについて$"],
                        check=False).stdout.split()
    return found[0] if found else None


def toggle_tray_option(desktop, pelmor):
    """Opens the dialog from the window's menu and toggles the tray option."""
    # A menu opened while the window manager moves the focus closes at once: make the window
    # active first.
    desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
    desktop.xdotool("click", 1)
    wait_for(lambda: active_window(desktop) == pelmor.window, what="the window to be active")
    desktop.xdotool("click", 3)
    wait_for(lambda: popup_windows(desktop, pelmor.proc.pid, besides=[pelmor.window]),
             what="the menu")
    desktop.xdotool("key", "a")
    dialog = wait_for(lambda: about_dialog(desktop), what="the about dialog")
    wait_for(lambda: active_window(desktop) == dialog, what="the dialog's focus")
    # The focus starts on OK; the tray box is two Tabs on, and Enter confirms.
    desktop.xdotool("key", "Tab", "Tab", "space", "Return")
    wait_for(lambda: not about_dialog(desktop), what="the dialog to close")


if __name__ == "__main__":
    unittest.main()
