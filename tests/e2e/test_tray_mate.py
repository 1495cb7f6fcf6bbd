"""The tray icon on MATE: marco and mate-panel, whose notification area shows D-Bus items (and
X11 ones). The icon shows sharp, its menu acts, and its close saves pelm.ini and ends the
program with 0. The desktop starts once for the module.
"""

import unittest

from panel_desktop import check_icon_menu_and_close, dbus_host_ready, start_desktop


def setUpModule():
    global desktop, host
    desktop, host = start_desktop(["marco", "mate-panel", "umockdev-run"],
                                  [["marco", "--replace"], ["mate-panel"]],
                                  {"XDG_CURRENT_DESKTOP": "MATE"}, dbus_host_ready)


def tearDownModule():
    host.close()
    desktop.stop()


class MateTest(unittest.TestCase):
    def test_icon_is_sharp_its_menu_acts_and_close_saves(self):
        check_icon_menu_and_close(self, desktop)


if __name__ == "__main__":
    unittest.main()
