"""pelmor.exe kept with its pelm.ini on a FAT32 or an exFAT volume, as it is run from a USB
stick or an SD card: a save goes through, and a save cut short is recovered, with nothing left
behind. Skipped where such a volume cannot be mounted (see fat_volumes).

Wine says of every volume it reaches through FUSE that it keeps access lists (a volume it
calls NTFS), so the start's owner check still runs here; which volumes skip it is tested on the
rule itself (win32_file_store_tests)."""

import os
import re
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import EXE, WinePelmor, WineTestCase  # noqa: E402
from desktop import history_ini, ini_values, save_count, whole_save  # noqa: E402
import fat_volumes  # noqa: E402

LEFTOVER = re.compile(r"^(\.pelm\.ini\.[0-9A-Za-z]{6}|rf[0-9a-f]{1,4}\.tmp)$", re.IGNORECASE)


class WineFatVolumeTest(WineTestCase):
    def run_from(self, folder):
        """Runs pelmor.exe from the folder until its window shows, then ends it as a task
        manager does; returns what it said on standard error."""
        program = WinePelmor(self.desktop)
        self.addCleanup(program.__exit__, None, None, None)
        # The program and its pelm.ini on the volume; its standard error stays in its own
        # folder, as a file on the volume may not show what one process wrote to another.
        program.exe = os.path.join(folder, "pelmor.exe")
        program.ini = os.path.join(folder, "pelm.ini")
        shutil.copyfile(EXE, program.exe)  # FAT keeps no modes to copy
        program.start()
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        program.stderr.seek(0)
        return program.stderr.read()

    def on_each_volume(self, check):
        for kind in fat_volumes.KINDS:
            with self.subTest(kind):
                why = fat_volumes.missing(kind)
                if why:
                    self.skipTest(why)
                with fat_volumes.mounted(kind) as folder:
                    check(folder)

    @staticmethod
    def read(path):
        with open(path, newline="") as f:
            return f.read()

    def test_a_save_goes_through(self):
        def check(folder):
            ini = os.path.join(folder, "pelm.ini")
            with open(ini, "w", newline="") as f:
                f.write(whole_save(history_ini([70] * 100, x=300, y=200), 5))
            self.run_from(folder)
            text = self.read(ini)
            self.assertGreater(save_count(text), 5)
            self.assertEqual(ini_values(text)[0][:100], [70] * 100)
            self.assertEqual([n for n in os.listdir(folder) if LEFTOVER.match(n)], [])
        self.on_each_volume(check)

    def test_a_save_cut_short_is_recovered(self):
        def check(folder):
            ini = os.path.join(folder, "pelm.ini")
            with open(ini, "w", newline="") as f:
                f.write(whole_save(history_ini([70] * 100, x=300, y=200), 5))
            with open(os.path.join(folder, ".pelm.ini.0A1B2C"), "w", newline="") as f:
                f.write(whole_save(history_ini([60] * 120, x=300, y=200), 6))
            self.assertIn("Settings recovered from", self.run_from(folder))
            self.assertEqual(ini_values(self.read(ini))[0][:120], [60] * 120)
            self.assertEqual([n for n in os.listdir(folder) if LEFTOVER.match(n)], [])
        self.on_each_volume(check)


if __name__ == "__main__":
    unittest.main()
