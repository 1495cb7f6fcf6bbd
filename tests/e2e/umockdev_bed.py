"""A umockdev test bed whose power supplies a test changes while the program runs.

umockdev sends its uevents through libudev from the process that owns the test bed, and that
process must itself run with umockdev's preload library: so the bed lives in a helper process
(this file run as a script under LD_PRELOAD) that takes one command a line on its standard
input and answers "ok" once it is carried out:
    set <sysfs path> <attribute> <value>
    uevent <sysfs path> <action>
Imported, PowerSupplyBed starts it from a device file and gives the environment that runs a
program in the bed.
"""

import os
import subprocess
import sys

PRELOAD = "libumockdev-preload.so.0"


class PowerSupplyBed:
    def __init__(self, device_file):
        self.proc = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), device_file],
            env={**os.environ, "LD_PRELOAD": PRELOAD}, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True)
        self.root = self.proc.stdout.readline().strip()
        if not self.root:
            raise RuntimeError("the umockdev test bed did not start")

    def env(self):
        """What a program's environment needs to see the bed's devices as the system's."""
        return {"LD_PRELOAD": PRELOAD, "UMOCKDEV_DIR": self.root}

    def command(self, *words):
        self.proc.stdin.write(" ".join(words) + "\n")
        self.proc.stdin.flush()
        if self.proc.stdout.readline().strip() != "ok":
            raise RuntimeError(f"the test bed did not carry out {words}")

    def set_attribute(self, device, name, value):
        self.command("set", device, name, value)

    def uevent(self, device, action="change"):
        self.command("uevent", device, action)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(10)
        self.proc.stdout.close()


def serve(device_file):
    import gi
    gi.require_version("UMockdev", "1.0")
    from gi.repository import UMockdev

    bed = UMockdev.Testbed.new()
    if not bed.add_from_file(device_file):
        sys.exit(1)
    print(bed.get_root_dir(), flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[0] == "set":
            bed.set_attribute(words[1], words[2], words[3])
        elif words[0] == "uevent":
            bed.uevent(words[1], words[2])
        print("ok", flush=True)


if __name__ == "__main__":
    serve(sys.argv[1])
