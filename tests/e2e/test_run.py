"""./run without a display: the first screenshot of the virtual desktop shows the window,
however long the program takes to show it."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from desktop import BIN, history_ini, read_ppm, wait_for

SOURCE_DIR = os.environ.get("PELMOR_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
BLUE = (0, 0, 255)  # the history's trace


class RunScriptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pelmor-run-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.exe = os.path.join(self.dir, "pelmor")
        shutil.copy2(BIN, self.exe)
        with open(os.path.join(self.dir, "pelm.ini"), "w", newline="") as f:
            f.write(history_ini([60] * 30, x=300, y=200))
        os.mkdir(os.path.join(self.dir, "runtime"), 0o700)

    def test_first_screenshot_shows_the_window_of_a_slow_start(self):
        shot = os.path.join(self.dir, "screen.png")
        # A busy machine: the program shows its window only seconds after it was started.
        script = (f'source "{SOURCE_DIR}/scripts/virtual-desktop.sh"; '
                  'start_virtual_desktop notray; trap stop_virtual_desktop EXIT; '
                  f'run_with_screenshots "{shot}" bash -c \'sleep 4; exec "$0"\' "{self.exe}"')
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        env["XDG_RUNTIME_DIR"] = os.path.join(self.dir, "runtime")
        run = subprocess.Popen(["bash", "-c", script], cwd=self.dir, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        self.addCleanup(self.end, run)

        wait_for(lambda: os.path.exists(shot) and os.path.getsize(shot) > 0, timeout=30,
                 what="the first screenshot")
        ppm = os.path.join(self.dir, "screen.ppm")
        wait_for(lambda: subprocess.run(["convert", shot, "-depth", "8", f"ppm:{ppm}"],
                                        capture_output=True).returncode == 0,
                 what="a complete screenshot")
        window = read_ppm(ppm).crop(300, 200, 104, 32)
        trace = {window.pixel(x, y) for x in range(10, 104) for y in range(32)}
        self.assertIn(BLUE, trace, "the first screenshot does not show the window")

        # Ctrl+C ends the program, which saves, and the virtual desktop.
        os.kill(run.pid, signal.SIGINT)
        self.assertEqual(run.wait(15), 0)

    def end(self, run):
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()


if __name__ == "__main__":
    unittest.main()
