"""The program on real Wayland compositors: the layer-shell window on sway and KWin (placed at
the stored position, above the windows or below them, out of the taskbar, dragged, with its
menu and dialog, the position saved), a plain window on Weston that keeps the stored position,
and X11 through XWayland where the compositor offers no layer shell."""

import json
import os
import re
import struct
import subprocess
import time
import unittest

from desktop import Pelmor, history_ini, ini_values, wait_for
from panel_desktop import SUN, end_program, find_art
from sni_watcher import TrayHost, Watcher
from test_tray_dbus import NO_BATTERY, status_image
from wayland_desktop import BAR_COLOR, BAR_HEIGHT, Compositor

BACKGROUND = (0x20, 0x40, 0x60)  # sway's background in these tests
SIZE = (104, 32)


class WaylandPelmor(Pelmor):
    """A copy of the program that has no X11 window to wait for."""

    def __enter__(self):
        return self.start(wait_window=False)


def start(compositor, x=300, y=200, ontop=1, extra_env=None):
    """A copy of the program with a short history at (x, y), to be started with `with`."""
    return WaylandPelmor(compositor, ini=history_ini([80, 81], ontop=ontop, x=x, y=y),
                         extra_env=extra_env)


def stderr_of(pelmor):
    pelmor.stderr.seek(0)
    return pelmor.stderr.read()


def saved_position(pelmor):
    setup = ini_values(pelmor.read_ini())[1]
    return int(setup["x"]), int(setup["y"])


def drawn_area(image, background=BACKGROUND):
    """(x, y, width, height) of what is drawn over the background, or None."""
    plain = bytes(background) * image.width
    rows = [r for r in range(image.height)
            if image.rgb[r * image.width * 3:(r + 1) * image.width * 3] != plain]
    if not rows:
        return None
    columns = [c for c in range(image.width)
               if any(image.pixel(c, r) != background for r in rows)]
    return columns[0], rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1


def tree_pids(sway):
    tree = json.loads(sway.swaymsg("-t", "get_tree", "-r"))
    pids, nodes = [], [tree]
    while nodes:
        node = nodes.pop()
        if node.get("pid"):
            pids.append(node["pid"])
        nodes += node.get("nodes", []) + node.get("floating_nodes", [])
    return pids


