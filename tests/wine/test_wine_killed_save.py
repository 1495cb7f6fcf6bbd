"""pelmor.exe ended hard in the middle of a save, at each moment of it that matters, then
started again: the history and the position survive, and nothing of the save is left over.

The tests' build of the program (pelmor_test_hooks.exe, copied as pelmor.exe) stops inside its
save when PELMOR_TEST_SAVE_PAUSE names a step ("writing": the temporary file half written;
"replacing": the temporary file complete, the old file not yet replaced) and says so on standard
error, so the kill lands exactly there."""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WinePelmor, WineTestCase, wait_for  # noqa: E402

TEST_HOOKS_EXE = os.environ.get("PELMOR_TEST_HOOKS_EXE", "")
from desktop import history_ini, ini_values, whole_save  # noqa: E402

HISTORY = [100 - i % 60 for i in range(150)]
SAVED = history_ini(HISTORY, x=300, y=200)
# The same with no position, as the Linux program saves it where the desktop tells none.
SAVED_WITHOUT_POSITION = SAVED.replace("x=300\r\ny=200\r\n", "")
# Ours, and the backup an interrupted ReplaceFileW leaves (what earlier versions used).
LEFTOVER = re.compile(r"^(\.pelm\.ini\.[0-9A-Za-z]{6}|rf[0-9a-f]{1,4}\.tmp)$", re.IGNORECASE)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8")


class KilledSaveTest(WineTestCase):
    INI = SAVED
    POSITION = (300, 200)  # where the window starts, and is then saved

    def program(self):
        program = WinePelmor(self.desktop, ini=self.INI, program=TEST_HOOKS_EXE)
        self.addCleanup(program.__exit__, None, None, None)
        return program

    def leftovers(self, program):
        return sorted(name for name in os.listdir(program.dir) if LEFTOVER.match(name))

    def kill_at(self, program, step):
        program.env["PELMOR_TEST_SAVE_PAUSE"] = step
        program.start(wait_window=False)
        stderr = os.path.join(program.dir, "stderr.txt")
        wait_for(lambda: f"test pause: {step}" in read(stderr), timeout=60,
                 what=f"the save to stop at {step}")
        program.kill()  # SIGKILL: nothing of the program runs any more
        program.stderr.close()
        del program.env["PELMOR_TEST_SAVE_PAUSE"]

    def restart(self, program):
        """Starts the program again and returns its history and settings once it shows."""
        program.start()
        history, setup = ini_values(program.read_first_save())
        self.assertEqual(history[:150], HISTORY)
        self.assertEqual((int(setup["x"]), int(setup["y"])), self.POSITION)
        self.assertEqual(program.geometry()[:2], self.POSITION)
        self.assertEqual(self.leftovers(program), [])
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        self.assertEqual(ini_values(program.read_ini())[0][:150], HISTORY)
        self.assertEqual(self.leftovers(program), [])
        with open(os.path.join(program.dir, "stderr.txt")) as f:
            return history, f.read()

    def test_the_program_as_shipped_never_stops_in_its_save(self):
        program = WinePelmor(self.desktop, ini=self.INI)
        self.addCleanup(program.__exit__, None, None, None)
        program.env["PELMOR_TEST_SAVE_PAUSE"] = "writing"
        program.start()
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        self.assertEqual(ini_values(program.read_ini())[0][:150], HISTORY)
        self.assertEqual(self.leftovers(program), [])

    def test_killed_while_writing_keeps_the_old_file(self):
        program = self.program()
        self.kill_at(program, "writing")
        self.assertEqual(read(program.ini), self.INI)
        [temporary] = self.leftovers(program)
        self.assertLess(len(read(os.path.join(program.dir, temporary))), len(self.INI))

        history, messages = self.restart(program)
        self.assertGreaterEqual(len(history), 151)  # the restart's own first sample
        self.assertNotIn("recovered", messages)

    def test_killed_before_the_rename_keeps_the_old_file_and_the_next_start_takes_the_new(self):
        program = self.program()
        self.kill_at(program, "replacing")
        self.assertEqual(read(program.ini), self.INI)
        [temporary] = self.leftovers(program)
        self.assertEqual(ini_values(read(os.path.join(program.dir, temporary)))[0][:150],
                         HISTORY)

        history, messages = self.restart(program)
        self.assertGreaterEqual(len(history), 152)  # the killed run's sample is kept
        self.assertIn("Settings recovered from ", messages)
        self.assertIn(temporary, messages)

    def test_kills_in_a_row_lose_nothing(self):
        program = self.program()
        for step in ("replacing", "writing", "replacing"):
            self.kill_at(program, step)
        history, _messages = self.restart(program)
        # Each start adds a sample; the two complete saves that were cut short count.
        self.assertGreaterEqual(len(history), 153)

    def test_what_an_interrupted_replacefilew_left_becomes_the_file_again(self):
        # No pelm.ini: the new file complete under its temporary name, the old one as the
        # backup that ReplaceFileW had moved it to.
        program = self.program()
        os.remove(program.ini)
        backup = os.path.join(program.dir, "rf3c2.tmp")
        with open(backup, "w", newline="") as f:
            f.write(history_ini(HISTORY[:149], x=10, y=10))
        os.utime(backup, (1_600_000_000, 1_600_000_000))
        with open(os.path.join(program.dir, ".pelm.ini.00A1F3"), "w", newline="") as f:
            f.write(self.INI)

        history, messages = self.restart(program)
        self.assertIn(".pelm.ini.00A1F3", messages)
        self.assertEqual(messages.count("recovered"), 1)

    def test_a_whole_save_left_with_no_file_beside_it_becomes_the_file(self):
        # The first save, or the file removed meanwhile; the times say nothing of use.
        program = self.program()
        os.remove(program.ini)
        temporary = os.path.join(program.dir, ".pelm.ini.Q7w2E9")
        with open(temporary, "w", newline="") as f:
            f.write(whole_save(self.INI, 12))
        os.utime(temporary, (1_000_000_000, 1_000_000_000))

        history, messages = self.restart(program)
        self.assertIn("Settings recovered from ", messages)
        self.assertEqual(len(history), 151)

    def test_a_file_planted_by_another_account_is_never_taken(self):
        # Complete, and newer than the file by its count and its time, but not the user's.
        if os.geteuid() != 0:
            self.skipTest("only root can make a file another user's")
        program = self.program()
        planted = os.path.join(program.dir, ".pelm.ini.PLANT1")
        with open(planted, "w", newline="") as f:
            f.write(whole_save(history_ini([1] * 10, x=0, y=0), 1_000_000))
        os.utime(planted, (2_000_000_000, 2_000_000_000))
        os.chown(planted, 65534, 65534)

        program.start()
        history, _setup = ini_values(program.read_first_save())
        self.assertEqual(history[:150], HISTORY)
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        self.assertEqual(ini_values(program.read_ini())[0][:150], HISTORY)
        self.assertEqual(self.leftovers(program), [".pelm.ini.PLANT1"])


class KilledSaveWithoutPositionTest(KilledSaveTest):
    """The same, from a file that holds no position: the window starts at 100, 5."""
    INI = SAVED_WITHOUT_POSITION
    POSITION = (100, 5)

    test_a_file_planted_by_another_account_is_never_taken = None
    # Left by an earlier version, which always saved a position: without one, its whole file
    # cannot be told from one cut off before "x", and only the backup is complete.
    test_what_an_interrupted_replacefilew_left_becomes_the_file_again = None


if __name__ == "__main__":
    unittest.main()
