"""The entry point: the instance marker, a lock on $XDG_RUNTIME_DIR/tovaski-pelmor.lock that
the first copy holds while it runs, that never keeps a second copy from running, and whose
failure ends the program at once with status 255 (-1), a beep and no window; and the command
line, which the program does not read."""

import contextlib
import fcntl
import os
import signal
import subprocess
import threading
import unittest

from desktop import Desktop, Pelmor, history_ini, is_viewable, wait_for

LOCK_NAME = "tovaski-pelmor.lock"


def lock_is_free(path):
    """Whether nobody holds the lock on `path`; takes it for a moment to find out."""
    with open(path, "r+b") as f:
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(f, fcntl.LOCK_UN)
        return True


def own_window(desktop, pid):
    """The shown main window of one process, or None."""
    found = desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                         "--name", "^Pelmor$"], check=False).stdout.split()
    return found[0] if found else None


class RootEvents:
    """Records what happens to the screen's top-level windows, as xev reports it."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.lines = []
        self.marks = 0
        self.proc = subprocess.Popen(["xev", "-root", "-event", "substructure", "-event",
                                      "property"], env=desktop.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)

    def mark(self):
        """Waits until xev has reported everything up to now; returns the place in lines."""
        self.marks += 1
        name = f"_PELMOR_TEST_MARK_{self.marks}"

        def seen():
            # Set again each time: xev may not have been listening yet.
            self.desktop.run(["xprop", "-root", "-f", name, "8s", "-set", name, "x"])
            return next((i + 1 for i, line in enumerate(self.lines) if f"({name})" in line),
                        None)
        return wait_for(seen, what="xev to catch up")

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.reader.join(5)
        self.proc.stdout.close()


class MarkerTest(unittest.TestCase):
    def setUp(self):
        self.stack = contextlib.ExitStack()
        self.addCleanup(self.stack.close)
        self.desktop = self.stack.enter_context(Desktop())

    def pelmor(self, runtime=None):
        pelmor = Pelmor(self.desktop, ini=history_ini([50, 60]),
                        extra_env={"XDG_RUNTIME_DIR": runtime} if runtime else None)
        self.stack.callback(self.end, pelmor)
        return pelmor

    @staticmethod
    def end(pelmor):
        if getattr(pelmor, "stderr", None):
            pelmor.stderr.close()
        pelmor.__exit__(None, None, None)

    def test_first_copy_holds_the_lock_while_it_runs(self):
        first = self.pelmor().start()
        lock = os.path.join(first.runtime, LOCK_NAME)
        self.assertTrue(os.path.isfile(lock))
        self.assertFalse(lock_is_free(lock))
        self.assertEqual(first.terminate(), 0)
        self.assertTrue(lock_is_free(lock))

    def test_second_copy_runs_like_the_first(self):
        first = self.pelmor().start()
        lock = os.path.join(first.runtime, LOCK_NAME)
        second = self.pelmor(runtime=first.runtime).start(wait_window=False)
        window = wait_for(lambda: own_window(self.desktop, second.proc.pid),
                          what="the second copy's window")
        self.assertNotEqual(window, first.window)
        self.assertTrue(is_viewable(self.desktop, first.window))

        # The first copy owns the marker; once it has gone, nobody does, and the second copy
        # runs on.
        self.assertFalse(lock_is_free(lock))
        self.assertEqual(first.terminate(), 0)
        self.assertTrue(lock_is_free(lock))
        self.assertIsNone(second.proc.poll())
        self.assertEqual(second.terminate(), 0)

    def test_marker_that_cannot_be_made_ends_the_program(self):
        events = RootEvents(self.desktop)
        self.stack.callback(events.close)
        pelmor = self.pelmor()
        os.mkdir(os.path.join(pelmor.runtime, LOCK_NAME))

        start = events.mark()
        pelmor.start(wait_window=False)
        self.assertEqual(pelmor.proc.wait(5), 255)
        end = events.mark()
        made = [line for line in events.lines[start:end]
                if line.startswith(("CreateNotify", "MapNotify"))]
        self.assertEqual(made, [], "no window may appear")
        # With a display, the beep is the display's bell, not the terminal's.
        self.assertNotIn("\a", self.read_stderr(pelmor))

    def test_marker_failure_without_a_display_rings_the_terminal_bell(self):
        pelmor = self.pelmor()
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            pelmor.env.pop(name, None)
        os.mkdir(os.path.join(pelmor.runtime, LOCK_NAME))
        pelmor.start(wait_window=False)
        self.assertEqual(pelmor.proc.wait(5), 255)
        self.assertEqual(self.read_stderr(pelmor), "\a")

    def test_command_line_is_ignored(self):
        pelmor = self.pelmor()
        # Options Qt would take for itself: run off screen, in another style, and say so.
        pelmor.stderr = open(os.path.join(pelmor.dir, "stderr.txt"), "w+")
        pelmor.proc = subprocess.Popen(
            [pelmor.exe, "-platform", "offscreen", "-style", "nosuchstyle", "--help"],
            env=pelmor.env, cwd=pelmor.dir, stdout=subprocess.PIPE, stderr=pelmor.stderr)
        self.stack.callback(pelmor.proc.stdout.close)
        wait_for(lambda: own_window(self.desktop, pelmor.proc.pid),
                 what="the window on the display")
        pelmor.proc.send_signal(signal.SIGTERM)
        self.assertEqual(pelmor.proc.wait(10), 0)
        self.assertEqual(self.read_stderr(pelmor), "")
        self.assertEqual(pelmor.proc.stdout.read(), b"")

    def read_stderr(self, pelmor):
        pelmor.stderr.seek(0)
        return pelmor.stderr.read()


if __name__ == "__main__":
    unittest.main()
