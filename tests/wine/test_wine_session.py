"""Start and end of pelmor.exe under Wine: the end of the session, a task manager's close, a
second copy, the name clash, a start that fails, a folder that takes no new files, and a window
brought back after the screen layout changed."""

import glob
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import (PREFIX, PROBE, WINE, WinePelmor, WineTestCase,  # noqa: E402
                          tray_icon_window, wait_for, wine_env)
from desktop import history_ini, ini_values  # noqa: E402


class SessionTest(WineTestCase):
    def start(self, x=300, y=200):
        return self.start_program(history_ini([40] * 30, x=x, y=y))

    def test_end_of_session_writes_the_file_and_ends_the_program(self):
        program = self.start()
        os.remove(program.ini)
        self.desktop.wine("wineboot", "--end-session", timeout=120)
        self.assertEqual(program.wait_exit(60), 0)
        history, setup = ini_values(program.read_ini())
        self.assertEqual(history[:30], [40] * 30)
        self.assertEqual((setup["x"], setup["y"]), ("300", "200"))

    def test_a_task_managers_close_writes_the_file_once_with_the_real_position(self):
        program = self.start(x=420, y=330)
        os.remove(program.ini)
        result = program.taskkill()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(program.wait_exit(60), 0)
        _history, setup = ini_values(program.read_ini())
        self.assertEqual((setup["x"], setup["y"]), ("420", "330"))

    def test_a_second_copy_runs_beside_the_first(self):
        first = self.start()
        second = self.start_program(history_ini([40] * 3, x=500, y=300))
        self.assertNotEqual(first.window, second.window)
        self.assertEqual(second.geometry()[:2], (500, 300))
        for program in (second, first):
            program.taskkill()
        self.assertEqual(second.wait_exit(60), 0)
        self.assertEqual(first.wait_exit(60), 0)

    def test_another_kind_of_object_with_the_name_stops_the_start(self):
        holder = subprocess.Popen([WINE, PROBE, "hold-event", "tovaski-pelmor", "60000"],
                                  env=wine_env(self.desktop.env), stdout=subprocess.PIPE,
                                  text=True)
        self.addCleanup(holder.stdout.close)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "holding")
        program = self.start_program(history_ini([40] * 3), wait_window=False)
        self.assertEqual(program.wait_exit(60), 255)  # -1
        self.assertIsNone(program.find_window())
        self.assertEqual(ini_values(program.read_ini())[0], [40] * 3)  # untouched

    def test_a_failed_start_shows_one_box_that_stays_until_the_user_closes_it(self):
        # Each step leaves more behind to unwind: the main window, the icon's window and icon,
        # the main form with its timer.
        for step in ("main-window", "tray-icon", "form"):
            with self.subTest(step=step):
                program = WinePelmor(self.desktop, ini=history_ini([40] * 3))
                program.env["PELMOR_FAIL_AT"] = step
                try:
                    program.start(wait_window=False)
                    self.check_error_box(program, step)
                finally:
                    program.__exit__(None, None, None)

    def check_error_box(self, program, step):
        # Captioned "Pelmor" like the main window, which must not be there.
        def shown_text():
            code, text = self.desktop.probe("message-box", timeout=120)
            return text if code == 0 else None

        box = wait_for(lambda: program.find_window() or program.proc.poll() is not None,
                       timeout=120, what="the error box")
        self.assertIsNone(program.proc.poll(), "the program ended without a box that stays")
        text = wait_for(shown_text, timeout=60, what="the error box's text")
        self.assertIn(step, text)
        time.sleep(2)  # nobody touches it: it stays
        self.assertEqual(shown_text(), text)
        self.assertIsNone(program.proc.poll())
        self.assertEqual(self.desktop.probe("main-window"), (0, "0"))
        self.assertIsNone(tray_icon_window(self.desktop))
        # A real key press: one sent to the window alone leaves Wine thinking the key is still
        # down, and the next test's box would take it.
        self.desktop.xdotool("windowactivate", box, check=False)
        self.desktop.xdotool("key", "Return")
        self.assertEqual(program.wait_exit(60), 0)

    def test_a_folder_that_takes_no_new_files_sends_the_file_to_application_data(self):
        # An immutable folder refuses new files even to root, as Program Files does to a user.
        program = WinePelmor(self.desktop)
        self.addCleanup(program.__exit__, None, None, None)
        open(os.path.join(program.dir, "stderr.txt"), "w").close()  # the harness's, made first
        if subprocess.run(["chattr", "+i", program.dir], capture_output=True).returncode != 0:
            self.skipTest("this file system cannot make a folder immutable")
        self.addCleanup(subprocess.run, ["chattr", "-i", program.dir], capture_output=True)
        roaming = glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "AppData", "Roaming"))
        self.assertTrue(roaming, "the prefix has no application-data folder")
        folder = os.path.join(roaming[0], "Pelmor")
        shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, folder, True)

        program.start()
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        self.assertFalse(os.path.exists(program.ini))
        with open(os.path.join(folder, "pelm.ini"), "rb") as f:
            history, setup = ini_values(f.read().decode("utf-8"))
        self.assertIn(len(history), (1, 2))  # the first sample, and one more if a minute turned
        self.assertEqual(setup["ontop"], "1")

    def test_a_window_left_outside_every_screen_comes_back(self):
        # Moved off by another program, not by the user: back to where the user put it.
        program = self.start()
        code, _rect = self.desktop.probe("move-off-screen")
        self.assertEqual(code, 0)
        wait_for(lambda: program.geometry() == (300, 200, 104, 32), what="the window back")


if __name__ == "__main__":
    unittest.main()