def open_normal_window(test, sway):
    """A toplevel window of another program, which sway tiles over the whole output."""
    other = subprocess.Popen(["weston-flower"], env=sway.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    test.addCleanup(other.wait)
    test.addCleanup(other.terminate)
    wait_for(lambda: other.pid in tree_pids(sway), what="the other window")
    return other


class SwayLayerShellTest(unittest.TestCase):
    def setUp(self):
        self.sway = self.enterContext(Compositor("sway"))

    def wait_drawn(self, expected):
        return wait_for(lambda: drawn_area(self.sway.grab()) == expected,
                        what=f"the window drawn at {expected}")

    def tree_pids(self):
        return tree_pids(self.sway)

    def open_normal_window(self):
        return open_normal_window(self, self.sway)

    def test_placed_above_the_windows_out_of_the_taskbar_and_below_with_on_top_off(self):
        with start(self.sway) as pelmor:
            self.wait_drawn((300, 200) + SIZE)
            alone = self.sway.grab().crop(300, 200, *SIZE)
            self.open_normal_window()
            covered = self.sway.grab()
            self.assertEqual(covered.crop(300, 200, *SIZE), alone, "above the other window")
            self.assertNotIn(pelmor.proc.pid, self.tree_pids(), "no toplevel, so no taskbar entry")
            self.assertEqual(stderr_of(pelmor), "")
        with start(self.sway, ontop=0) as pelmor:
            wait_for(lambda: self.sway.grab().crop(300, 200, *SIZE) == covered.crop(300, 200, *SIZE),
                     what="the other window over it")
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (300, 200))

    def test_dragged_by_the_strip_slowly_and_fast_and_the_position_saved(self):
        with start(self.sway) as pelmor, self.sway.pointer() as pointer:
            self.wait_drawn((300, 200) + SIZE)
            pointer.drag((303, 210), (503, 410))
            self.wait_drawn((500, 400) + SIZE)
            # In one motion far above the output: it follows the pointer, which stops at the top.
            pointer.drag((506, 401), (1200, -5000), how="jump")
            self.wait_drawn((1194, 0, 86, 31))  # the rest off the output, as the pointer was
            # The graph does not drag.
            pointer.drag((1250, 10), (700, 300))
            self.wait_drawn((1194, 0, 86, 31))
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (1194, -1))

    def stays_drawn(self, expected):
        """The window drawn at `expected`, and still there a while later."""
        self.wait_drawn(expected)
        time.sleep(0.5)
        self.assertEqual(drawn_area(self.sway.grab()), expected)

    def test_drag_ends_where_the_left_button_is_let_go_whatever_the_right_one_did(self):
        with start(self.sway) as pelmor, self.sway.pointer() as pointer:
            self.wait_drawn((300, 200) + SIZE)
            pointer.send("at 303 210", "press left", "move 403 260", "press right",
                         "release right", "move 503 310", "release left")
            # No menu opened in between; the pointer moves on without it.
            self.wait_drawn((500, 300) + SIZE)
            pointer.send("move 800 600", "move 520 320")
            self.stays_drawn((500, 300) + SIZE)
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (500, 300))

    def test_drag_whose_pointer_leaves_the_window_ends_with_the_release(self):
        with start(self.sway) as pelmor, self.sway.pointer() as pointer:
            self.wait_drawn((300, 200) + SIZE)
            # One motion takes the pointer far from the window, which follows it there.
            pointer.send("at 303 210", "press left", "jump 903 610", "move 953 630",
                         "release left")
            ended = wait_for(lambda: (lambda a: a if a and a[2:] == SIZE else None)(
                drawn_area(self.sway.grab())), what="the window after the drag")
            self.assertIn(ended[:2], [(900, 600), (950, 620)])
            # Let go: the pointer passes over the window and on, and it stays.
            pointer.send(f"at {ended[0] + 50} {ended[1] + 10}", "move 200 100")
            self.stays_drawn(ended)
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), ended[:2])

    def menu_area(self):
        """The menu's part of the screen: taller than the window, or None."""
        area = drawn_area(self.sway.grab())
        return area if area and area[3] > 32 else None

    def test_click_on_the_window_closes_the_menu_every_time_it_opens(self):
        with start(self.sway) as pelmor, self.sway.pointer() as pointer:
            self.wait_drawn((300, 200) + SIZE)
            for turn in range(20):
                pointer.click(360, 215, "right")
                wait_for(self.menu_area, what=f"the menu, time {turn + 1}")
                pointer.click(302, 228)  # the strip, below the menu's corner
                self.wait_drawn((300, 200) + SIZE)
            # Opened and closed as fast as the pointer goes: the last one opens.
            pointer.send("at 360 215", *(["press right", "release right", "at 302 228",
                                          "press left", "release left", "at 360 215"] * 10),
                         "press right", "release right")
            wait_for(self.menu_area, what="the menu after the quick turns")
            pointer.click(302, 228)
            self.wait_drawn((300, 200) + SIZE)
            # No grab left behind: the window drags as usual.
            pointer.drag((303, 210), (403, 310))
            self.stays_drawn((400, 300) + SIZE)
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (400, 300))

    def test_menu_opens_the_dialog_and_closes_the_program(self):
        with start(self.sway) as pelmor, self.sway.pointer() as pointer:
            self.wait_drawn((300, 200) + SIZE)
            pointer.click(360, 215, "right")
            x, y, w, h = wait_for(lambda: (lambda a: a if a and a[3] > 32 else None)(
                drawn_area(self.sway.grab())), what="the menu")
            self.assertEqual((x, y), (300, 200))
            self.assertGreater(w, 104)
            # The first item, "Pelmorについて(&A)...", opens the dialog as a window of its own.
            pointer.click(380, 215 + 12)
            wait_for(lambda: pelmor.proc.pid in self.tree_pids(), what="the dialog")
            self.sway.swaymsg(f"[pid={pelmor.proc.pid}] kill")
            wait_for(lambda: pelmor.proc.pid not in self.tree_pids(), what="the dialog closed")
            self.wait_drawn((300, 200) + SIZE)
            # The last item, "閉じる(&X)", closes the program, which saves.
            pointer.click(360, 215, "right")
            bottom = wait_for(lambda: (lambda a: a[1] + a[3] if a and a[3] > 32 else None)(
                drawn_area(self.sway.grab())), what="the menu")
            pointer.click(380, bottom - 12)
            self.assertEqual(pelmor.proc.wait(10), 0)
            history, setup = ini_values(pelmor.read_ini())
            self.assertEqual((setup["x"], setup["y"]), ("300", "200"))
            self.assertEqual(history[:2], [80, 81])


