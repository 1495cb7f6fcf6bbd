"""The Debian package that cpack made: its name and fields, its files, the desktop entry, the
AppStream data, the icons, the manual page and lintian's verdict; then the program it carries,
run once from an unpacked copy and, on CI, installed for real and purged again."""

import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

DEB = os.environ["PELMOR_DEB"]
VERSION = os.environ["PELMOR_VERSION"]
REVISION = os.environ["PELMOR_DEBIAN_REVISION"]
APPSTREAM_ID = os.environ["PELMOR_APPSTREAM_ID"]
SOURCE_DIR = os.environ["PELMOR_SOURCE_DIR"]
# This release's package, to upgrade the other release's package to once installed.
UPGRADE_DEB = os.environ.get("PELMOR_UPGRADE_DEB", "")

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
from desktop import Desktop, wait_for  # noqa: E402

# The folders of the hicolor theme that the icons go into, (size, scale): every one, at both
# scales.
ICON_FOLDERS = [(size, scale) for size in (16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512)
                for scale in (1, 2)]
STATUS_ICONS = ["pelmor-sun", "pelmor-green-ball", "pelmor-yellow-ball", "pelmor-warning-sign",
                "pelmor-no-entry-sign"]


def folder_path(size, scale):
    return f"/usr/share/icons/hicolor/{size}x{size}{'' if scale == 1 else f'@{scale}'}"


# The folders whose sizes meet a smaller folder's (hicolor lets each serve two pixels either
# side of its size) hold SVG drawings of the pixels, so that Qt never shrinks their pictures.
DRAWN_SIZES = (24, 36)

