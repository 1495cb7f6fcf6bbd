"""The tray icon in KDE Plasma's system tray on X11: plasmashell with its default panel, and
kded's StatusNotifierWatcher, as a Plasma session starts them. Plasma is a host built on Qt:
it looks the item's icon name up in the icon theme, so the sun shows as its art at 16 pixels,
every pixel exact, with the program installed (its icons in a folder of XDG_DATA_DIRS) and from
the build tree (which names its own icon themes to the panel).
"""

import contextlib
import os
import shutil
import tempfile
import unittest

from desktop import Desktop, wait_for
from panel_desktop import SUN, find_status_icon, program_with_icons
from sni_watcher import WATCHER_NAME, TrayHost, name_has_owner


def start_plasma(stack, desktop):
    """plasmashell and kded on `desktop`, in a fresh home; returns once the watcher is up."""
    home = tempfile.mkdtemp(prefix="pelmor-plasma-")
    stack.callback(shutil.rmtree, home, True)
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = {**desktop.env, "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_DATA_HOME": os.path.join(home, "data"),
           "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": runtime,
           "XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true"}
    desktop.spawn(["kded5"], env=env, cwd=home)
    wait_for(lambda: desktop.run(["dbus-send", "--session", "--print-reply",
                                  "--dest=org.kde.kded5", "/kded", "org.kde.kded5.loadedModules"],
                                 check=False).returncode == 0, timeout=30, what="kded")
    desktop.spawn(["plasmashell", "--no-respawn"], env=env, cwd=home)
    # A session's start-up loads the watcher into kded; here it is asked for.
    desktop.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.kded5", "/kded",
                 "org.kde.kded5.loadModule", "string:statusnotifierwatcher"])
    host = stack.enter_context(TrayHost(desktop))
    wait_for(lambda: name_has_owner(host.bus, WATCHER_NAME), timeout=30,
             what="kded's StatusNotifierWatcher")


@unittest.skipUnless(shutil.which("plasmashell") and shutil.which("kded5"),
                     "KDE Plasma 5 is not installed (scripts/install-deps installs it on Debian 12)")
class PlasmaIconTest(unittest.TestCase):
    def test_named_icon_shows_sharp_installed_and_from_the_build_tree(self):
        for icons in ("installed", "build tree"):
            with self.subTest(icons=icons), contextlib.ExitStack() as stack:
                desktop = stack.enter_context(Desktop())
                pelmor = program_with_icons(stack, desktop, icons)
                start_plasma(stack, desktop)
                pelmor.start()
                find_status_icon(desktop, SUN)


if __name__ == "__main__":
    unittest.main()