def qt_takes_activation_tokens():
    """Whether Qt's Wayland platform sends a token given to it with a window's activation, as
    Qt 6.5 and later do (from XDG_ACTIVATION_TOKEN)."""
    version = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "qt6-wayland"],
                             capture_output=True, text=True).stdout
    return tuple(int(n) for n in re.findall(r"\d+", version)[:2]) >= (6, 5)


class SwayActivationTokenTest(unittest.TestCase):
    """The token a notification area hands the icon before a click (on the session bus, a
    watcher and a host of the test's own), passed on to the compositor with the activation of
    the window the click brings forward: the layer surface, or the dialog while it is open."""

    def activations(self, pelmor, token):
        """The program's requests to activate a surface with `token`."""
        # libwayland 1.23 names objects name#id, earlier ones name@id.
        return re.findall(rf'xdg_activation_v1[@#]\d+\.activate\("{token}", wl_surface[@#]\d+\)',
                          stderr_of(pelmor))

    def test_token_goes_with_the_activation_of_the_window_without_a_warning(self):
        sway = self.enterContext(Compositor("sway"))
        self.enterContext(Watcher(sway))
        host = self.enterContext(TrayHost(sway))
        pelmor = self.enterContext(start(sway, extra_env={"WAYLAND_DEBUG": "client"}))
        wait_for(lambda: drawn_area(sway.grab()) == (300, 200) + SIZE, what="the window")
        item = wait_for(lambda: next(iter(host.items()), None), what="the item at the watcher")
        host.activate(item, token="pelmor-test-1")
        wait_for(lambda: self.activations(pelmor, "pelmor-test-1"), what="the activation")
        time.sleep(0.6)  # past the double-click interval: another click, not a double click
        host.activate(item)  # a token serves one activation
        host.property(item, "Status")
        self.assertEqual(len(self.activations(pelmor, "pelmor-test-1")), 1)
        if qt_takes_activation_tokens():
            # The dialog open, the token goes with the dialog's activation, on Qt's connection.
            with sway.pointer() as pointer:
                pointer.click(360, 215, "right")
                wait_for(lambda: (lambda a: a and a[3] > 32)(drawn_area(sway.grab())),
                         what="the menu")
                pointer.click(380, 215 + 12)
            wait_for(lambda: pelmor.proc.pid in tree_pids(sway), what="the dialog")
            host.activate(item, token="pelmor-test-2")
            wait_for(lambda: self.activations(pelmor, "pelmor-test-2"),
                     what="the dialog's activation")
        # Qt's D-Bus layer warns of a call the item does not take; the protocol's log lines
        # all start with their time.
        self.assertEqual([line for line in stderr_of(pelmor).splitlines()
                          if not line.startswith("[")], [])
        self.assertEqual(pelmor.terminate(), 0)


def colours(image):
    return {tuple(image.rgb[i:i + 3]) for i in range(0, len(image.rgb), 3)}


