"""The tray icon in LXQt's panel on X11 (LXQt 2 on Debian 13, a host built on Qt 6): its
status notifier plugin, which keeps the StatusNotifierWatcher itself, shows the sun as its art
at 16 pixels, every pixel exact, at QT_SCALE_FACTOR 1 with the program installed (its icons in a
folder of XDG_DATA_DIRS, looked up by name through libqtxdg's copy of Qt's icon loader) and from
the build tree (whose themes it names to the panel, which loads their pictures by size), and
from the build tree as twice that at QT_SCALE_FACTOR 2. Installed, at 2, libqtxdg (4.1) finds
the 44-pixel PNG of the 22x22@2 folder, shrinks it to the slot's 22 logical pixels and hands it
on at a device pixel ratio of 1, so the panel shows the 16-pixel art smoothed to twice its size;
only an SVG it would draw at 44. Not checked: a theme could dodge it only with an SVG in
22x22@2, which Qt's own lookup, choosing folders by the same rule, would then also draw into the
48 pixels of a 24-pixel slot, smoothed (icon_theme_lookup_tests).
"""

import contextlib
import shutil
import unittest

from desktop import Desktop, wait_for
from panel_desktop import SUN, find_status_icon, panel_home, program_with_icons
from sni_watcher import WATCHER_NAME, TrayHost, name_has_owner


def start_lxqt_panel(stack, desktop, scale):
    """lxqt-panel with its default plugins on `desktop`, in a fresh home, at `scale`; returns
    once its watcher is up."""
    # LXQt keeps its default settings in /usr/share, which startlxqt names to its programs.
    home, env = panel_home(stack, desktop, "lxqt", XDG_CURRENT_DESKTOP="LXQt",
                           QT_SCALE_FACTOR=str(scale), XDG_CONFIG_DIRS="/etc/xdg:/usr/share")
    desktop.spawn(["lxqt-panel"], env=env, cwd=home)
    host = stack.enter_context(TrayHost(desktop))
    wait_for(lambda: name_has_owner(host.bus, WATCHER_NAME), timeout=30,
             what="the panel's StatusNotifierWatcher")


@unittest.skipUnless(shutil.which("lxqt-panel"),
                     "LXQt's panel is not installed (the Debian 13 lane installs it)")
class LxqtPanelIconTest(unittest.TestCase):
    def test_named_icon_shows_sharp_installed_and_from_the_build_tree(self):
        for icons, scale in (("installed", 1), ("build tree", 1), ("build tree", 2)):
            with self.subTest(icons=icons, scale=scale), contextlib.ExitStack() as stack:
                desktop = stack.enter_context(Desktop())
                pelmor = program_with_icons(stack, desktop, icons)
                start_lxqt_panel(stack, desktop, scale)
                pelmor.start()
                find_status_icon(desktop, SUN, factor=scale)


if __name__ == "__main__":
    unittest.main()
