"""A hidden window never stays out of reach. Hidden by a double click on its icon in an X11
notification area (trayer), it shows again at once when the tray box is cleared in the about
dialog, and 10 to 15 seconds after the notification area went without coming back; a
notification area that comes back in time keeps it hidden. A process that owns the watcher's
bus name without serving it is no D-Bus host: the icon docks in trayer and counts as shown.
"""

import contextlib
import os
import signal
import time
import unittest

from desktop import TRAYER, Desktop, Pelmor, history_ini, is_viewable, wait_for
from sni_watcher import Watcher
from test_tray_hosts import about_dialog, hidden_by_graph_double_click
from test_tray_x11 import tray_icon_window

# The window comes back at the third sampler tick (5 s apart) that finds no icon.
EARLIEST_RETURN = 10
LATEST_RETURN = 15


class ReachableWindowTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop(tray=True))

    def start(self):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60]))
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        return pelmor

    def icon_of(self, pelmor):
        return wait_for(lambda: tray_icon_window(self.desktop, pelmor),
                        what="the icon in the notification area")

    def hide_by_icon(self, pelmor, icon):
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")

    def end_trayer(self):
        for window in self.desktop.run(["xdotool", "search", "--class", "trayer"],
                                       check=False).stdout.split():
            pid = self.desktop.cardinals(window, "_NET_WM_PID")
            if pid:
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid[0], signal.SIGKILL)
        wait_for(lambda: not self.desktop.run(["xdotool", "search", "--class", "trayer"],
                                              check=False).stdout.split(),
                 what="trayer to end")

    def test_clearing_the_tray_box_while_hidden_shows_the_window(self):
        pelmor = self.start()
        icon = self.icon_of(pelmor)
        self.hide_by_icon(pelmor, icon)
        # The about dialog from the icon's menu; the focus starts on OK, the tray box is the
        # second box after it, and Enter confirms.
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", 3)
        time.sleep(0.5)
        self.desktop.xdotool("key", "a")
        wait_for(lambda: about_dialog(self.desktop), what="the about dialog")
        self.desktop.xdotool("key", "--delay", "50", "Tab", "Tab", "space", "Return")
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), timeout=3,
                 what="the window to show at once")
        wait_for(lambda: tray_icon_window(self.desktop, pelmor) is None, what="the icon to go")

    def test_window_comes_back_when_the_notification_area_goes(self):
        pelmor = self.start()
        self.hide_by_icon(pelmor, self.icon_of(pelmor))
        gone = time.monotonic()
        self.end_trayer()
        # Still hidden well within the grace, in case the notification area comes back.
        time.sleep(max(0, EARLIEST_RETURN - 4 - (time.monotonic() - gone)))
        self.assertFalse(is_viewable(self.desktop, pelmor.window))
        wait_for(lambda: is_viewable(self.desktop, pelmor.window),
                 timeout=LATEST_RETURN + 3 - (time.monotonic() - gone),
                 what="the window to come back")

    def test_notification_area_back_in_time_keeps_the_window_hidden(self):
        pelmor = self.start()
        self.hide_by_icon(pelmor, self.icon_of(pelmor))
        self.end_trayer()
        self.desktop.spawn(TRAYER[:-1] + [str(self.desktop.tray_height)])
        self.icon_of(pelmor)
        time.sleep(LATEST_RETURN + 3)
        self.assertFalse(is_viewable(self.desktop, pelmor.window))

    def test_a_watcher_that_does_not_serve_its_name_is_no_host(self):
        self.stack.enter_context(Watcher(self.desktop, serve=False))
        pelmor = self.start()
        icon = self.icon_of(pelmor)
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window to show")


if __name__ == "__main__":
    unittest.main()
