"""The tray icon on Cinnamon: cinnamon itself (muffin, with software GL on the virtual display)
and its status applet, which shows D-Bus items through xapp-sn-watcher. The applet draws the
largest picture an item offers into its 24-pixel slot, or the icon it finds by name in the
themes the item names (from the build tree); either way the icon must show sharp, its menu
act, and its close save pelm.ini and end the program with 0. Cinnamon starts once for the
module.
"""

import glob
import unittest

from panel_desktop import (SUN, check_icon_menu_and_close, dbus_host_ready, find_status_icon,
                           start_desktop, start_program)

# Debian 12 installs it under libexec, Debian 13 in the architecture's library folder.
XAPP_SN_WATCHER = next(iter(glob.glob("/usr/lib/*/xapps/xapp-sn-watcher")),
                       "/usr/libexec/xapps/sn-watcher/xapp-sn-watcher")


def setUpModule():
    global desktop, host
    desktop, host = start_desktop(
        ["cinnamon", XAPP_SN_WATCHER, "umockdev-run"],
        [["cinnamon", "--replace"], [XAPP_SN_WATCHER]],
        {"XDG_CURRENT_DESKTOP": "X-Cinnamon", "LIBGL_ALWAYS_SOFTWARE": "1"}, dbus_host_ready)


def tearDownModule():
    host.close()
    desktop.stop()


class CinnamonTest(unittest.TestCase):
    def test_icon_is_sharp_its_menu_acts_and_close_saves(self):
        check_icon_menu_and_close(self, desktop)

    def test_icon_named_from_the_build_tree_is_sharp(self):
        start_program(self, desktop, icons="build tree")
        find_status_icon(desktop, SUN)


if __name__ == "__main__":
    unittest.main()
