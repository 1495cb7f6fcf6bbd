"""The tray icon in KDE Plasma's system tray on X11 (Plasma 5 on Debian 12, Plasma 6 on Debian
13): plasmashell with its default panel, and kded's StatusNotifierWatcher, as a Plasma session
starts them. Plasma is a host built on Qt: it looks the item's icon name up with KDE's icon
loader, so the sun shows as its art at 16 pixels, every pixel exact, with the program installed
(its icons in a folder of XDG_DATA_DIRS) and from the build tree (which names its own icon themes
to the panel); and at scale 2 (QT_SCALE_FACTOR=2) installed, where Plasma 6 asks the loader for
its 44 device pixels, as twice that. Not checked: Plasma 5 at scale 2, which asks for the 22
pixels of the slot and lets Qt Quick enlarge them, smoothed; and the build tree at scale 2, where
the loader finds no PNG of 44 (an installation keeps it under share/pixmaps, which a build tree
cannot name to the panel) and shrinks the 48-pixel picture.
"""

import contextlib
import shutil
import unittest

from desktop import Desktop, wait_for
from panel_desktop import SUN, find_status_icon, panel_home, program_with_icons
from sni_watcher import WATCHER_NAME, TrayHost, name_has_owner


# kded, which holds the watcher: Plasma 6's, else Plasma 5's.
KDED = next((name for name in ("kded6", "kded5") if shutil.which(name)), None)


def start_plasma(stack, desktop, scale=1):
    """plasmashell and kded on `desktop`, in a fresh home, at `scale`; returns once the watcher
    is up."""
    home, env = panel_home(stack, desktop, "plasma", XDG_CURRENT_DESKTOP="KDE",
                           KDE_FULL_SESSION="true", QT_SCALE_FACTOR=str(scale))
    service = f"org.kde.{KDED}"
    desktop.spawn([KDED], env=env, cwd=home)
    wait_for(lambda: desktop.run(["dbus-send", "--session", "--print-reply", f"--dest={service}",
                                  "/kded", f"{service}.loadedModules"],
                                 check=False).returncode == 0, timeout=30, what="kded")
    desktop.spawn(["plasmashell", "--no-respawn"], env=env, cwd=home)
    # A session's start-up loads the watcher into kded; here it is asked for.
    desktop.run(["dbus-send", "--session", "--print-reply", f"--dest={service}", "/kded",
                 f"{service}.loadModule", "string:statusnotifierwatcher"])
    host = stack.enter_context(TrayHost(desktop))
    wait_for(lambda: name_has_owner(host.bus, WATCHER_NAME), timeout=30,
             what="kded's StatusNotifierWatcher")


@unittest.skipUnless(shutil.which("plasmashell") and KDED,
                     "KDE Plasma is not installed (scripts/install-deps installs it)")
class PlasmaIconTest(unittest.TestCase):
    def test_named_icon_shows_sharp_installed_and_from_the_build_tree(self):
        cases = [("installed", 1), ("build tree", 1)]
        if KDED == "kded6":
            cases.append(("installed", 2))
        for icons, scale in cases:
            with self.subTest(icons=icons, scale=scale), contextlib.ExitStack() as stack:
                desktop = stack.enter_context(Desktop())
                pelmor = program_with_icons(stack, desktop, icons)
                start_plasma(stack, desktop, scale)
                pelmor.start()
                find_status_icon(desktop, SUN, factor=scale)


if __name__ == "__main__":
    unittest.main()