class SwayPanelTest(unittest.TestCase):
    """waybar, a bar on the same top layer, started before the program as at login."""

    def setUp(self):
        self.sway = self.enterContext(Compositor("sway", bar=True))

    def shown_at(self, x, y):
        """The window's picture at x, y when nothing of the bar shows through it."""
        picture = self.sway.grab().crop(x, y, *SIZE)
        return picture if BAR_COLOR not in colours(picture) else None

    def test_over_the_bar_at_its_stored_place_and_when_dragged_onto_it(self):
        with start(self.sway, x=300, y=4) as pelmor, self.sway.pointer() as pointer:
            on_bar = wait_for(lambda: self.shown_at(300, 4), what="the window over the bar")
            # Pressed where it covers the bar: the window takes the press.
            pointer.drag((303, 14), (303, 214))
            wait_for(lambda: self.shown_at(300, 204) == on_bar, what="the window below the bar")
            self.assertEqual(self.sway.grab().pixel(400, BAR_HEIGHT // 2), BAR_COLOR)
            pointer.drag((303, 214), (603, 10))
            wait_for(lambda: self.shown_at(600, 0) == on_bar, what="the window dragged onto it")
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (600, 0))
            self.assertEqual(stderr_of(pelmor), "")

    def test_over_the_bar_but_under_a_fullscreen_window(self):
        with start(self.sway, x=300, y=4) as pelmor:
            on_bar = wait_for(lambda: self.shown_at(300, 4), what="the window over the bar")
            other = open_normal_window(self, self.sway)
            self.sway.swaymsg(f"[pid={other.pid}] fullscreen enable")
            wait_for(lambda: self.sway.grab().crop(300, 4, *SIZE) != on_bar,
                     what="the fullscreen window over it")
            self.sway.swaymsg(f"[pid={other.pid}] fullscreen disable")
            wait_for(lambda: self.shown_at(300, 4) == on_bar, what="the window over the bar again")
            self.assertEqual(pelmor.terminate(), 0)

    def test_over_the_bar_on_a_workspace_without_the_fullscreen_window(self):
        # The foreign toplevel protocol tells the window fullscreen on the output whichever
        # workspace shows; sway's own tree tells which one does.
        with start(self.sway, x=300, y=4) as pelmor:
            on_bar = wait_for(lambda: self.shown_at(300, 4), what="the window over the bar")
            other = open_normal_window(self, self.sway)
            self.sway.swaymsg(f"[pid={other.pid}] fullscreen enable")
            covered = lambda: self.sway.grab().crop(300, 4, *SIZE) != on_bar
            wait_for(covered, what="the fullscreen window over it")
            self.sway.swaymsg("workspace 2")
            wait_for(lambda: self.shown_at(300, 4) == on_bar,
                     what="the window over the bar on the other workspace")
            self.sway.swaymsg("workspace 1")
            wait_for(covered, what="the fullscreen window over it on its workspace")
            self.sway.swaymsg("workspace 2")
            wait_for(lambda: self.shown_at(300, 4) == on_bar, what="the window over the bar")
            # Brought to the workspace shown, fullscreen still.
            self.sway.swaymsg(f"[pid={other.pid}] move container to workspace 2")
            self.sway.swaymsg("workspace 2")
            wait_for(covered, what="the fullscreen window over it on the workspace shown")
            self.assertEqual(pelmor.terminate(), 0)

    def test_under_a_window_that_is_fullscreen_from_its_start(self):
        # Told fullscreen before it is told to be on the output: the window still sees it.
        with start(self.sway, x=300, y=4) as pelmor:
            on_bar = wait_for(lambda: self.shown_at(300, 4), what="the window over the bar")
            other = subprocess.Popen(["weston-terminal", "--fullscreen"], env=self.sway.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(other.wait)
            self.addCleanup(other.terminate)
            covered = lambda: self.sway.grab().crop(300, 4, *SIZE) != on_bar
            wait_for(covered, what="the fullscreen window over it")
            time.sleep(0.5)
            self.assertTrue(covered(), "stays under the fullscreen window")
            other.terminate()
            wait_for(lambda: self.shown_at(300, 4) == on_bar, what="the window over the bar again")
            self.assertEqual(pelmor.terminate(), 0)


class SwayTwoOutputsTest(unittest.TestCase):
    def test_dragged_onto_a_second_monitor_and_back_when_that_no_longer_shows_it(self):
        with Compositor("sway") as sway:
            sway.swaymsg("create_output")  # HEADLESS-2, right of the first
            wait_for(lambda: sway.grab().width == 2560, what="the second output")
            with start(sway) as pelmor, sway.pointer(layout=(2560, 720)) as pointer:
                self.wait_drawn(sway, (300, 200) + SIZE)
                pointer.drag((303, 210), (1603, 210))
                self.wait_drawn(sway, (1600, 200) + SIZE)
                # Its resolution lowered: no monitor shows the window, which comes back to
                # 100, 5 on the first.
                sway.swaymsg("output HEADLESS-2 resolution 200x200")
                self.wait_drawn(sway, (100, 5) + SIZE, first_output_only=True)
                # The place the user dragged it to is held: back there once shown again.
                sway.swaymsg("output HEADLESS-2 resolution 1280x720")
                self.wait_drawn(sway, (1600, 200) + SIZE)
                sway.swaymsg("output HEADLESS-2 resolution 200x200")
                self.wait_drawn(sway, (100, 5) + SIZE, first_output_only=True)
                self.assertEqual(pelmor.terminate(), 0)
                self.assertEqual(saved_position(pelmor), (1600, 200))

    def test_menu_closes_when_the_window_goes_to_another_output(self):
        with Compositor("sway") as sway:
            sway.swaymsg("create_output")
            wait_for(lambda: sway.grab().width == 2560, what="the second output")
            with start(sway) as pelmor:
                self.menu_goes_with_the_window(sway)
                # No grab left behind: the window drags as usual (by a pointer that knows the
                # smaller layout).
                with sway.pointer(layout=(1280 + 200, 720)) as pointer:
                    pointer.drag((103, 15), (303, 215))
                    self.wait_drawn(sway, (300, 205) + SIZE, first_output_only=True)
                self.assertEqual(pelmor.terminate(), 0)
                self.assertEqual(saved_position(pelmor), (300, 205))

    def menu_goes_with_the_window(self, sway):
        menu = lambda: (lambda a: a if a and a[3] > 32 else None)(drawn_area(sway.grab()))
        with sway.pointer(layout=(2560, 720)) as pointer:
            self.wait_drawn(sway, (300, 200) + SIZE)
            # Open while the window is dragged by its strip onto the second output.
            pointer.click(360, 215, "right")
            wait_for(menu, what="the menu")
            pointer.drag((303, 210), (1603, 210))
            self.wait_drawn(sway, (1600, 200) + SIZE)
            # Open there while that output stops showing the window, which goes back to the
            # first: the menu goes with the surface it belonged to.
            pointer.click(1660, 215, "right")
            wait_for(menu, what="the menu on the second output")
            sway.swaymsg("output HEADLESS-2 resolution 200x200")
            self.wait_drawn(sway, (100, 5) + SIZE, first_output_only=True)
            self.assertIsNone(drawn_area(sway.grab("HEADLESS-2")), "no menu left behind")

    def wait_drawn(self, sway, expected, first_output_only=False):
        grab = (lambda: sway.grab().crop(0, 0, *sway.size)) if first_output_only else sway.grab
        wait_for(lambda: drawn_area(grab()) == expected, what=f"the window at {expected}")


class SwayScaledAndTurnedOutputsTest(unittest.TestCase):
    """A second output right of the first, at scale 2 or turned a quarter: the window dragged
    onto it goes where the pointer takes it, which only a right idea of that output's logical
    area allows (the pointer is kept on the outputs as the program knows them)."""

    def second_output(self, sway, setting, size):
        sway.swaymsg("output HEADLESS-1 position 0 0")
        sway.swaymsg("create_output")
        sway.swaymsg(f"output HEADLESS-2 position 1280 0 {setting}")
        wait_for(lambda: (lambda g: (g.width, g.height))(sway.grab("HEADLESS-2")) == size,
                 what="the second output")

    def test_dragged_onto_an_output_at_scale_2(self):
        with Compositor("sway") as sway:
            self.second_output(sway, "scale 2", (1280, 720))  # 640x360 on the layout
            with start(sway) as pelmor, sway.pointer(layout=(1920, 720)) as pointer:
                pointer.drag((303, 210), (1803, 310))
                at = (2 * 520, 2 * 300, 2 * SIZE[0], 2 * SIZE[1])
                wait_for(lambda: drawn_area(sway.grab("HEADLESS-2")) == at,
                         what="the window on the scaled output, twice the size")
                self.assertEqual(pelmor.terminate(), 0)
                self.assertEqual(saved_position(pelmor), (1800, 300))

    def test_dragged_onto_an_output_turned_a_quarter(self):
        with Compositor("sway") as sway:
            self.second_output(sway, "transform 90", (720, 1280))  # 720x1280 on the layout
            with start(sway) as pelmor, sway.pointer(layout=(2000, 1280)) as pointer:
                # Across, then down where only the turned output reaches.
                pointer.send("at 303 210", "press left", "move 1803 210", "move 1803 1110",
                             "release left")
                wait_for(lambda: drawn_area(sway.grab("HEADLESS-2")) == (520, 1100) + SIZE,
                         what="the window low on the turned output")
                self.assertEqual(pelmor.terminate(), 0)
                self.assertEqual(saved_position(pelmor), (1800, 1100))

    def test_started_at_its_stored_place_on_the_scaled_and_the_turned_output(self):
        # (output setting, its size in pixels, stored place, where it is drawn on the output)
        cases = [("scale 2", (1280, 720), (1800, 300),
                  (2 * 520, 2 * 300, 2 * SIZE[0], 2 * SIZE[1])),
                 ("transform 90", (720, 1280), (1800, 1100), (520, 1100) + SIZE)]
        for setting, size, stored, drawn in cases:
            with self.subTest(setting), Compositor("sway") as sway:
                self.second_output(sway, setting, size)
                with start(sway, x=stored[0], y=stored[1]) as pelmor:
                    wait_for(lambda: drawn_area(sway.grab("HEADLESS-2")) == drawn,
                             what=f"the window at its stored place on the output ({setting})")
                    self.assertEqual(pelmor.terminate(), 0)
                    self.assertEqual(saved_position(pelmor), stored)


class SwayTooltipTest(unittest.TestCase):
    def test_tooltip_shows_while_the_pointer_rests_over_the_window(self):
        # The cursor stays shown, as it must for the pointer to stay over the window; the tip
        # is looked for right of it.
        with Compositor("sway", hide_cursor=False) as sway, start(sway) as pelmor, \
                sway.pointer() as pointer:
            below_the_pointer = lambda: sway.grab().crop(390, 236, 20, 6)
            nothing = below_the_pointer()
            self.assertEqual(set(nothing.rgb), set(BACKGROUND))
            pointer.send("at 360 215")
            wait_for(lambda: below_the_pointer() != nothing, what="the tooltip")
            pointer.send("at 900 600")
            wait_for(lambda: below_the_pointer() == nothing, what="the tooltip gone")


class SwayScaledOutputTest(unittest.TestCase):
    def test_twice_the_size_pixel_for_pixel_on_an_output_at_scale_2(self):
        # The protocol's log shows that the picture is drawn at the output's scale, not enlarged
        # by the compositor.
        with Compositor("sway", scale=2) as sway, \
                start(sway, extra_env={"WAYLAND_DEBUG": "client"}) as pelmor:
            at = (600, 400, 2 * SIZE[0], 2 * SIZE[1])
            grab = wait_for(lambda: (lambda g: g if drawn_area(g) == at else None)(sway.grab()),
                            what="the window at twice the size")
            window = grab.crop(*at)
            blurred = [(x, y) for y in range(0, window.height, 2)
                       for x in range(0, window.width, 2)
                       if len({window.pixel(x + dx, y + dy) for dx in (0, 1) for dy in (0, 1)}) > 1]
            self.assertEqual(blurred, [], "each pixel of the design a sharp 2x2 block")
            log = stderr_of(pelmor)
            self.assertRegex(log, r"create_buffer\(new id wl_buffer[@#]\d+, 0, 208, 64, 832, 1\)")
            self.assertIn("set_buffer_scale(2)", log)
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (300, 200))


class WaybarTrayTest(unittest.TestCase):
    """waybar's notification area on an output at scale 2, its 16-pixel slot 32 device pixels:
    waybar looks the item's icon name up in the themes the build tree names, at its device
    size, so the sun shows as its art twice the size, every pixel exact. waybar runs beside
    the program on the session bus, as the user's own client of sway."""

    def test_named_icon_is_the_art_twice_the_size(self):
        with Compositor("sway", scale=2) as sway:
            sway.spawn(sway.waybar_command(own_bus=False).split(),
                       env={**sway.env, "GDK_BACKEND": "wayland",
                            "XDG_RUNTIME_DIR": sway.runtime})
            wait_for(lambda: sway.grab().pixel(2 * 320, BAR_HEIGHT) == BAR_COLOR, timeout=20,
                     what="waybar")
            pelmor = WaylandPelmor(sway, ini=history_ini([80, 81]), wrapper=NO_BATTERY,
                                   icons="build tree")
            self.addCleanup(pelmor.__exit__)
            self.addCleanup(end_program, pelmor)
            pelmor.start(wait_window=False)
            wait_for(lambda: find_art(sway.grab().crop(0, 0, 1280, 2 * BAR_HEIGHT),
                                      status_image(SUN), 2), timeout=20,
                     what="the sun twice the size in the bar")


def xcursor_image(path, size):
    """(width, height, hotspot x, hotspot y) of the picture an X cursor file holds nearest to
    `size`, the one the cursor library loads (Debian 12's Adwaita has 64, Debian 13's 72)."""
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack_from("<I", data, 12)
    images = {}
    for i in range(count):
        kind, nominal, position = struct.unpack_from("<III", data, 16 + 12 * i)
        if kind == 0xFFFD0002:  # an image chunk
            images.setdefault(nominal, position)
    nearest = min(images, key=lambda nominal: abs(nominal - size))
    return struct.unpack_from("<IIII", data, images[nearest] + 16)


class SwayCursorTest(unittest.TestCase):
    def test_cursor_of_the_desktops_theme_and_size_drawn_for_the_outputs_scale(self):
        env = {"WAYLAND_DEBUG": "client", "XCURSOR_THEME": "Adwaita", "XCURSOR_SIZE": "32"}
        with Compositor("sway", scale=2, hide_cursor=False) as sway, \
                start(sway, extra_env=env) as pelmor, sway.pointer() as pointer:
            # The window shown (the cursor in the screenshots would hide where).
            wait_for(lambda: "zwlr_layer_surface_v1" in stderr_of(pelmor) and
                     ".attach(wl_buffer" in stderr_of(pelmor), what="the window")
            pointer.send("at 610 410")
            width, height, hot_x, hot_y = xcursor_image(
                "/usr/share/icons/Adwaita/cursors/left_ptr", 64)
            cursor = (rf"create_buffer\(new id wl_buffer[@#]\d+, \d+, {width}, {height}, "
                      rf"{width * 4}, 0\)")
            wait_for(lambda: re.search(cursor, stderr_of(pelmor)), what="a cursor of 32 at scale 2")
            log = stderr_of(pelmor)
            surface = re.search(rf"set_cursor\(\d+, (wl_surface[@#]\d+), {hot_x // 2}, "
                                rf"{hot_y // 2}\)", log).group(1)
            self.assertIn(f"{surface}.set_buffer_scale(2)", log)


class KWinLayerShellTest(unittest.TestCase):
    """KWin tells its windows' state to a script loaded over D-Bus, whose print() goes to its
    log."""

    def setUp(self):
        self.kwin = self.enterContext(Compositor("kwin", xwayland=True))
        self.scripts = 0
        # KWin's layers by number: KWin 6 (Debian 13) has no dock layer, so those above it
        # come one lower than in KWin 5.
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "kwin-wayland"],
                                 capture_output=True, text=True).stdout
        lower = 1 if int(re.match(r"(?:\d+:)?(\d+)\.", version).group(1)) >= 6 else 0
        self.above, self.popup = 4 - lower, 7 - lower

    def windows(self, then=""):
        """KWin's windows as (pid, x, y, width, height, skipTaskbar, layer); `then` is more of
        the script, run once they are listed."""
        self.scripts += 1
        tag = f"PELMOR{self.scripts}"
        path = os.path.join(self.kwin.dir, f"{tag}.js")
        with open(path, "w") as f:
            # KWin 6 (Debian 13) names the list windowList, KWin 5 clientList.
            f.write("var all = workspace.windowList ? workspace.windowList()"
                    " : workspace.clientList();\n"
                    "for (var i = 0; i < all.length; ++i) { var w = all[i], g = w.frameGeometry;\n"
                    f"  print('{tag} ' + w.pid + ' ' + g.x + ' ' + g.y + ' ' + g.width + ' ' +\n"
                    "        g.height + ' ' + w.skipTaskbar + ' ' + w.layer); }\n"
                    f"{then}\nprint('{tag} done');\n")
        call = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting"]
        self.kwin.run([*call, "org.kde.kwin.Scripting.loadScript", f"string:{path}",
                       f"string:{tag}"])
        self.kwin.run([*call, "org.kde.kwin.Scripting.start"])
        pattern = re.compile(rf"{tag} (\d+) (-?\d+) (-?\d+) (\d+) (\d+) (\w+) (\d+)")
        wait_for(lambda: f"{tag} done" in self.kwin.read_text(self.kwin.log),
                 what="KWin's answer")
        lines = pattern.findall(self.kwin.read_text(self.kwin.log))
        return [(int(p), int(x), int(y), int(w), int(h), skip == "true", int(layer))
                for p, x, y, w, h, skip, layer in lines]

    def windows_of(self, pelmor, then=""):
        return [w[1:] for w in self.windows(then) if w[0] == pelmor.proc.pid]

    def window_of(self, pelmor):
        """The main window: (x, y, width, height, skipTaskbar, layer)."""
        return wait_for(lambda: next((w for w in self.windows_of(pelmor) if w[2:4] == SIZE),
                                     None), what="the window")

    def test_placed_above_out_of_the_taskbar_dragged_and_saved(self):
        above, normal, below = self.above, 2, 1  # KWin's layers
        other = subprocess.Popen(["weston-flower"], env=self.kwin.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.terminate)
        with start(self.kwin, extra_env={"QT_QPA_PLATFORM": "wayland"}) as pelmor, \
                self.kwin.pointer() as pointer:
            self.assertEqual(self.window_of(pelmor), (300, 200) + SIZE + (True, above))
            self.assertEqual(wait_for(lambda: [w for w in self.windows() if w[0] == other.pid])
                             [0][6], normal)
            pointer.drag((303, 210), (503, 410))
            wait_for(lambda: self.window_of(pelmor)[:2] == (500, 400), what="dragged")
            pointer.drag((503, 410), (103, 110), how="jump")
            wait_for(lambda: self.window_of(pelmor)[:2] == (100, 100), what="dragged")
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (100, 100))
            self.assertEqual(stderr_of(pelmor), "")
        with start(self.kwin, ontop=0) as pelmor:
            self.assertEqual(self.window_of(pelmor)[5], below)

    def test_menu_opens_the_dialog_and_closes_the_program(self):
        normal = 2
        with start(self.kwin) as pelmor, self.kwin.pointer() as pointer:
            self.window_of(pelmor)
            # The first item, "Pelmorについて(&A)...", opens the dialog as an ordinary window.
            pointer.click(360, 215, "right")
            pointer.click(380, 215 + 12)
            dialog = lambda: [w for w in self.windows_of(pelmor) if w[5] == normal]
            wait_for(dialog, what="the dialog")
            self.windows_of(pelmor, then="for (var i = 0; i < all.length; ++i)\n"
                            f"  if (all[i].pid == {pelmor.proc.pid} && all[i].layer == {normal})"
                            " all[i].closeWindow();")
            wait_for(lambda: not dialog(), what="the dialog closed")
            # Escape closes the menu; the last item, "閉じる(&X)", clicked or its letter typed,
            # closes the program, which saves.
            popup = self.popup  # KWin's layer of popups; the menu is the tall one
            menu = lambda: next((m[:4] for m in self.windows_of(pelmor)
                                 if m[5] == popup and m[3] > 32), None)
            pointer.click(360, 215, "right")
            wait_for(menu, what="the menu")
            pointer.send("key esc")
            wait_for(lambda: not menu(), what="the menu closed")
            pointer.click(360, 215, "right")
            wait_for(menu, what="the menu")
            pointer.send("key x")
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertEqual(saved_position(pelmor), (300, 200))


    def test_drag_ends_where_the_left_button_is_let_go_whatever_the_right_one_did(self):
        with start(self.kwin) as pelmor, self.kwin.pointer() as pointer:
            self.window_of(pelmor)
            pointer.send("at 303 210", "press left", "move 403 260", "press right",
                         "release right", "move 503 310", "release left", "move 800 600")
            wait_for(lambda: self.window_of(pelmor)[:2] == (500, 300), what="dragged")
            time.sleep(0.5)
            self.assertEqual(self.window_of(pelmor)[:2], (500, 300), "stays once let go")
            self.assertEqual(pelmor.terminate(), 0)
            self.assertEqual(saved_position(pelmor), (500, 300))

    def test_click_on_the_window_closes_the_menu_every_time_it_opens(self):
        popup = self.popup  # KWin's layer of popups; the menu is the tall one
        with start(self.kwin) as pelmor, self.kwin.pointer() as pointer:
            self.window_of(pelmor)
            menu = lambda: any(w[5] == popup and w[3] > 32 for w in self.windows_of(pelmor))
            for turn in range(20):
                pointer.click(360, 215, "right")
                wait_for(menu, what=f"the menu, time {turn + 1}")
                pointer.click(302, 228)  # the strip, below the menu's corner
                wait_for(lambda: not menu(), what=f"the menu closed, time {turn + 1}")
            pointer.drag((303, 210), (403, 310))
            wait_for(lambda: self.window_of(pelmor)[:2] == (400, 300), what="dragged")


