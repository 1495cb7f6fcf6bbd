"""The Windows Installer package as users get it, installed by Wine's msiexec in a fresh prefix:
per user, into %LOCALAPPDATA%\\Programs\\Pelmor, with a Start-menu shortcut and an entry in Apps;
"start at login" only with PELMOR_AUTOSTART=1; upgrades in place; removal takes what it
installed and leaves pelm.ini."""

import getpass
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD_DIR = os.environ.get("PELMOR_BUILD_DIR", "")
VERSION = os.environ.get("PELMOR_VERSION", "")
# A prefix of this test's own, made anew for each run, as a new user's Windows is.
os.environ["PELMOR_E2E_WINEPREFIX"] = os.path.join(BUILD_DIR, "wineprefix-msi")

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_desktop import PREFIX, WINE, WINESERVER, WinePelmor, WineTestCase, wine_env  # noqa: E402
from desktop import history_ini, ini_values, wait_for  # noqa: E402

RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
UNINSTALL_KEYS = [rf"{root}\Software\Microsoft\Windows\CurrentVersion\Uninstall"
                  for root in ("HKCU", "HKLM")]
USER_PRODUCTS_KEY = r"HKCU\Software\Microsoft\Installer\Products"
PUBLISHER = "The Pelmor authors"

PROFILE = os.path.join(PREFIX, "drive_c", "users", getpass.getuser())
INSTALL_FOLDER = os.path.join(PROFILE, "AppData", "Local", "Programs", "Pelmor")
INSTALLED_EXE = os.path.join(INSTALL_FOLDER, "pelmor.exe")
INSTALLED_INI = os.path.join(INSTALL_FOLDER, "pelm.ini")
SHORTCUT = os.path.join(PROFILE, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Pelmor.lnk")
RUN_VALUE = '"C:\\users\\%s\\AppData\\Local\\Programs\\Pelmor\\pelmor.exe"' % getpass.getuser()


def make_package(version, folder):
    """The package target's Windows Installer package for `version`, made into `folder` by the
    build's own CPack configuration (the program inside stays the build's)."""
    subprocess.run(["cpack", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                    "-G", "ZIP", "-B", folder, "-D", f"CPACK_PACKAGE_VERSION={version}",
                    "-D", f"CPACK_PACKAGE_FILE_NAME=pelmor-{version}-win64"],
                   check=True, capture_output=True, timeout=600)
    return os.path.join(folder, f"pelmor-{version}-win64.msi")


def msi_table(msi, table):
    """The rows of one table of a package, as dictionaries by column."""
    lines = subprocess.run(["msiinfo", "export", msi, table], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:]]


def product_code(msi):
    return next(row["Value"] for row in msi_table(msi, "Property")
                if row["Property"] == "ProductCode")


def file_holds_path(path, windows_path):
    """Whether a binary file (a shortcut) names a Windows path, as ANSI or UTF-16 text."""
    with open(path, "rb") as f:
        data = f.read().lower()
    return any(windows_path.lower().encode(codec) in data for codec in ("latin-1", "utf-16-le"))


