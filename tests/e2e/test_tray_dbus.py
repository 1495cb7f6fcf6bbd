"""The tray icon on a D-Bus notification area (StatusNotifierItem), driven as a host would.

Each test runs its own desktop with our watcher and no X11 tray, so Qt puts the icon on
D-Bus. Where the status matters, the program runs under umockdev: an empty testbed is a
machine without a battery, the battery file one discharging at 42 %.
"""

import contextlib
import os
import re
import shutil
import signal
import time
import unittest

from desktop import (TEST_DATA, Desktop, FileWrites, Pelmor, active_window, cover_with_window,
                     history_ini, ini_values, is_viewable, popup_windows, program_pids,
                     stacking_order, wait_for, wait_for_steady_minute)
from gi.repository import Gio, GLib
from sni_watcher import MENU_INTERFACE, TrayHost, Watcher

SOURCE_DIR = os.environ.get("PELMOR_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
UMOCKDEV = shutil.which("umockdev-run")
NO_BATTERY = ["umockdev-run", "--"]
BATTERY_42 = ["umockdev-run", "--device",
              os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev"), "--"]

# The sizes the item offers its picture at: the usual slots, and nothing larger, which a host
# that takes the largest would shrink and blur.
TRAY_PICTURE_SIZES = {(side, side) for side in (16, 22, 24)}

# The status images by PowerState, as the program draws them.
STATUS_IMAGE_FILES = ["sun.xpm", "green_ball.xpm", "yellow_ball.xpm", "warning_sign.xpm",
                      "no_entry_sign.xpm"]


def read_xpm(path):
    """(width, height, pixels) of an XPM with one character per pixel; pixels are (a, r, g, b)
    rows top to bottom, transparent ones (0, 0, 0, 0)."""
    with open(path, encoding="utf-8") as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, colours, per_pixel = map(int, strings[0].split()[:4])
    assert per_pixel == 1, path
    palette = {}
    for line in strings[1:1 + colours]:
        value = line[1:].split()[-1]
        palette[line[0]] = ((0, 0, 0, 0) if value.lower() == "none" else
                            (255, int(value[1:3], 16), int(value[3:5], 16), int(value[5:7], 16)))
    rows = strings[1 + colours:1 + colours + height]
    return width, height, [palette[c] for row in rows for c in row]


def status_image(index):
    return read_xpm(os.path.join(SOURCE_DIR, "res", STATUS_IMAGE_FILES[index]))


def expected_pixel(image, size, x, y):
    """The pixel (a, r, g, b) at (x, y) of `image` shown sharp at `size`: enlarged by the
    largest whole factor that fits and centred, with a transparent margin."""
    image_width, image_height, pixels = image
    factor = min(size[0] // image_width, size[1] // image_height)
    left = (size[0] - image_width * factor) // 2
    top = (size[1] - image_height * factor) // 2
    col, row = (x - left) // factor, (y - top) // factor
    if x < left or y < top or col >= image_width or row >= image_height:
        return (0, 0, 0, 0)
    return pixels[row * image_width + col]


def pixmap_differences(pixmap, size, image):
    """Where an item's ARGB pixmap of `size` differs from `image` shown sharp at that size;
    transparent pixels match whatever their colour bytes hold."""
    width, height = size
    wrong = []
    for y in range(height):
        for x in range(width):
            want = expected_pixel(image, size, x, y)
            got = tuple(pixmap[(y * width + x) * 4:(y * width + x) * 4 + 4])
            if (got[0] != 0 or want[0] != 0) and got != want:
                wrong.append((x, y, got, want))
    return wrong


def window_position(desktop, window):
    out = desktop.run(["xwininfo", "-id", str(window)]).stdout
    return (int(re.search(r"Absolute upper-left X:\s+(-?\d+)", out).group(1)),
            int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", out).group(1)))


class DBusTrayTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop())
        self.stack.enter_context(Watcher(self.desktop))  # before the program: Qt asks once
        self.host = self.stack.enter_context(TrayHost(self.desktop))

    def start(self, ini, wrapper=None):
        pelmor = Pelmor(self.desktop, ini=ini, wrapper=wrapper)
        self.stack.enter_context(pelmor)
        # Under a wrapper the program is a child of it: end the program itself.
        self.stack.callback(self.end_program, pelmor)
        return pelmor

    def end_program(self, pelmor):
        for pid in program_pids(pelmor.exe):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        if not pelmor.stderr.closed:
            pelmor.stderr.close()

    def item_of(self, pelmor):
        """The item that the running program registered with the watcher."""
        def find():
            pids = program_pids(pelmor.exe)
            return next((item for item in self.host.items()
                         if self.host.pid_of(item[0]) in pids), None)
        return wait_for(find, what="the program's item at the watcher")

    def assert_shows_image(self, item, index):
        pixmaps = self.host.icon_pixmaps(item)
        # Each the art at a whole factor, centred.
        self.assertEqual(TRAY_PICTURE_SIZES, set(pixmaps))
        image = status_image(index)
        for size, pixmap in pixmaps.items():
            self.assertEqual(pixmap_differences(pixmap, size, image), [],
                             f"{size} pixmap is not status image {index}")

    @unittest.skipUnless(UMOCKDEV, "umockdev-run is not installed")
    def test_item_shows_status_text_and_image(self):
        for wrapper, text, state in [(NO_BATTERY, "A100%", 0), (BATTERY_42, "B 42%", 2)]:
            with self.subTest(text=text):
                pelmor = self.start(history_ini([50, 60]), wrapper=wrapper)
                item = self.item_of(pelmor)
                self.assertEqual(self.host.tooltip_title(item), text)
                self.assert_shows_image(item, state)
                self.assertEqual(self.host.property(item, "Status"), "Active")
                self.end_program(pelmor)
                wait_for(lambda: not self.host.items(), what="the item to go with the program")

    def test_single_activation_brings_window_to_front(self):
        pelmor = self.start(history_ini([50, 60], ontop=0, x=200, y=150))
        item = self.item_of(pelmor)
        cover = cover_with_window(self.desktop, 150, 120)
        order = stacking_order(self.desktop)
        self.assertLess(order.index(pelmor.window), order.index(cover))

        self.host.activate(item, 1200, 790)
        wait_for(lambda: active_window(self.desktop) == pelmor.window,
                 what="the window to become active")
        order = stacking_order(self.desktop)
        self.assertGreater(order.index(pelmor.window), order.index(cover))
        self.assertTrue(is_viewable(self.desktop, pelmor.window))

    def test_activation_token_names_the_window_it_brings_back_without_a_warning(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        self.host.double_activate(item)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")

        # On X11 the token is the startup id of the window it brings forward.
        self.host.activate(item, token="pelmor-test_TIME1000")
        wait_for(lambda: active_window(self.desktop) == pelmor.window,
                 what="the window back and active")
        self.assertIn('"pelmor-test_TIME1000"', self.desktop.xprop(pelmor.window,
                                                                    "_NET_STARTUP_ID"))
        # A token serves one activation: a later one without a token names none anew.
        self.desktop.run(["xprop", "-id", str(pelmor.window), "-remove", "_NET_STARTUP_ID"])
        self.host.activate(item)
        self.host.property(item, "Status")  # answered after the activation
        self.assertNotIn("pelmor-test", self.desktop.xprop(pelmor.window, "_NET_STARTUP_ID"))
        pelmor.stderr.seek(0)
        self.assertEqual(pelmor.stderr.read(), "")

    def test_two_quick_activations_toggle_the_window(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)

        self.host.double_activate(item)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")

        self.host.double_activate(item)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window to show")
        # Shown again, it stays out of the taskbar, and the click that ends the double click
        # brings it to the front.
        wait_for(lambda: "_NET_WM_STATE_SKIP_TASKBAR" in pelmor.net_wm_state(),
                 what="skip-taskbar after the show")
        wait_for(lambda: active_window(self.desktop) == pelmor.window,
                 what="the shown window to be active")

    def test_slow_activations_leave_the_window_shown(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        self.host.activate(item)
        time.sleep(0.6)  # longer than the desktop's double-click interval (400 ms)
        self.host.activate(item)
        time.sleep(0.5)  # a hide would have reached the display by now
        self.assertTrue(is_viewable(self.desktop, pelmor.window))

    def test_menu_lists_the_commands_and_close_saves_once(self):
        # From start to end within one minute: the minute sample saves as well.
        wait_for_steady_minute(span=10)
        pelmor = self.start(history_ini([50, 60], x=210, y=120))
        item = self.item_of(pelmor)
        self.assertEqual(self.host.menu_path(item), "/MenuBar")
        entries = self.host.menu_items(item)
        self.assertEqual([props.get("label", props.get("type")) for _, props in entries],
                         ["Pelmorについて(_A)...", "separator", "閉じる(_X)"])

        started, _ = ini_values(pelmor.read_first_save())
        self.assertEqual(started[:2], [50, 60])
        with FileWrites(pelmor.ini) as writes:
            writes.take()
            close_id = entries[2][0]
            with contextlib.suppress(Exception):  # the program may end before it replies
                self.host.menu_click(item, close_id)
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertEqual(writes.take(), 1)
        history, setup = ini_values(pelmor.read_ini())
        self.assertEqual(history, started)
        self.assertEqual((setup["ontop"], setup["usetray"], setup["x"], setup["y"]),
                         ("1", "1", "210", "120"))
        wait_for(lambda: not self.host.items(), what="the item to leave the watcher")

    def test_libdbusmenu_host_opens_the_dialog_and_closes_the_program(self):
        # The calls of a host built on libdbusmenu (xfce4-panel, gtk-sni-tray, waybar): the
        # group of items about to show, then each click as an EventGroup.
        wait_for_steady_minute(span=15)
        pelmor = self.start(history_ini([50, 60], x=210, y=120))
        item = self.item_of(pelmor)
        about_id, _separator_id, close_id = [i for i, _ in self.host.menu_items(item)]
        self.assertEqual(self.host.menu_about_to_show_group(item, [0, about_id, close_id]),
                         ([], []))
        self.assertEqual(self.host.menu_event_group(
            item, [(0, "opened"), (about_id, "hovered"), (about_id, "clicked")]), [])
        dialog = wait_for(self.about_dialog, what="the about dialog")
        wait_for(lambda: active_window(self.desktop) == dialog, what="the dialog's focus")
        self.desktop.xdotool("key", "Escape")
        wait_for(lambda: not self.about_dialog(), what="the dialog to close")

        with FileWrites(pelmor.ini) as writes:
            writes.take()
            self.assertEqual(self.host.menu_about_to_show_group(item, [0]), ([], []))
            with contextlib.suppress(Exception):  # the program may end before it replies
                self.host.menu_event_group(item, [(close_id, "clicked")])
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertEqual(writes.take(), 1)
        _history, setup = ini_values(pelmor.read_ini())
        self.assertEqual((setup["x"], setup["y"]), ("210", "120"))

    def test_menu_answers_unknown_ids_as_the_protocol_says(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        about_id = self.host.menu_items(item)[0][0]
        unknown = 99
        # Group calls name the ids they did not find; hovering is no command.
        self.assertEqual(self.host.menu_about_to_show_group(item, [unknown, about_id, -1]),
                         ([], [unknown, -1]))
        self.assertEqual(self.host.menu_event_group(
            item, [(unknown, "clicked"), (about_id, "hovered")]), [unknown])
        # Calls that name no item at all fail with an error.
        refused = [
            ("Event", GLib.Variant("(isvu)", (unknown, "clicked", GLib.Variant("i", 0), 0)), "()"),
            ("EventGroup", GLib.Variant("(a(isvu))", ([(unknown, "clicked", GLib.Variant("i", 0),
                                                        0)],)), "(ai)"),
            ("AboutToShow", GLib.Variant("(i)", (unknown,)), "(b)"),
            ("GetLayout", GLib.Variant("(iias)", (unknown, -1, [])), "(u(ia{sv}av))"),
            ("GetProperty", GLib.Variant("(is)", (unknown, "label")), "(v)"),
        ]
        for method, args, reply in refused:
            with self.subTest(method=method), self.assertRaises(GLib.Error):
                self.host.menu_call(item, method, args, reply)
        # Nothing was opened, and the program and its menu go on as before.
        self.assertIsNone(self.about_dialog())
        self.assertIsNone(pelmor.proc.poll())
        self.assertEqual(self.host.menu_call(item, "AboutToShow", GLib.Variant("(i)", (0,)),
                                             "(b)"), (False,))
        self.assertEqual(self.host.menu_call(item, "GetGroupProperties",
                                             GLib.Variant("(aias)", ([about_id, unknown],
                                                                     ["label"])),
                                             "(a(ia{sv}))"),
                         ([(about_id, {"label": "Pelmorについて(_A)..."})],))

    def test_menu_interface_has_the_protocols_members_and_types(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        (xml,) = self.host.menu_call(item, "Introspect", None, "(s)",
                                     interface="org.freedesktop.DBus.Introspectable")
        menu = Gio.DBusNodeInfo.new_for_xml(xml).lookup_interface(MENU_INTERFACE)
        signature = lambda args: [a.signature for a in args]
        methods = {m.name: (signature(m.in_args), signature(m.out_args)) for m in menu.methods}
        self.assertEqual(methods, {
            "GetLayout": (["i", "i", "as"], ["u", "(ia{sv}av)"]),
            "GetGroupProperties": (["ai", "as"], ["a(ia{sv})"]),
            "GetProperty": (["i", "s"], ["v"]),
            "Event": (["i", "s", "v", "u"], []),
            "EventGroup": (["a(isvu)"], ["ai"]),
            "AboutToShow": (["i"], ["b"]),
            "AboutToShowGroup": (["ai"], ["ai", "ai"]),
        })
        self.assertEqual({s.name: signature(s.args) for s in menu.signals}, {
            "LayoutUpdated": ["u", "i"],
            "ItemsPropertiesUpdated": ["a(ia{sv})", "a(ias)"],
            "ItemActivationRequested": ["i", "u"],
        })
        self.assertEqual({p.name: p.signature for p in menu.properties}, {
            "Version": "u", "TextDirection": "s", "Status": "s", "IconThemePath": "as"})
        self.assertEqual(self.host.menu_call(
            item, "GetAll", GLib.Variant("(s)", (MENU_INTERFACE,)), "(a{sv})",
            interface="org.freedesktop.DBus.Properties"),
            ({"Version": 3, "TextDirection": "ltr", "Status": "normal", "IconThemePath": []},))

    def test_context_menu_request_opens_the_menu(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        self.desktop.xdotool("mousemove", 600, 400)
        self.host.context_menu(item, 600, 400)
        menu = wait_for(lambda: popup_windows(self.desktop, pelmor.proc.pid),
                        what="the popup menu")[0]
        self.assertEqual(window_position(self.desktop, menu), (600, 400))
        # The menu is the program's own: its exit command closes the program.
        self.desktop.xdotool("key", "x")
        self.assertEqual(pelmor.proc.wait(10), 0)

    def test_tray_option_switched_in_the_dialog_removes_and_restores_the_item(self):
        pelmor = self.start(history_ini([50, 60]))
        item = self.item_of(pelmor)
        tooltip = self.host.tooltip_title(item)

        def toggle_tray_option():
            # A menu opened while the window manager moves the focus closes at once: make
            # the window active first.
            self.desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
            self.desktop.xdotool("click", 1)
            wait_for(lambda: active_window(self.desktop) == pelmor.window,
                     what="the window to be active")
            self.desktop.xdotool("click", 3)
            wait_for(lambda: popup_windows(self.desktop, pelmor.proc.pid), what="the menu")
            self.desktop.xdotool("key", "a")
            dialog = wait_for(self.about_dialog, what="the about dialog")
            wait_for(lambda: active_window(self.desktop) == dialog, what="the dialog's focus")
            # The focus starts on OK; the tray box is two Tabs on, and Enter confirms.
            self.desktop.xdotool("key", "Tab", "Tab", "space", "Return")
            wait_for(lambda: not self.about_dialog(), what="the dialog to close")

        toggle_tray_option()
        wait_for(lambda: not self.host.items(), what="the item to go")
        self.assertTrue(is_viewable(self.desktop, pelmor.window))
        toggle_tray_option()
        item = self.item_of(pelmor)
        self.assertEqual(self.host.tooltip_title(item), tooltip)

    def about_dialog(self):
        found = self.desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "^Pelmorについて$"], check=False).stdout.split()
        return found[0] if found else None

    def test_no_item_without_the_tray_option(self):
        pelmor = self.start(history_ini([50, 60], usetray=0))
        # The program registers its icon before its window first shows; give a slow bus a
        # moment more, then make sure nothing came.
        time.sleep(1)
        self.assertEqual(self.host.items(), [])
        self.assertTrue(is_viewable(self.desktop, pelmor.window))


if __name__ == "__main__":
    unittest.main()
