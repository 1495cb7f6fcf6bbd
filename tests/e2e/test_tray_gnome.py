"""The tray icon in GNOME's notification area: gnome-shell with the AppIndicator extension,
headless on a private session bus (the program's window stays on the virtual X display), and
as the X display's own shell where its pixels are checked.

The extension can lose an item while it sets it up, and does so again each time it is switched
off and on (as at every screen lock): the icon must stay listed through a start right after the
shell's, such cycles and the tray option switched off and on, and the program must count it as
shown, so that the graph's double click hides the window and the icon brings it back.
"""

import contextlib
import os
import re
import resource
import shutil
import subprocess
import tempfile
import time
import unittest

from gi.repository import GLib

from desktop import Desktop, Pelmor, history_ini, is_viewable, wait_for
from panel_desktop import SUN, find_status_icon, program_with_icons
from sni_watcher import WATCHER_NAME, TrayHost, call, name_has_owner
from test_tray_hosts import hidden_by_graph_double_click, toggle_tray_option

EXTENSION = "ubuntu-appindicators@ubuntu.com"


class GnomeShell:
    """gnome-shell with the extension on, on the Desktop's session bus; a private bus stands in
    for the system bus, which the shell requires. Headless with one virtual monitor, or, with
    `x11_scale`, as the window manager and panel of the Desktop's X display (where the screen
    can be read) at that scale."""

    def __init__(self, desktop, home, x11_scale=None):
        self.desktop = desktop
        self.env = {**desktop.env, "DBUS_SYSTEM_BUS_ADDRESS": self.start_system_bus(),
                    "XDG_RUNTIME_DIR": os.path.join(home, "runtime")}
        os.mkdir(self.env["XDG_RUNTIME_DIR"], 0o700)
        self.gsettings("org.gnome.shell", "enabled-extensions", f"['{EXTENSION}']")
        if x11_scale:
            self.gsettings("org.gnome.desktop.interface", "scaling-factor", str(x11_scale))
            command = ["gnome-shell", "--x11", "--replace", "--sm-disable"]
        else:
            self.env.pop("DISPLAY", None)
            command = ["gnome-shell", "--headless", "--wayland", "--no-x11",
                       "--virtual-monitor", "1024x768", "--sm-disable"]
        # Headless, the shell crashes when it is terminated: no core file, and none in the
        # source tree.
        desktop.spawn(command, env=self.env, cwd=home,
                      preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))

    def gsettings(self, schema, key, value):
        subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True)

    def start_system_bus(self):
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], capture_output=True, text=True, check=True,
                             env=self.desktop.env)
        address, pid = bus.stdout.split()[:2]
        self.system_bus_pid = int(pid)
        return address

    def stop(self):
        with contextlib.suppress(ProcessLookupError):
            os.kill(self.system_bus_pid, 15)

    def set_extension(self, bus, enabled):
        """Switches the extension off or on, as the screen lock does."""
        call(bus, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions",
             "EnableExtension" if enabled else "DisableExtension",
             GLib.Variant("(s)", (EXTENSION,)), "(b)")


def shell_home(stack, desktop):
    """A fresh home for the shell, its settings in a file of the test's own."""
    for program in ("gnome-shell", "gsettings"):
        if not shutil.which(program):
            raise AssertionError(f"{program} is missing (scripts/install-deps)")
    if not os.path.isdir(f"/usr/share/gnome-shell/extensions/{EXTENSION}"):
        raise AssertionError("gnome-shell-extension-appindicator is missing "
                             "(scripts/install-deps)")
    home = tempfile.mkdtemp(prefix="pelmor-gnome-")
    stack.callback(shutil.rmtree, home, True)
    desktop.env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                        "XDG_DATA_HOME": os.path.join(home, "data"),
                        "XDG_CACHE_HOME": os.path.join(home, "cache"),
                        "GSETTINGS_BACKEND": "keyfile"})
    return home


class GnomeShellTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        desktop = Desktop()
        home = shell_home(self.stack, desktop)
        self.desktop = self.stack.enter_context(desktop)
        self.shell = GnomeShell(self.desktop, home)
        self.stack.callback(self.shell.stop)
        self.host = self.stack.enter_context(TrayHost(self.desktop))
        self.wait_for_watcher()

    def wait_for_watcher(self):
        wait_for(lambda: name_has_owner(self.host.bus, WATCHER_NAME), timeout=60,
                 what="the extension's StatusNotifierWatcher")

    def item_of(self, pelmor):
        """The program's item at the watcher; the extension lists an item for half a second
        more after its connection left the bus."""
        def owned_by_program(item):
            try:
                return self.host.pid_of(item[0]) == pelmor.proc.pid
            except GLib.Error:
                return False
        return next(filter(owned_by_program, self.host.items()), None)

    def assert_stays_listed(self, pelmor):
        wait_for(lambda: self.item_of(pelmor), timeout=15, what="the item at the watcher")
        time.sleep(2)  # the extension drops an item within half a second of taking it
        self.assertIsNotNone(self.item_of(pelmor), "the extension dropped the item")

    def test_icon_stays_listed_and_brings_the_window_back(self):
        # Started right after the shell.
        pelmor = self.stack.enter_context(Pelmor(self.desktop, ini=history_ini([50, 60])))
        self.stack.callback(pelmor.stderr.close)
        self.assert_stays_listed(pelmor)

        for cycle in range(4):
            with self.subTest(cycle=cycle):
                self.shell.set_extension(self.host.bus, False)
                wait_for(lambda: not name_has_owner(self.host.bus, WATCHER_NAME),
                         what="the watcher to go with the extension")
                self.shell.set_extension(self.host.bus, True)
                self.wait_for_watcher()
                self.assert_stays_listed(pelmor)

        toggle_tray_option(self.desktop, pelmor)
        wait_for(lambda: not self.item_of(pelmor), what="the item to go with the option")
        toggle_tray_option(self.desktop, pelmor)
        self.assert_stays_listed(pelmor)

        # Counted as shown: the graph's double click hides the window, and one activation, as
        # the extension sends for a double click on the icon, brings it back.
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")
        self.host.activate(self.item_of(pelmor))
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window")


class GnomeShellIconTest(unittest.TestCase):
    """The icon in GNOME Shell's top bar at scales 1 and 2, installed (its icons in a folder of
    XDG_DATA_DIRS) and from the build tree (which names its own icon themes): the extension
    looks the name up at 16 pixels times the scale, so the sun shows as its art at 16 or 32
    pixels, every pixel exact. The extension draws every icon at an opacity of 240 by default,
    which dims all of it evenly; set to full here, so that the check is pixel for pixel."""

    def test_named_icon_shows_sharp_at_scales_1_and_2(self):
        for icons, scale in (("installed", 1), ("installed", 2), ("build tree", 1),
                             ("build tree", 2)):
            with self.subTest(icons=icons, scale=scale), contextlib.ExitStack() as stack:
                desktop = Desktop(window_manager=False)
                home = shell_home(stack, desktop)
                desktop = stack.enter_context(desktop)
                pelmor = program_with_icons(stack, desktop, icons)
                shell = GnomeShell(desktop, home, x11_scale=scale)
                stack.callback(shell.stop)
                shell.gsettings("org.gnome.shell.extensions.appindicator", "icon-opacity", "255")
                host = stack.enter_context(TrayHost(desktop))
                wait_for(lambda: name_has_owner(host.bus, WATCHER_NAME), timeout=60,
                         what="the extension's StatusNotifierWatcher")
                pelmor.start()
                desktop.xdotool("key", "Escape")  # out of the overview the shell starts in
                find_status_icon(desktop, SUN, factor=scale)


class GnomeShellActivationTest(unittest.TestCase):
    """A double click on the icon in GNOME Shell's top bar: the extension hands the item the
    shell's activation token (on X11 a startup id) and then activates it; the item takes the
    token without a warning, and the window it brings forward answers it."""

    def test_double_click_on_the_icon_hands_the_window_the_shells_token(self):
        with contextlib.ExitStack() as stack:
            desktop = Desktop(window_manager=False)
            home = shell_home(stack, desktop)
            desktop = stack.enter_context(desktop)
            pelmor = program_with_icons(stack, desktop, "installed")
            shell = GnomeShell(desktop, home, x11_scale=1)
            stack.callback(shell.stop)
            shell.gsettings("org.gnome.shell.extensions.appindicator", "icon-opacity", "255")
            host = stack.enter_context(TrayHost(desktop))
            wait_for(lambda: name_has_owner(host.bus, WATCHER_NAME), timeout=60,
                     what="the extension's StatusNotifierWatcher")
            pelmor.start()
            desktop.xdotool("key", "Escape")  # out of the overview the shell starts in
            x, y = find_status_icon(desktop, SUN)
            desktop.xdotool("mousemove", str(x), str(y), "click", "--repeat", "2",
                            "--delay", "100", "1")
            startup_id = lambda: re.search(r'_NET_STARTUP_ID\(UTF8_STRING\) = "(.+)"',
                                           desktop.xprop(pelmor.window, "_NET_STARTUP_ID"))
            wait_for(startup_id, what="the shell's token on the window")
            pelmor.stderr.seek(0)
            self.assertEqual(pelmor.stderr.read(), "")


if __name__ == "__main__":
    unittest.main()