class WindowsInstallerTest(WineTestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD_DIR, "--target", "package"], check=True,
                       capture_output=True, timeout=600)
        cls.msi = os.path.join(BUILD_DIR, f"pelmor-{VERSION}-win64.msi")
        cls.packages = tempfile.mkdtemp(prefix="pelmor-msi-")
        shutil.rmtree(PREFIX, ignore_errors=True)
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.packages, ignore_errors=True)

    def setUp(self):
        self.assertFalse(os.path.exists(INSTALLED_EXE), "each test starts without Pelmor")
        shutil.rmtree(INSTALL_FOLDER, ignore_errors=True)

    def msiexec(self, option, msi, *properties):
        """msiexec without its user interface; returns its exit code."""
        windows_path = "Z:" + msi.replace("/", "\\")
        return self.desktop.wine("msiexec", option, windows_path, *properties, "/qn",
                                 timeout=300).returncode

    def install(self, msi, *properties):
        self.assertEqual(self.msiexec("/i", msi, *properties), 0)
        self.addCleanup(lambda: os.path.exists(INSTALLED_EXE) and self.msiexec("/x", msi))

    def registry(self, key):
        """The values under a registry key and its subkeys: {subkey: {name: data}}."""
        out = self.desktop.wine("reg", "query", key, "/s").stdout
        keys, values = {}, None
        for line in out.splitlines():
            if line.startswith("HKEY_"):
                values = keys.setdefault(line.strip(), {})
            elif values is not None and (m := re.match(r"\s+(.+?)\s+(REG_\w+)\s+(.*)$", line)):
                values[m.group(1)] = m.group(3)
        return keys

    def run_value(self):
        return self.registry(RUN_KEY).get(RUN_KEY.replace("HKCU", "HKEY_CURRENT_USER"),
                                          {}).get("Pelmor")

    def apps_entries(self):
        """The entries in Apps (installed programs) that name Pelmor, by product code."""
        entries = {}
        for key in UNINSTALL_KEYS:
            for subkey, values in self.registry(key).items():
                if values.get("DisplayName") == "Pelmor":
                    entries[subkey.rsplit("\\", 1)[-1]] = values
        return entries

    def run_installed_program(self):
        """Starts the installed pelmor.exe, waits for its window and ends it; returns the
        pelm.ini it saved."""
        program = WinePelmor(self.desktop)
        self.addCleanup(program.__exit__, None, None, None)
        program.exe, program.ini = INSTALLED_EXE, INSTALLED_INI
        program.start()
        self.assertEqual(program.taskkill().returncode, 0)
        self.assertEqual(program.wait_exit(60), 0)
        return program.read_ini()

    def test_the_package_asks_for_no_elevation_and_runs_no_program_of_its_own(self):
        summary = subprocess.run(["msiinfo", "suminfo", self.msi], check=True,
                                 capture_output=True, text=True).stdout
        source = int(re.search(r"^Source: (\d+)", summary, re.M).group(1))
        self.assertTrue(source & 8, "elevated privileges are not required")
        properties = {row["Property"]: row["Value"] for row in msi_table(self.msi, "Property")}
        self.assertNotIn("ALLUSERS", properties)
        self.assertEqual(properties["ProductVersion"], VERSION)
        self.assertEqual(properties["Manufacturer"], PUBLISHER)
        self.assertEqual(msi_table(self.msi, "CustomAction"), [])
        self.assertEqual({row["Root"] for row in msi_table(self.msi, "Registry")}, {"1"},
                         "HKCU only")
        roots = {row["Directory"] for row in msi_table(self.msi, "Directory")
                 if row["Directory_Parent"] == "TARGETDIR"}
        self.assertEqual(roots, {"LocalAppDataFolder", "ProgramMenuFolder"})

    def test_installs_for_the_user_runs_and_uninstalls_leaving_pelm_ini(self):
        self.install(self.msi)
        self.assertEqual(sorted(os.listdir(INSTALL_FOLDER)), ["LICENSE.txt", "pelmor.exe"])
        self.assertTrue(file_holds_path(SHORTCUT, r"Programs\Pelmor\pelmor.exe"))
        self.assertIsNone(self.run_value())
        entries = self.apps_entries()
        self.assertEqual(list(entries), [product_code(self.msi)])
        entry = entries[product_code(self.msi)]
        self.assertEqual((entry["DisplayVersion"], entry["Publisher"]), (VERSION, PUBLISHER))
        products = [values for values in self.registry(USER_PRODUCTS_KEY).values()
                    if values.get("ProductName") == "Pelmor"]
        self.assertEqual(len(products), 1, "published for this user")
        icon = self.desktop.wine("winepath", "-u", products[0]["ProductIcon"]).stdout.strip()
        self.assertTrue(os.path.isfile(icon), icon)

        history, setup = ini_values(self.run_installed_program())
        self.assertIn(len(history), (1, 2))
        self.assertEqual((setup["x"], setup["y"]), ("100", "5"))
        with open(INSTALLED_INI, "rb") as f:
            saved = f.read()

        self.assertEqual(self.msiexec("/x", self.msi), 0)
        self.assertEqual(os.listdir(INSTALL_FOLDER), ["pelm.ini"])
        with open(INSTALLED_INI, "rb") as f:
            self.assertEqual(f.read(), saved, "the user's history stays")
        self.assertFalse(os.path.lexists(SHORTCUT))
        self.assertEqual(self.apps_entries(), {})
        self.assertEqual(self.registry(r"HKCU\Software\Pelmor"), {})

    def test_with_pelmor_autostart_it_starts_at_login_and_removal_takes_the_run_value(self):
        self.install(self.msi, "PELMOR_AUTOSTART=1")
        self.assertEqual(self.run_value(), RUN_VALUE)
        # A new session: wineboot runs the Run values as Windows does at login.
        subprocess.run([WINESERVER, "-k"], env=wine_env(self.desktop.env), timeout=60)
        subprocess.run([WINESERVER, "-w"], env=wine_env(self.desktop.env), timeout=60)
        # Not through desktop.wine: the program started inherits the output, which would then
        # stay open.
        subprocess.run([WINE, "wineboot"], env=wine_env(self.desktop.env), timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: self.desktop.wine("taskkill", "/f", "/im", "pelmor.exe"))
        wait_for(lambda: self.desktop.run(["xdotool", "search", "--onlyvisible", "--name",
                                           "^Pelmor$"], check=False).stdout.strip(),
                 timeout=60, what="the window of the Pelmor started at login")
        self.assertEqual(self.desktop.wine("taskkill", "/im", "pelmor.exe").returncode, 0)
        wait_for(lambda: os.path.exists(INSTALLED_INI), timeout=60, what="pelm.ini")

        self.assertEqual(self.msiexec("/x", self.msi), 0)
        self.assertIsNone(self.run_value())
        self.assertEqual(os.listdir(INSTALL_FOLDER), ["pelm.ini"])

    def test_upgrades_keep_pelm_ini_and_the_choice_of_start_at_login(self):
        newer = make_package("1.98", os.path.join(self.packages, "newer"))
        newest = make_package("1.99", os.path.join(self.packages, "newest"))
        again = make_package(VERSION, os.path.join(self.packages, "again"))
        self.install(self.msi, "PELMOR_AUTOSTART=1")
        ini = history_ini([60, 61, 62], x=300, y=200)
        with open(INSTALLED_INI, "w", newline="") as f:
            f.write(ini)

        # (package, its properties, the Run value after it)
        steps = [(again, [], RUN_VALUE), (newer, [], RUN_VALUE),
                 (newest, ["PELMOR_AUTOSTART=0"], None)]
        for msi, properties, run_value in steps:
            with self.subTest(msi=os.path.basename(msi), properties=properties):
                self.install(msi, *properties)
                self.assertEqual(list(self.apps_entries()), [product_code(msi)],
                                 "the older version's entry is gone")
                self.assertEqual(self.run_value(), run_value)
                self.assertEqual(sorted(os.listdir(INSTALL_FOLDER)),
                                 ["LICENSE.txt", "pelm.ini", "pelmor.exe"])
                with open(INSTALLED_INI, newline="") as f:
                    self.assertEqual(f.read(), ini)

        self.assertNotEqual(self.msiexec("/i", self.msi), 0, "no downgrade")
        self.assertEqual(list(self.apps_entries()), [product_code(newest)])
        self.assertEqual(self.msiexec("/x", newest), 0)
        self.assertEqual(os.listdir(INSTALL_FOLDER), ["pelm.ini"])


if __name__ == "__main__":
    unittest.main()
