"""The program kept with its pelm.ini on a FAT32 or an exFAT volume, as it is run from a USB
stick or an SD card: a save goes through, and a save cut short is recovered, with nothing left
behind. Skipped where such a volume cannot be mounted (see fat_volumes)."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import fat_volumes
from desktop import BIN, history_ini, ini_values, save_count, wait_for, whole_save

LEFTOVER = re.compile(r"^\.pelm\.ini\.[0-9A-Za-z]{6}$")


class FatVolumeTest(unittest.TestCase):
    def run_program(self, folder):
        """Runs the program from the folder until it has started, then ends it the ordinary
        way; returns what it said on standard error."""
        exe = os.path.join(folder, "pelmor")
        shutil.copyfile(BIN, exe)  # FAT keeps no modes to copy
        runtime = tempfile.mkdtemp(prefix="pelmor-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        with tempfile.TemporaryFile("w+") as stderr:
            copy = subprocess.Popen([exe], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
            try:
                wait_for(lambda: self.catches_sigterm(copy), timeout=30, what="the copy to start")
                copy.send_signal(signal.SIGTERM)
                self.assertEqual(copy.wait(30), 0)
            finally:
                if copy.poll() is None:
                    copy.kill()
                    copy.wait()
            stderr.seek(0)
            return stderr.read()

    @staticmethod
    def catches_sigterm(copy):
        with open(f"/proc/{copy.pid}/status") as f:
            caught = re.search(r"^SigCgt:\s*([0-9a-f]+)$", f.read(), re.MULTILINE)
        return caught is not None and int(caught.group(1), 16) & (1 << (signal.SIGTERM - 1))

    def on_each_kind(self, check):
        for kind in fat_volumes.KINDS:
            with self.subTest(kind):
                why = fat_volumes.missing(kind)
                if why:
                    self.skipTest(why)
                with fat_volumes.mounted(kind) as folder:
                    check(folder)

    def read(self, path):
        with open(path, newline="") as f:
            return f.read()

    def test_a_save_goes_through(self):
        def check(folder):
            ini = os.path.join(folder, "pelm.ini")
            with open(ini, "w", newline="") as f:
                f.write(whole_save(history_ini([70] * 100, x=300, y=200), 5))
            self.assertEqual(self.run_program(folder), "")
            text = self.read(ini)
            self.assertGreater(save_count(text), 5)
            history, _setup = ini_values(text)
            self.assertEqual(history[:100], [70] * 100)
            self.assertEqual([n for n in os.listdir(folder) if LEFTOVER.match(n)], [])
        self.on_each_kind(check)

    def test_a_save_cut_short_is_recovered(self):
        def check(folder):
            ini = os.path.join(folder, "pelm.ini")
            with open(ini, "w", newline="") as f:
                f.write(whole_save(history_ini([70] * 100, x=300, y=200), 5))
            # What a save killed just before its rename leaves: complete, one count higher.
            with open(os.path.join(folder, ".pelm.ini.Ab3xZ9"), "w", newline="") as f:
                f.write(whole_save(history_ini([60] * 120, x=300, y=200), 6))
            self.assertIn("Settings recovered from", self.run_program(folder))
            history, _setup = ini_values(self.read(ini))
            self.assertEqual(history[:120], [60] * 120)
            self.assertEqual([n for n in os.listdir(folder) if LEFTOVER.match(n)], [])
        self.on_each_kind(check)


if __name__ == "__main__":
    unittest.main()
