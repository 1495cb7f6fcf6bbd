"""The tray icon in real notification areas from Debian, used as a user would: xfce4-panel's
notification area and gtk-sni-tray-standalone, each under openbox on the virtual display. Both
read the menu through libdbusmenu. A right click on the icon opens the menu; its first item
opens the dialog and its last one closes the program, which saves pelm.ini and exits with 0.
"""

import contextlib
import os
import shutil
import tempfile
import unittest

from desktop import (Desktop, FileWrites, Pelmor, history_ini, ini_values, program_pids,
                     wait_for)
from panel_desktop import (SUN, choose_from_menu, dbus_host_ready, find_status_icon,
                           host_registered, program_with_icons)
from sni_watcher import WATCHER_NAME, TrayHost, name_has_owner
from test_tray_hosts import about_dialog

XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"

# One panel along the bottom edge holding only the notification area.
XFCE_PANEL_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=640;y=786"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def start_xfce4_panel(desktop, config_home):
    """xfce4-panel with its settings daemon, configured as above; returns the panel."""
    folder = os.path.join(config_home, "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(folder)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w", encoding="utf-8") as f:
        f.write(XFCE_PANEL_CONFIG)
    env = {**desktop.env, "XDG_CONFIG_HOME": config_home}
    desktop.spawn([XFCONFD], env=env)
    return desktop.spawn(["xfce4-panel", "--sm-client-disable"], env=env)


def start_gtk_sni_tray(desktop, _config_home):
    """gtk-sni-tray-standalone along the bottom edge, with the watcher of its own."""
    return desktop.spawn(["gtk-sni-tray-standalone", "--bottom", "--watcher"])


class RealHostsTest(unittest.TestCase):
    HOSTS = [("xfce4-panel", start_xfce4_panel), ("gtk-sni-tray-standalone", start_gtk_sni_tray)]

    def setUp(self):
        for name, _start in self.HOSTS:
            self.assertTrue(shutil.which(name), f"{name} is not installed (scripts/install-deps)")

    def open_host(self, start_host):
        """A desktop whose notification area is up and registered with its watcher."""
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.desktop = stack.enter_context(Desktop())
        config_home = tempfile.mkdtemp(prefix="pelmor-host-")
        stack.callback(shutil.rmtree, config_home, True)
        self.host_proc = start_host(self.desktop, config_home)
        self.tray = stack.enter_context(TrayHost(self.desktop))
        # An item that registers while the host is still reading the list may show twice in
        # gtk-sni-tray; a user starts the program into a running panel.
        wait_for(lambda: name_has_owner(self.tray.bus, WATCHER_NAME) and
                 host_registered(self.tray.bus), timeout=20, what="the notification area")
        return stack

    def start(self, stack):
        pelmor = stack.enter_context(Pelmor(self.desktop, ini=history_ini([50, 60], x=210,
                                                                          y=120)))
        stack.callback(pelmor.stderr.close)
        # Listed within a second or two of both being up.
        wait_for(lambda: any(self.tray.pid_of(name) == pelmor.proc.pid
                             for name, _path in self.tray.items()),
                 timeout=3, what="the program's item at the watcher")
        return pelmor

    def icon_centre(self):
        """The centre of the only icon in the host's panel: its coloured pixels, where panels
        draw in shades of grey (every status picture has strong colours)."""
        def find():
            panel = self.panel_window()
            if not panel:
                return None
            left, top, _width, _height = self.desktop.window_geometry(panel)
            image = self.desktop.grab(panel)
            spots = [(x, y) for y in range(image.height) for x in range(image.width)
                     if max(image.pixel(x, y)) - min(image.pixel(x, y)) > 80]
            if not spots:
                return None
            xs, ys = [x for x, _ in spots], [y for _, y in spots]
            return left + (min(xs) + max(xs)) // 2, top + (min(ys) + max(ys)) // 2
        return wait_for(find, what="the icon in the panel")

    def panel_window(self):
        """The host's largest shown window: its panel."""
        windows = self.desktop.windows_of(self.host_proc.pid)
        sized = [(g[2] * g[3], w) for w in windows
                 if (g := self.desktop.window_geometry(w)) and g[2] > 100]
        return max(sized)[1] if sized else None

    def about_dialog(self):
        return about_dialog(self.desktop)

    def test_menu_items_work_from_the_icon(self):
        for name, start_host in self.HOSTS:
            with self.subTest(host=name), self.open_host(start_host) as stack:
                pelmor = self.start(stack)
                icon = self.icon_centre()

                choose_from_menu(self.desktop, icon, first=True)
                dialog = wait_for(self.about_dialog, what="the about dialog")
                self.desktop.xdotool("windowactivate", dialog)
                self.desktop.xdotool("key", "Escape")
                wait_for(lambda: not self.about_dialog(), what="the dialog to close")

                with FileWrites(pelmor.ini) as writes:
                    writes.take()
                    choose_from_menu(self.desktop, icon, first=False)
                    self.assertEqual(pelmor.proc.wait(10), 0)
                    self.assertGreaterEqual(writes.take(), 1)
                history, setup = ini_values(pelmor.read_ini())
                self.assertEqual(history[:2], [50, 60])
                self.assertEqual((setup["x"], setup["y"]), ("210", "120"))


class XfcePanelIconTest(unittest.TestCase):
    """xfce4-panel's notification area in its default 22-pixel slot, with the program
    installed (its icons in a folder of XDG_DATA_DIRS) and from the build tree (which names its
    own icon themes to the panel): the panel looks the item's icon name up in the theme rather
    than shrink the largest picture offered into its slot, so the sun shows as its art at 16
    pixels, every pixel exact; installed, at scale 2 (a slot of 44 device pixels) at 32."""

    def test_named_icon_shows_sharp_installed_and_from_the_build_tree(self):
        for icons, scale in (("installed", 1), ("build tree", 1), ("installed", 2)):
            with self.subTest(icons=icons, scale=scale), contextlib.ExitStack() as stack:
                desktop = stack.enter_context(Desktop())
                desktop.env["GDK_SCALE"] = str(scale)
                pelmor = program_with_icons(stack, desktop, icons)
                config_home = tempfile.mkdtemp(prefix="pelmor-host-")
                stack.callback(shutil.rmtree, config_home, True)
                start_xfce4_panel(desktop, config_home)
                tray = stack.enter_context(TrayHost(desktop))
                wait_for(lambda: dbus_host_ready(tray.bus), timeout=20,
                         what="the notification area")
                pelmor.start()
                find_status_icon(desktop, SUN, factor=scale)
                # Named, with the build tree's themes named too; installed, the panel's own
                # search path has them.
                item = next(item for item in tray.items()
                            if tray.pid_of(item[0]) in program_pids(pelmor.exe))
                self.assertEqual(tray.property(item, "IconName"), "pelmor-sun")
                self.assertEqual(tray.property(item, "IconThemePath"),
                                 "" if icons == "installed" else f"{pelmor.dir}/icons")


if __name__ == "__main__":
    unittest.main()
