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
from desktop import BIN, wait_for


class FatVolumeTest(fat_volumes.SavesOnEachKind, unittest.TestCase):
    def run_program(self, folder):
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
        """Whether the copy has come as far as its handler of SIGTERM, past its start."""
        with open(f"/proc/{copy.pid}/status") as f:
            caught = re.search(r"^SigCgt:\s*([0-9a-f]+)$", f.read(), re.MULTILINE)
        return caught is not None and int(caught.group(1), 16) & (1 << (signal.SIGTERM - 1))


if __name__ == "__main__":
    unittest.main()
