"""The Windows front end's unit tests that need real windows, on the virtual desktop."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WineDesktop  # noqa: E402

WINDOW_TESTS = os.environ.get("PELMOR_WINDOW_TESTS", "")


class WindowedUnitTest(unittest.TestCase):
    def test_the_window_tests_pass(self):
        with WineDesktop() as desktop:
            result = desktop.wine(WINDOW_TESTS, "--gtest_brief=1", timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("PASSED", result.stdout)


if __name__ == "__main__":
    unittest.main()
