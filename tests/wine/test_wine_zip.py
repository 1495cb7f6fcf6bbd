"""The Windows zip as users get it: its contents, and pelmor.exe unpacked into a folder with a
Japanese name, started from elsewhere, keeping its pelm.ini beside itself."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import WinePelmor, WineTestCase  # noqa: E402
from desktop import ini_values  # noqa: E402

BUILD_DIR = os.environ.get("PELMOR_BUILD_DIR", "")
VERSION = os.environ.get("PELMOR_VERSION", "")


class ZipTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "package"], check=True,
                       capture_output=True, timeout=600)
        cls.zip_path = os.path.join(BUILD_DIR, f"pelmor-{VERSION}-win64.zip")
        super().setUpClass()

    def test_the_zip_holds_the_program_its_readme_and_the_licence(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            self.assertEqual(sorted(archive.namelist()), ["LICENSE.txt", "README.txt", "pelmor.exe"])
            readme = archive.read("README.txt").decode("utf-8")
            self.assertIn("%APPDATA%\\Pelmor", readme)
            self.assertIn("\r\n", readme)
            self.assertIn("MIT", archive.read("LICENSE.txt").decode("utf-8"))

    def test_unpacked_into_a_japanese_folder_it_runs_and_saves_beside_itself(self):
        root = tempfile.mkdtemp(prefix="pelmor-zip-")
        self.addCleanup(shutil.rmtree, root, True)
        folder = os.path.join(root, "電池モニター")
        with zipfile.ZipFile(self.zip_path) as archive:
            archive.extractall(folder)

        program = WinePelmor(self.desktop)
        shutil.rmtree(program.dir)
        program.dir, program.exe = folder, os.path.join(folder, "pelmor.exe")
        program.ini = os.path.join(folder, "pelm.ini")
        self.addCleanup(program.kill)
        program.start()
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        history, setup = ini_values(program.read_ini())
        self.assertIn(len(history), (1, 2))  # the first sample, and one more if a minute turned
        self.assertEqual((setup["x"], setup["y"]), ("100", "5"))


if __name__ == "__main__":
    unittest.main()
