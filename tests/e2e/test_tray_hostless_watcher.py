"""The tray icon where a StatusNotifierWatcher runs without a host beside an X11 notification
area, both there before the program starts, as on GNOME Flashback's default panel: the icon
docks in the X11 area (trayer) and no D-Bus item is left at the watcher, whatever Qt version
the program runs on, and the graph's double click hides the window only while that icon is
shown, since nothing else would bring the window back."""

import contextlib
import time
import unittest

from desktop import TRAYER, Desktop, Pelmor, history_ini, is_viewable, wait_for
from sni_watcher import TrayHost, Watcher
from test_tray_hosts import double_click_graph, hidden_by_graph_double_click
from test_tray_x11 import tray_icon_window


def trayer_running(desktop):
    return desktop.run(["xdotool", "search", "--class", "trayer"], check=False).stdout.strip()


class HostlessWatcherTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop(tray=False))
        self.host = self.stack.enter_context(TrayHost(self.desktop))
        self.stack.enter_context(Watcher(self.desktop, host=False))

    def start_trayer(self):
        trayer = self.desktop.spawn(TRAYER)
        wait_for(lambda: trayer_running(self.desktop), what="trayer")
        return trayer

    def test_icon_docks_in_trayer_and_only_then_lets_the_graph_hide_the_window(self):
        trayer = self.start_trayer()
        pelmor = self.stack.enter_context(Pelmor(self.desktop, ini=history_ini([50, 60])))
        self.stack.callback(pelmor.stderr.close)

        icon = wait_for(lambda: tray_icon_window(self.desktop, pelmor),
                        what="the icon docked in trayer")
        self.assertEqual(self.host.items(), [], "an item at a watcher that no host shows")
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")
        self.desktop.xdotool("mousemove", "--window", icon, 8, 8)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)
        wait_for(lambda: is_viewable(self.desktop, pelmor.window), what="the window")

        # trayer ends: no icon shows anywhere, so the graph's double click leaves the window.
        trayer.terminate()
        trayer.wait(5)
        wait_for(lambda: not trayer_running(self.desktop), what="trayer to end")
        self.assertEqual(self.host.items(), [])
        time.sleep(1)  # the program has seen the notification area go by now
        double_click_graph(self.desktop, pelmor)
        time.sleep(0.5)  # a hide would have reached the display by now
        self.assertTrue(is_viewable(self.desktop, pelmor.window))

        # trayer starts again: the icon docks again and the double click hides once more.
        self.start_trayer()
        wait_for(lambda: tray_icon_window(self.desktop, pelmor), what="the icon back in trayer")
        self.assertEqual(self.host.items(), [])
        wait_for(lambda: hidden_by_graph_double_click(self.desktop, pelmor),
                 what="the graph's double click to hide")


if __name__ == "__main__":
    unittest.main()
