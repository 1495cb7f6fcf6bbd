"""FAT32 and exFAT volumes, as on a USB stick or an SD card, mounted in a temporary folder. This
machine's kernel may have no FAT driver of its own, so they are mounted through FUSE: FAT32 from
an image by fusefat, exFAT from the same image on a loop device by exfat-fuse. Mounting needs
root, /dev/fuse and those tools; `missing` says what is not there, for a test to skip."""

import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time

from desktop import history_ini, ini_values, save_count, wait_for, whole_save

KINDS = ("FAT32", "exFAT")
_TOOLS = {"FAT32": ("mkfs.fat", "fusefat"), "exFAT": ("mkfs.exfat", "mount.exfat-fuse", "losetup")}


def missing(kind):
    """Why a volume of this kind cannot be mounted here, or None."""
    if os.geteuid() != 0:
        return "mounting a volume needs root"
    if not os.path.exists("/dev/fuse"):
        return "no /dev/fuse"
    for tool in _TOOLS[kind]:
        if not shutil.which(tool, path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin"):
            return f"{tool} is not installed"
    return None


def _run(command):
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=60,
                          env={**os.environ, "PATH": path})


@contextlib.contextmanager
def mounted(kind):
    """A fresh, empty volume of 64 MiB of the kind, mounted; yields its folder."""
    root = tempfile.mkdtemp(prefix="pelmor-volume-")
    image = os.path.join(root, "volume.img")
    folder = os.path.join(root, "volume")
    os.mkdir(folder)
    with open(image, "wb") as f:
        f.truncate(64 << 20)
    loop = None
    try:
        if kind == "FAT32":
            _run(["mkfs.fat", "-F", "32", image])
            _run(["fusefat", "-o", "rw+", image, folder])
        else:
            _run(["mkfs.exfat", image])
            loop = _run(["losetup", "--find", "--show", image]).stdout.strip()
            _run(["mount.exfat-fuse", loop, folder])
        wait_for(lambda: os.path.ismount(folder), what=f"the {kind} volume to be mounted")
        yield folder
    finally:
        _unmount(folder)
        if loop:
            subprocess.run(["losetup", "--detach", loop], capture_output=True, timeout=60)
        if not os.path.ismount(folder):
            shutil.rmtree(root, ignore_errors=True)


def _unmount(folder):
    """Unmounts, waiting out a program that has only just let go of the volume; at the last,
    detaches it lazily, so that no test leaves a mount behind."""
    for _ in range(50):
        if not os.path.ismount(folder):
            return
        if subprocess.run(["umount", folder], capture_output=True, timeout=60).returncode == 0:
            return
        time.sleep(0.1)
    subprocess.run(["umount", "--lazy", folder], capture_output=True, timeout=60)


class SavesOnEachKind:
    """A save and a recovery on each kind of volume, for a test case whose `run_program(folder)`
    runs the program kept in that folder until it has started, ends it the ordinary way, and
    returns what it said on standard error."""

    # Our temporary files, and the backups an interrupted ReplaceFileW leaves on Windows.
    LEFTOVER = re.compile(r"^(\.pelm\.ini\.[0-9A-Za-z]{6}|rf[0-9a-f]{1,4}\.tmp)$", re.IGNORECASE)

    def on_each_kind(self, check):
        for kind in KINDS:
            with self.subTest(kind):
                why = missing(kind)
                if why:
                    self.skipTest(why)
                with mounted(kind) as folder:
                    ini = os.path.join(folder, "pelm.ini")
                    with open(ini, "w", newline="") as f:
                        f.write(whole_save(history_ini([70] * 100, x=300, y=200), 5))
                    check(folder, ini)
                    self.assertEqual([n for n in os.listdir(folder) if self.LEFTOVER.match(n)], [])

    @staticmethod
    def read(path):
        with open(path, newline="") as f:
            return f.read()

    def test_a_save_goes_through(self):
        def check(folder, ini):
            self.assertNotIn("Settings not saved", self.run_program(folder))
            text = self.read(ini)
            self.assertGreater(save_count(text), 5)
            self.assertEqual(ini_values(text)[0][:100], [70] * 100)
        self.on_each_kind(check)

    def test_a_save_cut_short_is_recovered(self):
        def check(folder, ini):
            # What a save killed just before its rename leaves: complete, one count higher.
            with open(os.path.join(folder, ".pelm.ini.0A1B2C"), "w", newline="") as f:
                f.write(whole_save(history_ini([60] * 120, x=300, y=200), 6))
            self.assertIn("Settings recovered from", self.run_program(folder))
            self.assertEqual(ini_values(self.read(ini))[0][:120], [60] * 120)
        self.on_each_kind(check)
