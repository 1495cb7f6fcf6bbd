"""Copies of the real program saving into one folder at once, while further copies start there
and settle what saves cut short may have left: no save fails, and the folder ends with a whole
pelm.ini and nothing else of ours.

PELMOR_TEST_SAVE_INTERVAL_MS makes each copy save every few milliseconds besides every minute; only
the tests' build of the program (pelmor_test_hooks) reads it.
The copies run on Qt's offscreen platform, where the desktop tells no window position: the
saves hold none, as on a plain Wayland window."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from desktop import (BIN, FileWrites, history_ini, ini_values, save_count, wait_for,
                     wait_for_steady_minute)

TEST_HOOKS_BIN = os.environ.get("PELMOR_TEST_HOOKS_BIN", "")

SAVING_SECONDS = 6
LEFTOVER = re.compile(r"^\.pelm\.ini\.[0-9A-Za-z]{6}$")
# Every save of this version carries the check of its content.
WHOLE_SAVE = re.compile(r"\A; Pelmor settings; a whole save ends with \[Save\] count\r\n"
                        r".*\r\n\[Save\]\r\ncheck=[^\r\n]*\r\ncount=\d+\r\n\Z", re.DOTALL)


class TwoCopiesTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pelmor-copies-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.exe = os.path.join(self.dir, "pelmor")
        shutil.copy2(TEST_HOOKS_BIN, self.exe)
        self.ini = os.path.join(self.dir, "pelm.ini")
        with open(self.ini, "w", newline="") as f:
            f.write(history_ini([70] * 100, x=300, y=200))
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)

    def start(self, name, save_interval_ms=None):
        env = dict(self.env)
        if save_interval_ms:
            env["PELMOR_TEST_SAVE_INTERVAL_MS"] = str(save_interval_ms)
        stderr = open(os.path.join(self.dir, f"{name}.stderr"), "w")
        self.addCleanup(stderr.close)
        copy = subprocess.Popen([self.exe], cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                stderr=stderr)
        self.addCleanup(self.kill, copy)
        return copy

    @staticmethod
    def kill(copy):
        if copy.poll() is None:
            copy.kill()
            copy.wait()

    @staticmethod
    def catches_sigterm(copy):
        """Whether the copy has come as far as its handler of SIGTERM, past its start's
        recovery, so that SIGTERM closes it the ordinary way."""
        with open(f"/proc/{copy.pid}/status") as f:
            caught = re.search(r"^SigCgt:\s*([0-9a-f]+)$", f.read(), re.MULTILINE)
        return caught is not None and int(caught.group(1), 16) & (1 << (signal.SIGTERM - 1))

    def messages(self):
        text = ""
        for name in sorted(os.listdir(self.dir)):
            if name.endswith(".stderr"):
                with open(os.path.join(self.dir, name)) as f:
                    text += f.read()
        return text

    def save_count(self):
        with open(self.ini, "rb") as f:
            text = f.read().decode()
        return save_count(text) if WHOLE_SAVE.match(text) else 0

    def test_copies_saving_at_once_and_copies_starting_meanwhile_lose_no_save(self):
        savers = [self.start(f"saver{i}", save_interval_ms=5) for i in range(2)]
        for saver in savers:
            wait_for(lambda: self.catches_sigterm(saver), timeout=30, what="the copy to start")
        wait_for(lambda: self.save_count() > 20, timeout=30, what="both copies saving")
        starts = 0
        deadline = time.monotonic() + SAVING_SECONDS
        while time.monotonic() < deadline:
            # A start settles leftovers first; its first sample then saves once more.
            starter = self.start(f"starter{starts}")
            wait_for(lambda: self.catches_sigterm(starter), timeout=30, interval=0.02,
                     what="the copy to start")
            starter.send_signal(signal.SIGTERM)
            self.assertEqual(starter.wait(30), 0)
            starts += 1
        for saver in savers:
            self.assertIsNone(saver.poll(), "a saving copy ended early")
            saver.send_signal(signal.SIGTERM)
        for saver in savers:
            self.assertEqual(saver.wait(30), 0)

        self.assertGreater(starts, 3)
        self.assertEqual(self.messages(), "")  # no "Settings not saved", no recovery
        self.assertGreater(self.save_count(), 100)
        with open(self.ini, newline="") as f:
            history, setup = ini_values(f.read())
        self.assertEqual(history[:100], [70] * 100)
        self.assertEqual((setup["x"], setup["y"]), ("300", "200"))
        self.assertEqual([n for n in os.listdir(self.dir) if LEFTOVER.match(n)], [])

    def test_the_program_as_installed_saves_no_more_often_when_asked_to(self):
        shutil.copy2(BIN, self.exe)
        wait_for_steady_minute(6)
        copy = self.start("installed", save_interval_ms=5)
        wait_for(lambda: self.catches_sigterm(copy), timeout=30, what="the copy to start")
        time.sleep(1)  # past the first sample's save
        with FileWrites(self.ini) as writes:
            time.sleep(2)
            self.assertEqual(writes.take(), 0)
        copy.send_signal(signal.SIGTERM)
        self.assertEqual(copy.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
