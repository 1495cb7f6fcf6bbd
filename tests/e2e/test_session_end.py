"""The ways the program ends: the session's signals and the close command both save pelm.ini
once, with the window's current state, and the program exits with status 0."""

import contextlib
import os
import signal
import subprocess
import time
import unittest

from desktop import (Desktop, FileWrites, Pelmor, history_ini, ini_values, is_viewable,
                     popup_windows, wait_for, wait_for_steady_minute)
from test_tray_x11 import tray_icon_window
from test_window import drag

# Long enough for one start and one ending: the minute sample, which saves as well, must not
# fall into it.
SPAN = 10


class SessionEndTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)

    def start(self, ini, tray=False, extra_env=None):
        if not hasattr(self, "desktop"):
            self.desktop = self.stack.enter_context(Desktop(tray=tray))
        wait_for_steady_minute(SPAN)
        pelmor = Pelmor(self.desktop, ini=ini, extra_env=extra_env)
        self.stack.enter_context(pelmor)
        self.stack.callback(pelmor.stderr.close)
        return pelmor

    def move(self, pelmor, x, y):
        """Drags the window by its strip to (x, y), as the user moves it."""
        left, top, _, _ = pelmor.geometry()
        drag(self.desktop, left + 3, top + 16, x - left, y - top)
        wait_for(lambda: pelmor.geometry()[:2] == (x, y), what="the window to move")

    def open_window_menu(self, pelmor):
        self.desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
        self.desktop.xdotool("click", 3)
        wait_for(lambda: popup_windows(self.desktop, pelmor.proc.pid, besides=[pelmor.window]),
                 what="the window's menu")

    def assert_ends_with_one_save(self, pelmor, end, x, y):
        """Runs `end` and checks the exit status, the single write and what it holds."""
        before, _ = ini_values(pelmor.read_first_save())  # the first sample's save
        self.assertEqual(before[:2], [50, 60])
        self.assertEqual(len(before), 3)
        with FileWrites(pelmor.ini) as writes:
            end()
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertEqual(writes.take(), 1, "pelm.ini written once at the end")
        history, setup = ini_values(pelmor.read_ini())
        self.assertEqual(history, before)
        self.assertEqual(setup, {"ontop": "1", "usetray": "1", "x": str(x), "y": str(y)})

    def test_each_signal_saves_and_exits_zero(self):
        for number, sig in enumerate([signal.SIGTERM, signal.SIGHUP, signal.SIGINT]):
            with self.subTest(signal=sig.name):
                pelmor = self.start(history_ini([50, 60]))
                x, y = 300 + 10 * number, 200
                self.move(pelmor, x, y)
                self.assert_ends_with_one_save(pelmor, lambda: pelmor.proc.send_signal(sig),
                                               x, y)

    def test_close_command_saves_once(self):
        pelmor = self.start(history_ini([50, 60], x=240, y=160))

        def close_from_menu():
            self.open_window_menu(pelmor)
            self.desktop.xdotool("key", "x")

        self.assert_ends_with_one_save(pelmor, close_from_menu, 240, 160)

    def test_signal_while_the_window_is_hidden_saves(self):
        pelmor = self.start(history_ini([50, 60], x=120, y=90), tray=True)
        # A double click on the graph hides the window while the icon is shown.
        wait_for(lambda: tray_icon_window(self.desktop, pelmor),
                 what="the icon in the notification area")
        self.desktop.xdotool("mousemove", "--window", pelmor.window, 50, 16)
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 100, 1)
        wait_for(lambda: not is_viewable(self.desktop, pelmor.window), what="the window to hide")
        self.assert_ends_with_one_save(pelmor, pelmor.proc.terminate, 120, 90)

    def test_signal_while_the_dialog_is_open_saves(self):
        pelmor = self.start(history_ini([50, 60], x=130, y=70))
        self.open_window_menu(pelmor)
        self.desktop.xdotool("key", "a")
        wait_for(lambda: self.desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                           "^Pelmorについて$"], check=False).stdout.strip(),
                 what="the about dialog")
        self.assert_ends_with_one_save(pelmor, pelmor.proc.terminate, 130, 70)


    def test_session_manager_saves_at_the_query_and_ends_with_the_session(self):
        manager = subprocess.Popen([os.environ["PELMOR_SESSION_MANAGER"]], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True)
        self.stack.callback(manager.wait)
        self.stack.callback(manager.kill)
        self.stack.callback(manager.stdout.close)
        self.stack.callback(manager.stdin.close)
        word, address = manager.stdout.readline().split()
        self.assertEqual(word, "listening")

        def tell(command, answer=None):
            manager.stdin.write(command + "\n")
            manager.stdin.flush()
            if answer:
                self.assertEqual(manager.stdout.readline().strip(), answer)

        self.desktop = self.stack.enter_context(Desktop())
        wait_for_steady_minute(SPAN + 5)
        pelmor = self.start(history_ini([50, 60], x=210, y=150),
                            extra_env={"SESSION_MANAGER": address})
        self.assertEqual(manager.stdout.readline().strip(), "registered")
        self.move(pelmor, 260, 180)
        with FileWrites(pelmor.ini) as writes:
            tell("save", "saved")
            self.assertEqual(writes.take(), 1, "saved when the session asks")
            _history, setup = ini_values(pelmor.read_ini())
            self.assertEqual((setup["x"], setup["y"]), ("260", "180"))
            tell("cancel")
            time.sleep(1)
            self.assertIsNone(pelmor.proc.poll(), "runs on after the question and the cancel")
            self.assertTrue(is_viewable(self.desktop, pelmor.window))

            tell("save", "saved")
            self.assertEqual(writes.take(), 1, "the next question saves again")
            tell("die")
            self.assertEqual(pelmor.proc.wait(10), 0)
            self.assertEqual(writes.take(), 0, "not written again when the session ends")


if __name__ == "__main__":
    unittest.main()
