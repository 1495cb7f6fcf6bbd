"""The graph area of the real window, pixel for pixel, against the core's rendering of the
same history; and the README's screenshots of the widget and the dialog."""

import math
import os
import shutil
import subprocess
import tempfile
import unittest

from desktop import (RENDER_GRAPH, TEST_DATA, Desktop, Image, Pelmor, history_ini, ini_values,
                     read_ppm, wait_for)

GRAPH_LEFT, GRAPH_WIDTH, GRAPH_HEIGHT = 10, 94, 32
BLUE = (0, 0, 255)
BATTERY_42 = os.path.join(TEST_DATA, "umockdev", "battery_discharging_42.umockdev")


def zigzag_history():
    """120 entries that cross every grid line, touch 0 and 100 and leave the range once."""
    values = [round(50 + 50 * math.sin(i / 7)) for i in range(120)]
    values[40], values[41] = 120, -10  # drawn beyond the frame and clipped
    return values


def discharge_history():
    """178 minutes as a notebook logs them: on external power and full for 25 minutes, then
    on battery, a little faster towards the end; the program's first sample adds 42."""
    return [100] * 25 + [round(99 - 56 * (i / 152) ** 1.1) for i in range(153)]


def enlarged(image, factor):
    """Nearest-neighbour enlargement by a whole factor."""
    rows = []
    for y in range(image.height):
        row = b"".join(bytes(image.pixel(x, y)) * factor for x in range(image.width))
        rows.append(row * factor)
    return Image(image.width * factor, image.height * factor, b"".join(rows))


def saved_history_length(pelmor):
    if not os.path.exists(pelmor.ini):
        return 0
    return len(ini_values(pelmor.read_ini())[0])


class ScreenshotTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop().__enter__()
        self.addCleanup(self.desktop.stop)
        self.scratch = tempfile.mkdtemp(prefix="pelmor-shots-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def start(self, ini, scale=1, wrapper=None, screen_scales=None):
        """Starts a copy at Qt's scale factor `scale` (or with Qt's per-screen factors
        `screen_scales`) and finds its window by its process, so that copies can run side by
        side; under a wrapper the program is the wrapper's child."""
        env = {"QT_SCALE_FACTOR": str(scale)}
        if screen_scales:
            env["QT_SCREEN_SCALE_FACTORS"] = screen_scales
        pelmor = Pelmor(self.desktop, ini=ini, extra_env=env, wrapper=wrapper)
        pelmor.start(wait_window=False)
        self.addCleanup(pelmor.stderr.close)
        self.addCleanup(pelmor.__exit__, None, None, None)
        pelmor.pid = pelmor.proc.pid
        if wrapper:
            pelmor.pid = int(wait_for(lambda: self.desktop.run(
                ["pgrep", "-P", str(pelmor.proc.pid)], check=False).stdout.split(),
                what="the program under its wrapper")[0])
        pelmor.window = wait_for(lambda: self.windows(pelmor), timeout=15,
                                 what="the Pelmor window")[0]
        return pelmor

    def windows(self, pelmor):
        return self.desktop.windows_of(pelmor.pid)

    def core_rendering(self, ini_text):
        ini = os.path.join(self.scratch, "pelm.ini")
        out = os.path.join(self.scratch, "graph.ppm")
        with open(ini, "w", newline="") as f:
            f.write(ini_text)
        subprocess.run([RENDER_GRAPH, ini, out], check=True)
        return read_ppm(out)

    def assert_graph_matches_core(self, pelmor, entries, scale=1):
        """Compares the window's graph area with the core's rendering of the history that the
        program saved after its first sample (whose charge is the machine's own)."""
        wait_for(lambda: saved_history_length(pelmor) > entries, timeout=10,
                 what="the file saved after the first sample")
        while True:
            # A new minute between reading the file and grabbing the window redraws the
            # graph; then compare again.
            text = pelmor.read_ini()
            expected = enlarged(self.core_rendering(text), scale)
            shown = self.desktop.grab(pelmor.window).crop(
                GRAPH_LEFT * scale, 0, GRAPH_WIDTH * scale, GRAPH_HEIGHT * scale)
            if pelmor.read_ini() == text:
                break
        self.assertIn(BLUE, {expected.pixel(x, y) for x in range(expected.width)
                             for y in range(expected.height)}, "no trace in the rendering")
        self.assertEqual(shown.differences(expected)[:10], [])

    def test_graph_area_matches_core_rendering(self):
        # All at once on one desktop: the plain window and ones at Qt's scale factors of 125,
        # 150 and 200 %, and at a screen factor of 150 %, each drawn at the nearest whole
        # factor, pixel for pixel.
        history = zigzag_history()
        # Positions are in the copy's own pixels: x=300 at factor 2 is 600 on the screen.
        copies = [(factor, (qt_scale, screen_scales),
                   self.start(history_ini(history, x=x, y=y), qt_scale,
                              screen_scales=screen_scales))
                  for qt_scale, screen_scales, factor, x, y in (
                      (1, None, 1, 20, 100), (1.25, None, 1, 150, 100), (1.5, None, 2, 150, 100),
                      (2, None, 2, 300, 100), (1, "1.5", 2, 150, 200))]
        for factor, (qt_scale, screen_scales), pelmor in copies:
            with self.subTest(qt_scale=qt_scale, screen_scales=screen_scales):
                self.assertEqual(pelmor.geometry()[2:], (104 * factor, 32 * factor))
                self.assert_graph_matches_core(pelmor, len(history), factor)

    @unittest.skipUnless(shutil.which("umockdev-run"), "umockdev-run is not installed")
    def test_readme_screenshots(self):
        """Writes screenshots/widget.png and screenshots/dialog.png into the build folder: a
        notebook on battery at 42 % after three hours, on a screen scaled twice."""
        folder = os.path.join(os.environ.get("PELMOR_BUILD_DIR", self.scratch), "screenshots")
        os.makedirs(folder, exist_ok=True)
        scale, history = 2, discharge_history()
        pelmor = self.start(history_ini(history, x=300, y=200), scale,
                            wrapper=["umockdev-run", "--device", BATTERY_42, "--"])
        x, y, w, h = pelmor.geometry()
        self.assertEqual((w, h), (104 * scale, 32 * scale))

        # Activated, as it is in use: the strip takes the active caption colour.
        self.desktop.xdotool("mousemove", x + w // 2, y + h // 2)
        self.desktop.xdotool("click", 1)
        wait_for(lambda: self.desktop.grab(pelmor.window).pixel(8 * scale, 16 * scale)
                 != (255, 255, 255), timeout=5, what="the active strip")
        self.assert_graph_matches_core(pelmor, len(history), scale)
        self.assertEqual(ini_values(pelmor.read_ini())[0][-1], 42)
        image = self.desktop.grab(pelmor.window)
        self.assertEqual(image.pixel(4 * scale, 4 * scale), (255, 0, 0))  # on battery: red
        widget = os.path.join(folder, "widget.png")
        self.desktop.run(["import", "-window", pelmor.window, f"png:{widget}"])

        # The dialog, with the window manager's frame around it.
        self.desktop.xdotool("click", 3)
        wait_for(lambda: len(self.windows(pelmor)) > 1, timeout=5, what="the popup menu")
        self.desktop.xdotool("key", "Down", "Return")
        dialog = wait_for(lambda: [w for w in self.windows(pelmor)
                                   if "_NET_WM_WINDOW_TYPE_DIALOG" in
                                   self.desktop.atoms(w, "_NET_WM_WINDOW_TYPE")],
                          timeout=5, what="the dialog")[0]
        dx, dy, dw, dh = self.desktop.window_geometry(dialog)
        self.assertEqual((dw, dh), (246 * scale, 89 * scale))
        left, right, top, bottom = self.desktop.cardinals(dialog, "_NET_FRAME_EXTENTS")
        frame = f"{dw + left + right}x{dh + top + bottom}+{dx - left}+{dy - top}"
        shot = os.path.join(folder, "dialog.png")
        wait_for(lambda: self.desktop.run(["xdotool", "getactivewindow"],
                                          check=False).stdout.strip() == dialog,
                 timeout=5, what="the dialog to take the focus")
        self.desktop.run(["import", "-window", "root", "-crop", frame, "+repage", f"png:{shot}"])
        for path in (widget, shot):
            self.assertGreater(os.path.getsize(path), 0)


if __name__ == "__main__":
    unittest.main()
