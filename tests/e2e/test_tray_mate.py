"""The tray icon on MATE: marco and mate-panel, whose notification area shows D-Bus items (and
X11 ones). The icon shows sharp, its menu acts, and its close saves pelm.ini and ends the
program with 0. The desktop starts once for the module.
"""

import shutil
import unittest

from panel_desktop import PanelDesktop, check_icon_menu_and_close, wait_for_dbus_host
from sni_watcher import TrayHost
from test_tray_dbus import UMOCKDEV


def setUpModule():
    global desktop, host
    for program in ("marco", "mate-panel", UMOCKDEV):
        if not program or not shutil.which(program):
            raise AssertionError(f"{program or 'umockdev-run'} is not installed "
                                 "(scripts/install-deps)")
    desktop = PanelDesktop([["marco", "--replace"], ["mate-panel"]],
                           env={"XDG_CURRENT_DESKTOP": "MATE"})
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


class MateTest(unittest.TestCase):
    def test_icon_is_sharp_its_menu_acts_and_close_saves(self):
        check_icon_menu_and_close(self, desktop)


if __name__ == "__main__":
    unittest.main()
