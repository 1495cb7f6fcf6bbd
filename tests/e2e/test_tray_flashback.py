"""The tray icon on GNOME Flashback as Debian sets it up: metacity, gnome-flashback and
gnome-panel with its default layout, started once for the module. gnome-flashback runs a
StatusNotifierWatcher, but the default panel shows only X11 icons, so the watcher says that no
host is registered: the icon docks in the panel's X11 notification area, counts as shown (the
graph's double click hides the window, the icon's brings it back), and its clicks and menu act.
Where a D-Bus host registers (gnome-panel's status-notifier applet), the icon moves there and
back as the host comes and goes, and its activation brings the window to the front under
metacity, which refuses requests older than the user's last action.
"""

import contextlib
import itertools
import os
import unittest

from gi.repository import GLib

from desktop import active_window, is_viewable, program_pids, stacking_order, wait_for
from panel_desktop import (SUN, check_icon_menu_and_close, find_status_icon, host_registered,
                           start_desktop, start_program, status_icon_shown)
from sni_watcher import WATCHER_NAME, WATCHER_PATH, call, connect, name_has_owner
from test_tray_hosts import hidden_by_graph_double_click


COVERS = itertools.count(1)  # names each covering window

# A spot on the default top panel between its menus and its clock.
EMPTY_TOP_PANEL = (640, 11)


def setUpModule():
    global desktop, host
    desktop, host = start_desktop(
        ["metacity", "gnome-flashback", "gnome-panel", "umockdev-run"],
        [["metacity"], ["gnome-flashback"], ["gnome-panel"]],
        {"XDG_CURRENT_DESKTOP": "GNOME-Flashback:GNOME",
         "XDG_SESSION_DESKTOP": "gnome-flashback-metacity"},
        lambda bus: name_has_owner(bus, WATCHER_NAME))


def tearDownModule():
    host.close()
    desktop.stop()


def program_items(pelmor):
    """The program's items at the watcher; an item whose connection just left is none."""
    pids = program_pids(pelmor.exe)

    def owned_by_program(item):
        try:
            return host.pid_of(item[0]) in pids
        except GLib.Error:
            return False
    return list(filter(owned_by_program, host.items()))


def click(position, repeat=1, button=1):
    desktop.xdotool("mousemove", *position)
    desktop.xdotool("click", "--repeat", repeat, "--delay", 100, button)


def cover_window(test, x, y):
    """Another program's window at (x, y), active and on top, until the test ends; the
    desktop, started once for all tests, keeps no window from an earlier one."""
    title = f"cover-{next(COVERS)}"
    proc = desktop.spawn(["xmessage", "-title", title, "-geometry", f"300x100+{x}+{y}",
                          "cover"])
    test.addCleanup(proc.kill)
    window = wait_for(lambda: desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                           f"^{title}$"], check=False).stdout.split(),
                      what="the covering window")[0]
    desktop.run(["xdotool", "windowactivate", window], check=False, timeout=10)
    wait_for(lambda: active_window(desktop) == window, what="the covering window to be active")
    return window


def assert_brought_to_front(test, pelmor, cover, activate):
    """`activate` brings the window from under `cover` to the front, and makes it active."""
    order = stacking_order(desktop)
    test.assertLess(order.index(pelmor.window), order.index(cover))
    activate()
    wait_for(lambda: active_window(desktop) == pelmor.window, what="the window to be active")
    order = stacking_order(desktop)
    test.assertGreater(order.index(pelmor.window), order.index(cover))


def click_applet_and_activate(item):
    """A click on the panel, as on the host's applet, and the activation that the applet then
    sends over D-Bus: the click is the user's last action, which metacity compares the
    activation's time with, and no X11 event has told the program the time since."""
    click(EMPTY_TOP_PANEL)
    host.activate(item)


class FlashbackTest(unittest.TestCase):
    def test_icon_docks_in_the_panel_and_its_clicks_work(self):
        pelmor = start_program(self, desktop, ontop=0)
        icon = find_status_icon(desktop, SUN)
        self.assertFalse(host_registered(host.bus))
        self.assertEqual(program_items(pelmor), [])

        # Counted as shown: the graph's double click hides, the icon's shows.
        wait_for(lambda: hidden_by_graph_double_click(desktop, pelmor),
                 what="the graph's double click to hide")
        click(icon, repeat=2)
        wait_for(lambda: is_viewable(desktop, pelmor.window), what="the window")

        cover = cover_window(self, 150, 100)
        assert_brought_to_front(self, pelmor, cover, lambda: click(icon))

    # On Debian 13 (GNOME Flashback 3.56, Qt 6.8) the menu that a right click on the X11 icon
    # opens shows, but takes no pointer input there: a known fault, not yet mended.
    def test_menu_items_act(self):
        check_icon_menu_and_close(self, desktop)

    def test_icon_follows_a_host_and_its_activation_works_under_metacity(self):
        pelmor = start_program(self, desktop, ontop=0)
        find_status_icon(desktop, SUN)
        for _ in range(2):
            with contextlib.closing(RegisteredHost()):
                item = wait_for(lambda: program_items(pelmor),
                                what="the item at the watcher once a host is there")[0]
                wait_for(lambda: not status_icon_shown(desktop, SUN),
                         what="the X11 icon to step aside")
                cover = cover_window(self, 150, 100)
                assert_brought_to_front(self, pelmor, cover,
                                        lambda: click_applet_and_activate(item))
            # The host left the bus: back to the panel's X11 notification area.
            wait_for(lambda: not program_items(pelmor), what="the item to go with the host")
            find_status_icon(desktop, SUN)


class RegisteredHost:
    """A D-Bus host, as gnome-panel's status-notifier applet registers itself; it goes when
    closed."""

    def __init__(self):
        self.bus = connect(desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        name = f"org.kde.StatusNotifierHost-{os.getpid()}-1"
        call(self.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "RequestName", GLib.Variant("(su)", (name, 0)), "(u)")
        call(self.bus, WATCHER_NAME, WATCHER_PATH, WATCHER_NAME, "RegisterStatusNotifierHost",
             GLib.Variant("(s)", (name,)))
        wait_for(lambda: host_registered(host.bus), what="the host at the watcher")

    def close(self):
        self.bus.close_sync(None)
        wait_for(lambda: not host_registered(host.bus), what="the host to leave the watcher")


if __name__ == "__main__":
    unittest.main()
