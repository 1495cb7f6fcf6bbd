"""Whole desktops from Debian for the tray tests: a window manager and a panel started on the
virtual display as the desktop's session starts them, in a fresh home of their own, once per
test module; and what a user does with an icon in such a panel: find it on the screen, click
it, choose from the menu it opens.
"""

import contextlib
import os
import re
import shutil
import signal
import tempfile

from gi.repository import GLib

from desktop import (Desktop, FileWrites, Pelmor, history_ini, ini_values, is_viewable,
                     program_pids, wait_for)
from sni_watcher import WATCHER_NAME, WATCHER_PATH, TrayHost, call, name_has_owner
from test_tray_dbus import NO_BATTERY, status_image

SUN = 0  # the status image on external power, as under umockdev with no battery


class PanelDesktop(Desktop):
    """A Desktop whose window manager and panel are the given commands, started in order.
    `env` adds variables to the session's (XDG_CURRENT_DESKTOP and the like)."""

    def __init__(self, commands, env=None):
        super().__init__(window_manager=False)
        self.commands = commands
        self.home = tempfile.mkdtemp(prefix="pelmor-panel-")
        os.chmod(self.home, 0o700)
        # The desktop's settings in files of the run's own, its folders in the fresh home.
        self.env.update({"HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                         "XDG_DATA_HOME": os.path.join(self.home, "data"),
                         "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
                         "XDG_RUNTIME_DIR": self.home, "GSETTINGS_BACKEND": "keyfile",
                         **(env or {})})

    def start(self):
        super().start()
        for command in self.commands:
            self.spawn(command)
        wait_for(lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout, timeout=30,
            what="the window manager")

    def stop(self):
        super().stop()
        shutil.rmtree(self.home, ignore_errors=True)


def start_desktop(programs, commands, env, ready):
    """Checks that `programs` are installed, starts a PanelDesktop of `commands` and waits
    until `ready(bus)` holds on its session bus; returns the desktop and a TrayHost on it."""
    for program in programs:
        if not shutil.which(program):
            raise AssertionError(f"{program} is not installed (scripts/install-deps)")
    desktop = PanelDesktop(commands, env).__enter__()  # stopped again if it fails half way
    host = TrayHost(desktop)
    try:
        wait_for(lambda: ready(host.bus), timeout=60, what="the desktop's notification area")
    except BaseException:
        host.close()
        desktop.stop()
        raise
    return desktop, host


def dbus_host_ready(bus):
    """Whether the panel's D-Bus notification area is up."""
    return name_has_owner(bus, WATCHER_NAME) and host_registered(bus)


def start_program(test, desktop, ontop=1, icons=None):
    """Starts the program on `desktop` at (210, 120) under umockdev on a machine without a
    battery, so that its icon shows the sun; ends it, and all it started, when `test` ends.
    `icons` as for Pelmor."""
    pelmor = Pelmor(desktop, ini=history_ini([50, 60], ontop=ontop, x=210, y=120),
                    wrapper=NO_BATTERY, icons=icons)
    test.addCleanup(pelmor.__exit__)
    test.addCleanup(end_program, pelmor)
    return pelmor.start()


def program_with_icons(stack, desktop, icons):
    """The program on `desktop`, not started yet, with its icon theme `icons` ("installed": in a
    folder of XDG_DATA_DIRS, the desktop's too; "build tree": named to the host by the item),
    ended with `stack`."""
    pelmor = Pelmor(desktop, ini=history_ini([50, 60]), wrapper=NO_BATTERY, icons=icons)
    stack.callback(pelmor.__exit__)
    stack.callback(end_program, pelmor)
    if icons == "installed":
        data_dirs = f"{pelmor.data_dir}:/usr/local/share:/usr/share"
        desktop.env["XDG_DATA_DIRS"] = pelmor.env["XDG_DATA_DIRS"] = data_dirs
    return pelmor


def panel_home(stack, desktop, name, **settings):
    """A fresh home for a panel on `desktop`, removed with `stack`: (its folder, the panel's
    environment, with `settings` besides)."""
    home = tempfile.mkdtemp(prefix=f"pelmor-{name}-")
    stack.callback(shutil.rmtree, home, True)
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    return home, {**desktop.env, "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
                  "XDG_DATA_HOME": os.path.join(home, "data"),
                  "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": runtime,
                  **settings}


def end_program(pelmor):
    # Under the wrapper the program is a child of it.
    for pid in program_pids(pelmor.exe):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)


def host_registered(bus):
    """Whether a notification area has told the watcher that it shows items."""
    try:
        (value,) = call(bus, WATCHER_NAME, WATCHER_PATH, "org.freedesktop.DBus.Properties",
                        "Get", GLib.Variant("(ss)", (WATCHER_NAME,
                                                     "IsStatusNotifierHostRegistered")), "(v)")
    except GLib.Error:
        return False
    return value


