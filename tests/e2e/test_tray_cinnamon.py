"""The tray icon on Cinnamon: cinnamon itself (muffin, with software GL on the virtual display)
and its status applet, which shows D-Bus items through xapp-sn-watcher. The applet draws the
largest picture an item offers into its 24-pixel slot; the icon must still show sharp, its menu
act, and its close save pelm.ini and end the program with 0. Cinnamon starts once for the
module.
"""

import shutil
import unittest

from panel_desktop import PanelDesktop, check_icon_menu_and_close, wait_for_dbus_host
from sni_watcher import TrayHost
from test_tray_dbus import UMOCKDEV

XAPP_SN_WATCHER = "/usr/libexec/xapps/sn-watcher/xapp-sn-watcher"


def setUpModule():
    global desktop, host
    for program in ("cinnamon", XAPP_SN_WATCHER, UMOCKDEV):
        if not program or not shutil.which(program):
            raise AssertionError(f"{program or 'umockdev-run'} is not installed "
                                 "(scripts/install-deps)")
    desktop = PanelDesktop([["cinnamon", "--replace"], [XAPP_SN_WATCHER]],
                           env={"XDG_CURRENT_DESKTOP": "X-Cinnamon",
                                "LIBGL_ALWAYS_SOFTWARE": "1"})
    desktop.start()
    host = TrayHost(desktop)
    try:
        wait_for_dbus_host(host.bus)
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    host.close()
    desktop.stop()


class CinnamonTest(unittest.TestCase):
    def test_icon_is_sharp_its_menu_acts_and_close_saves(self):
        check_icon_menu_and_close(self, desktop)


if __name__ == "__main__":
    unittest.main()
