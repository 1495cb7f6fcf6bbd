"""The tray icon on Cinnamon: cinnamon itself (muffin, with software GL on the virtual display)
and its status applet, which shows D-Bus items through xapp-sn-watcher. The applet draws the
largest picture an item offers into its 24-pixel slot; the icon must still show sharp, its menu
act, and its close save pelm.ini and end the program with 0. Cinnamon starts once for the
module.
"""

import os
import shutil
import unittest

from desktop import FileWrites, ini_values, is_viewable, wait_for
from panel_desktop import (SUN, PanelDesktop, choose_from_menu, find_status_icon, start_program,
                           wait_for_dbus_host)
from sni_watcher import TrayHost
from test_tray_dbus import UMOCKDEV
from test_tray_hosts import about_dialog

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
        pelmor = start_program(self, desktop)
        # Only the palette's colours, each pixel of the art where it belongs.
        icon = find_status_icon(desktop, SUN)

        choose_from_menu(desktop, icon, first=True)
        dialog = wait_for(lambda: about_dialog(desktop), what="the about dialog")
        desktop.xdotool("windowactivate", dialog)
        desktop.xdotool("key", "Escape")
        wait_for(lambda: not about_dialog(desktop), what="the dialog to close")
        self.assertTrue(is_viewable(desktop, pelmor.window))

        with FileWrites(pelmor.ini) as writes:
            writes.take()
            choose_from_menu(desktop, icon, first=False)
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertGreaterEqual(writes.take(), 1)
        history, setup = ini_values(pelmor.read_ini())
        self.assertEqual(history[:2], [50, 60])
        self.assertEqual((setup["x"], setup["y"]), ("210", "120"))


if __name__ == "__main__":
    unittest.main()