# Each icon's picture, its side in pixels and its art: the application icon's picture that
# covers the most of the square when enlarged by a whole factor (the 32-pixel one on a tie), or
# the status image.
ICONS = {}
for size, scale in ICON_FOLDERS:
    side = size * scale
    art = max((32, 16), key=lambda picture: side // picture * picture)
    kind = "svg" if size in DRAWN_SIZES else "png"
    ICONS[f"{folder_path(size, scale)}/apps/pelmor.{kind}"] = (side, f"application_icon_{art}.xpm")
    for index, name in enumerate(STATUS_ICONS):
        xpm = ["sun", "green_ball", "yellow_ball", "warning_sign", "no_entry_sign"][index]
        ICONS[f"{folder_path(size, scale)}/status/{name}.{kind}"] = (side, f"{xpm}.xpm")
# The scalable folder: each picture drawn for 44 pixels, a size hicolor has no folder for; and
# the same pictures as PNG in hicolor's copy under pixmaps, which KDE's loader reads.
SCALABLE_SIDE = 44
for scalable in ("/usr/share/icons/hicolor/scalable/%s.svg",
                 "/usr/share/pixmaps/hicolor/scalable/%s.png"):
    ICONS[scalable % "apps/pelmor"] = (SCALABLE_SIDE, "application_icon_32.xpm")
    for name, xpm in zip(STATUS_ICONS, ["sun", "green_ball", "yellow_ball", "warning_sign",
                                        "no_entry_sign"]):
        ICONS[scalable % f"status/{name}"] = (SCALABLE_SIDE, f"{xpm}.xpm")

EXPECTED_FILES = {
    "/usr/bin/pelmor",
    "/usr/share/applications/pelmor.desktop",
    f"/usr/share/metainfo/{APPSTREAM_ID}.metainfo.xml",
    "/usr/share/man/man1/pelmor.1.gz",
    "/usr/share/doc/pelmor/copyright",
    "/usr/share/doc/pelmor/changelog.Debian.gz",
    *ICONS,
}


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def os_release():
    """The fields of /etc/os-release, the release this test runs on."""
    with open("/etc/os-release", encoding="utf-8") as f:
        return dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', f.read(), re.M))


def sorts_before(older, newer):
    return subprocess.run(["dpkg", "--compare-versions", older, "lt", newer]).returncode == 0


def rgba(path, *convert_options):
    """The pixels of a picture file as RGBA bytes, read by ImageMagick (libpng for a PNG, so a
    broken chunk or checksum fails here)."""
    return subprocess.run(["convert", path, *convert_options, "rgba:-"], check=True,
                          capture_output=True).stdout


def svg_rgba(path):
    """The pixels of one of the theme's SVG pictures as RGBA bytes, at the side it was drawn for:
    it must be nothing but square-edged rectangles on whole pixels, so that a renderer draws it
    exactly."""
    svg = "{http://www.w3.org/2000/svg}"
    root = ElementTree.parse(path).getroot()
    side = int(root.get("width"))
    if (root.tag, root.get("height"), root.get("viewBox"), root.get("shape-rendering")) != (
            f"{svg}svg", str(side), f"0 0 {side} {side}", "crispEdges"):
        raise AssertionError(f"{path}: not a picture of whole pixels: {root.attrib}")
    pixels = bytearray(side * side * 4)
    for rect in root:
        if rect.tag != f"{svg}rect" or set(rect.attrib) - {"x", "y", "width", "height", "fill",
                                                              "fill-opacity"}:
            raise AssertionError(f"{path}: more than rectangles: {rect.tag} {rect.attrib}")
        x, y, width, height = (int(rect.get(k)) for k in ("x", "y", "width", "height"))
        colour = bytes.fromhex(rect.get("fill")[1:])
        alpha = round(float(rect.get("fill-opacity", "1")) * 255)
        for row in range(y, y + height):
            for column in range(x, x + width):
                at = (row * side + column) * 4
                pixels[at:at + 4] = colour + bytes([alpha])
    return bytes(pixels)


def same_pixels(actual, expected):
    """RGBA byte strings equal pixel by pixel; the colour of a fully transparent pixel is free."""
    if len(actual) != len(expected):
        return False
    for i in range(0, len(actual), 4):
        a, e = actual[i:i + 4], expected[i:i + 4]
        if a != e and (a[3], e[3]) != (0, 0):
            return False
    return True


def run_program_once(exe, home):
    """Starts `exe` on a virtual desktop with `home` as HOME (and no XDG_CONFIG_HOME), waits for
    its window and closes it with SIGTERM. Returns the exit status and what it wrote to stderr."""
    runtime = tempfile.mkdtemp(prefix="pelmor-runtime-")
    try:
        with Desktop() as desktop, tempfile.TemporaryFile("w+") as stderr:
            env = dict(desktop.env, HOME=home, XDG_RUNTIME_DIR=runtime)
            env.pop("XDG_CONFIG_HOME", None)
            proc = subprocess.Popen([exe], env=env, cwd=home, stdout=subprocess.DEVNULL,
                                    stderr=stderr)
            try:
                wait_for(lambda: desktop.windows_of(proc.pid), timeout=20,
                         what="the Pelmor window")
                proc.send_signal(signal.SIGTERM)
                status = proc.wait(15)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
            stderr.seek(0)
            return status, stderr.read()
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


class PackageTest(unittest.TestCase):
    """The package as a file, unpacked with dpkg -x into a scratch root."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="pelmor-deb-")
        run(["dpkg-deb", "-x", DEB, cls.root])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def unpacked(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def field(self, name):
        return run(["dpkg-deb", "-f", DEB, name]).stdout.strip()

    def test_name_and_fields_carry_the_project_version(self):
        architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(os.path.basename(DEB), f"pelmor_{VERSION}-{REVISION}_{architecture}.deb")
        self.assertEqual(self.field("Package"), "pelmor")
        self.assertEqual(self.field("Version"), f"{VERSION}-{REVISION}")
        self.assertEqual(self.field("Section"), "utils")
        self.assertNotIn("cmake", self.field("Description").lower())
        depends = self.field("Depends")
        for library in ("libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6", "libxcb1"):
            self.assertRegex(depends, rf"(^|, ){re.escape(library)}\b",
                             "the dependencies come from the binary")
        self.assertRegex(depends, r"(^|, )qt6-wayland\b", "Qt's platform for the layer shell")
        with open(self.unpacked("/usr/bin/pelmor"), "rb") as program:
            self.assertIn(f"Pelmor V{VERSION}".encode(), program.read(),
                          "the dialog shows the package's version")

    def test_version_names_the_debian_release_it_is_built_for(self):
        """Each release's package has a version of its own, between the same revision of the
        release before and that of the release after, so an upgrade of the system upgrades it."""
        system = os_release()
        release, codename = int(system["VERSION_ID"]), system["VERSION_CODENAME"]
        revision = re.fullmatch(rf"(\d+)~deb{release}u1", REVISION)
        self.assertIsNotNone(revision, REVISION)
        revision = revision.group(1)
        version = f"{VERSION}-{REVISION}"
        with gzip.open(self.unpacked("/usr/share/doc/pelmor/changelog.Debian.gz"), "rt") as f:
            headers = [line for line in f if line.startswith("pelmor (")]
        self.assertEqual(headers[:2], [
            f"pelmor ({version}) {codename}; urgency=medium\n",
            f"pelmor ({VERSION}-{revision}) unstable; urgency=medium\n"])
        self.assertEqual([header for header in headers[1:] if "~deb" in header], [],
                         "no other release's entries")

        earlier = [re.match(r"pelmor \((\S+)\)", header).group(1) for header in headers[2:]]
        for older, newer in [*((entry, version) for entry in earlier),
                             (f"{VERSION}-{revision}~deb{release - 1}u1", version),
                             (version, f"{VERSION}-{revision}~deb{release}u2"),
                             (version, f"{VERSION}-{revision}~deb{release + 1}u1"),
                             (version, f"{VERSION}-{revision}")]:
            with self.subTest(older=older, newer=newer):
                self.assertTrue(sorts_before(older, newer))

    def test_holds_exactly_the_listed_files_owned_by_root(self):
        listing = run(["dpkg-deb", "-c", DEB]).stdout.splitlines()
        files = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            path = path[1:]  # "./usr/..." -> "/usr/..."
            self.assertEqual(owner, "root/root", path)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", path)
            else:
                files[path] = mode
        self.assertEqual(set(files), EXPECTED_FILES)
        for path, mode in files.items():
            self.assertEqual(mode, "-rwxr-xr-x" if path == "/usr/bin/pelmor" else "-rw-r--r--",
                             path)

    def test_desktop_entry_and_appstream_data_validate(self):
        entry = self.unpacked("/usr/share/applications/pelmor.desktop")
        run(["desktop-file-validate", entry])
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        for line in ("Exec=pelmor", "Icon=pelmor", "Type=Application", "Terminal=false"):
            self.assertIn(line + "\n", text)
        self.assertRegex(text, r"\n\w+\[ja\]=", "the entry speaks Japanese too")

        metainfo = self.unpacked(f"/usr/share/metainfo/{APPSTREAM_ID}.metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('<launchable type="desktop-id">pelmor.desktop</launchable>', text)
        self.assertRegex(text, rf'<release version="{re.escape(VERSION)}" '
                               r'date="\d{4}-\d\d-\d\d"/>')
        for picture in ("screenshot-widget.png", "screenshot-dialog.png"):
            self.assertIn(f"/{picture}</image>", text)
            self.assertTrue(os.path.isfile(os.path.join(SOURCE_DIR, "docs", picture)))

    def test_icons_are_the_pictures_enlarged_whole_and_centred(self):
        for path, (side, xpm) in ICONS.items():
            with self.subTest(path=path):
                art = os.path.join(SOURCE_DIR, "res", xpm)
                art_side = 32 if xpm.endswith("_32.xpm") else 16
                factor = side // art_side
                expected = rgba(art, "-scale", f"{factor * 100}%", "-background", "none",
                                "-gravity", "center", "-extent", f"{side}x{side}")
                self.assertEqual(len(expected), side * side * 4)
                file = self.unpacked(path)
                actual = svg_rgba(file) if path.endswith(".svg") else rgba(file)
                self.assertTrue(same_pixels(actual, expected))

    def test_manual_page_copyright_and_changelog(self):
        page = self.unpacked("/usr/share/man/man1/pelmor.1.gz")
        result = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                                capture_output=True, text=True,
                                env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        text = run(["man", "-l", page], env=dict(os.environ, MANWIDTH="80")).stdout
        for section in ("NAME", "DESCRIPTION", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertIn(f"\n{section}\n", text)
        self.assertIn(f"Pelmor {VERSION}", text)
        self.assertIn("pelm.ini", text)

        with open(self.unpacked("/usr/share/doc/pelmor/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        licence_body = copyright_text.split("\nLicense: Expat\n")[-1]
        licence_body = "\n".join("" if line == " ." else line[1:]
                                 for line in licence_body.rstrip("\n").split("\n"))
        with open(os.path.join(SOURCE_DIR, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        self.assertIn("Copyright (c) 2026 the Pelmor authors", licence)
        self.assertTrue(licence.rstrip("\n").endswith(licence_body))

        with gzip.open(self.unpacked("/usr/share/doc/pelmor/changelog.Debian.gz"), "rt") as f:
            newest = f.readline()
        self.assertTrue(newest.startswith(f"pelmor ({VERSION}-{REVISION}) "), newest)

    def test_lintian_finds_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--display-info", DEB],
                                capture_output=True, text=True)
        print("\nlintian:\n" + (result.stdout or "(nothing)\n"), file=sys.stderr)
        problems = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual(problems, [])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_unpacked_program_keeps_its_settings_in_the_config_folder(self):
        """A program built for installation writes nothing beside itself, even where it could."""
        home = tempfile.mkdtemp(prefix="pelmor-home-")
        self.addCleanup(shutil.rmtree, home, True)
        bin_dir = self.unpacked("/usr/bin")
        status, stderr = run_program_once(os.path.join(bin_dir, "pelmor"), home)
        self.assertEqual(status, 0, stderr)
        self.assertEqual(os.listdir(bin_dir), ["pelmor"])
        with open(os.path.join(home, ".config", "pelmor", "pelm.ini"), encoding="utf-8") as f:
            self.assertIn("[Setup]", f.read())


@unittest.skipUnless(os.environ.get("CI") == "true" and os.geteuid() == 0,
                     "installs the package system-wide: only on CI's throwaway machine")
class InstalledPackageTest(unittest.TestCase):
    """apt-get install, one run of the menu entry's /usr/bin/pelmor, (for another release's
    package, the upgrade to this release's,) apt-get purge."""

    def apt_get(self, *args):
        run(["apt-get", "-y", "-q", *args], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    def test_installs_runs_from_the_menu_entry_and_purges_clean(self):
        self.apt_get("install", "--no-install-recommends", os.path.abspath(DEB))
        self.addCleanup(subprocess.run, ["apt-get", "-y", "-q", "purge", "pelmor"],
                        capture_output=True)
        listed = run(["dpkg-query", "-L", "pelmor"]).stdout.split()
        installed = {path for path in listed if not os.path.isdir(path)}
        self.assertEqual(installed, EXPECTED_FILES)
        self.assertEqual(run(["man", "-w", "pelmor"]).stdout.strip(),
                         "/usr/share/man/man1/pelmor.1.gz")

        with open("/usr/share/applications/pelmor.desktop", encoding="utf-8") as f:
            command = re.search(r"^Exec=(\S+)$", f.read(), re.MULTILINE).group(1)
        program = shutil.which(command, path="/usr/local/bin:/usr/bin:/bin")
        self.assertEqual(program, "/usr/bin/pelmor")
        home = tempfile.mkdtemp(prefix="pelmor-home-")
        self.addCleanup(shutil.rmtree, home, True)
        status, stderr = run_program_once(program, home)
        self.assertEqual(status, 0, stderr)
        settings = os.path.join(home, ".config", "pelmor", "pelm.ini")
        self.assertTrue(os.path.isfile(settings))
        self.assertFalse(os.path.exists("/usr/bin/pelm.ini"))
        if UPGRADE_DEB:
            self.upgrade_to_this_release_s_package()

        self.apt_get("purge", "pelmor")
        state = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", "pelmor"],
                               capture_output=True, text=True).stdout
        self.assertIn(state, ("", "not-installed"))
        self.assertEqual([path for path in sorted(EXPECTED_FILES) if os.path.lexists(path)], [])
        self.assertFalse(os.path.exists("/usr/share/doc/pelmor"))
        self.assertTrue(os.path.isfile(settings), "the user's settings stay")

    def upgrade_to_this_release_s_package(self):
        """The other release's package, installed, is upgraded by this one's: apt refuses a
        downgrade with -y."""
        self.apt_get("install", "--no-install-recommends", os.path.abspath(UPGRADE_DEB))
        installed = run(["dpkg-query", "-W", "-f=${Version}", "pelmor"]).stdout
        self.assertEqual(installed, run(["dpkg-deb", "-f", UPGRADE_DEB, "Version"]).stdout.strip())
        self.assertTrue(sorts_before(run(["dpkg-deb", "-f", DEB, "Version"]).stdout.strip(),
                                     installed))


if __name__ == "__main__":
    unittest.main()