class WithoutLayerShellTest(unittest.TestCase):
    def test_plain_window_on_weston_keeps_the_stored_position(self):
        with Compositor("weston") as weston, start(weston, x=300, y=200) as pelmor:
            # Saved once when the first sample is taken, the window's handlers all set up.
            wait_for(lambda: len(ini_values(pelmor.read_ini())[0]) == 3, what="the first save")
            self.assertIn("no layer shell and no X display", stderr_of(pelmor))
            self.assertEqual(stderr_of(pelmor).count("\n"), 1)
            self.assertEqual(pelmor.terminate(), 0)
            history, setup = ini_values(pelmor.read_ini())
            self.assertEqual((setup["x"], setup["y"]), ("300", "200"))
            self.assertEqual(history[:2], [80, 81])

    def test_xwayland_on_weston_whatever_qt_is_told(self):
        with Compositor("weston", xwayland=True) as weston, \
                start(weston, extra_env={"QT_QPA_PLATFORM": "wayland"}) as pelmor:
            found = wait_for(lambda: weston.run(["xdotool", "search", "--pid",
                                                 str(pelmor.proc.pid)], check=False).stdout,
                             what="an X11 window of the program")
            self.assertTrue(found.strip())
            self.assertIn("runs through XWayland", stderr_of(pelmor))
            self.assertEqual(stderr_of(pelmor).count("\n"), 1)


if __name__ == "__main__":
    unittest.main()
