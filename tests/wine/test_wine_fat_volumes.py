"""pelmor.exe kept with its pelm.ini on a FAT32 or an exFAT volume, as it is run from a USB
stick or an SD card: a save goes through, and a save cut short is recovered, with nothing left
behind. Skipped where such a volume cannot be mounted (see fat_volumes).

Wine says of every volume it reaches through FUSE that it keeps access lists (a volume it
calls NTFS), so the start's owner check still runs here; which volumes skip it is tested on the
rule itself (win32_file_store_tests)."""

import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import EXE, WinePelmor, WineTestCase  # noqa: E402
import fat_volumes  # noqa: E402


class WineFatVolumeTest(fat_volumes.SavesOnEachKind, WineTestCase):
    def run_program(self, folder):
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


if __name__ == "__main__":
    unittest.main()