def find_art(image, art, factor=1):
    """The top-left corner of `art` (width, height, pixels as read_xpm gives them) shown at a
    whole `factor` in `image`, every opaque pixel exact, or None. A picture that a panel
    scaled to another size is not found: its outline is smoothed into the background."""
    width, height, pixels = art
    opaque = [(x, y, p[1:]) for y in range(height) for x in range(width)
              if (p := pixels[y * width + x])[0] == 255]
    first_x, first_y, first = opaque[0]
    for top in range(image.height - height * factor + 1):
        for left in range(image.width - width * factor + 1):
            if image.pixel(left + first_x * factor, top + first_y * factor) != first:
                continue
            if all(image.pixel(left + x * factor + dx, top + y * factor + dy) == colour
                   for x, y, colour in opaque
                   for dy in range(factor) for dx in range(factor)):
                return left, top
    return None


def status_icon_shown(desktop, index, factor=1):
    """Whether status image `index` shows sharp anywhere on the screen now."""
    return find_art(desktop.grab(), status_image(index), factor) is not None


def find_status_icon(desktop, index, factor=1):
    """The centre of status image `index` on the screen, shown sharp, once it shows and has
    stayed in one place for a second (a panel moves its icons as others come)."""
    art = status_image(index)
    last = [None]

    def find():
        found = find_art(desktop.grab(), art, factor)
        centre = found and (found[0] + art[0] * factor // 2, found[1] + art[1] * factor // 2)
        steady, last[0] = centre and centre == last[0], centre
        return steady and centre
    return wait_for(find, timeout=30, interval=1.0,
                    what=f"status image {index} shown sharp, in one place, on the screen")


def popups(desktop):
    """The shown override-redirect windows on the screen (menus, tooltips), as
    {window id: (left, top, width, height)}. GTK's menus carry no process id."""
    tree = desktop.run(["xwininfo", "-root", "-children"], check=False).stdout
    shown = {}
    for window in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.MULTILINE):
        info = desktop.run(["xwininfo", "-id", window], check=False).stdout
        if "IsViewable" in info and "Override Redirect State: yes" in info:
            shown[window] = desktop.window_geometry(window)
    return shown


def choose_from_menu(desktop, icon, first, attempts=1):
    """Right-clicks the icon and clicks the menu's first or last item. `icon` is its (x, y), or
    a function that finds it: then a click that opens no menu (the panel moved its icons in
    the meantime, as a desktop's own start-up notification makes it do) is tried again on the
    icon's new place, up to `attempts` times."""
    locate = icon if callable(icon) else (lambda: icon)
    for attempt in range(attempts):
        before = popups(desktop)
        desktop.xdotool("mousemove", *locate())
        desktop.xdotool("click", 3)
        try:
            # The menu: a new popup taller than a tooltip line.
            menu = wait_for(lambda: [g for w, g in popups(desktop).items()
                                     if w not in before and g and g[3] > 40],
                            timeout=5 if attempt + 1 < attempts else 10,
                            what="the icon's menu")[0]
            break
        except AssertionError:
            if attempt + 1 == attempts:
                raise
            desktop.xdotool("key", "Escape")  # whatever else the click opened
    left, top, width, height = menu
    # Items are about 25 pixels high; aim well inside the first or the last one.
    y = top + 14 if first else top + height - 14
    desktop.xdotool("mousemove", left + width // 2, y)
    desktop.xdotool("click", 1)


def check_icon_menu_and_close(test, desktop):
    """Starts the program on `desktop` and uses its icon as a user would: the icon shows the
    status image sharp, its menu's first item opens the dialog, its last closes the program,
    which saves pelm.ini and ends with 0."""
    from test_tray_hosts import about_dialog

    pelmor = start_program(test, desktop)

    def icon():
        return find_status_icon(desktop, SUN)

    choose_from_menu(desktop, icon, first=True, attempts=3)
    dialog = wait_for(lambda: about_dialog(desktop), what="the about dialog")
    desktop.xdotool("windowactivate", dialog)
    desktop.xdotool("key", "Escape")
    wait_for(lambda: not about_dialog(desktop), what="the dialog to close")
    test.assertTrue(is_viewable(desktop, pelmor.window))

    with FileWrites(pelmor.ini) as writes:
        writes.take()
        choose_from_menu(desktop, icon, first=False, attempts=3)
        test.assertEqual(pelmor.proc.wait(10), 0)
        test.assertGreaterEqual(writes.take(), 1)
    history, setup = ini_values(pelmor.read_ini())
    test.assertEqual(history[:2], [50, 60])
    test.assertEqual((setup["x"], setup["y"]), ("210", "120"))
