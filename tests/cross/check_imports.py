#!/usr/bin/env python3
"""Checks that pelmor.exe can be loaded by Windows 7 SP1: its headers ask for no later Windows,
and it imports only functions of the allow-list, each of which Windows 7 SP1's DLLs export.

An allow-list rather than a list of known newer functions: a new import of any kind fails
here until it has been checked, so the loader can never meet a missing one.

usage: check_imports.py <objdump> <program.exe> <allow-list>
"""

import re
import subprocess
import sys

WINDOWS_7 = (6, 1)


def imports_and_versions(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True,
                          text=True).stdout
    imports = set()
    dll = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).upper()
            continue
        m = re.match(r"\s+[0-9a-f]+\s+\d+\s+([A-Za-z_]\w*)\s*$", line)
        if dll and m:
            imports.add((dll, m.group(1)))
        elif not line.strip() or line.startswith("The "):
            dll = None
    versions = {}
    for field in ("OSystemVersion", "SubsystemVersion"):
        major = int(re.search(rf"Major{field}\s+(\d+)", text).group(1))
        minor = int(re.search(rf"Minor{field}\s+(\d+)", text).group(1))
        versions[field] = (major, minor)
    return imports, versions


def allowed(path):
    with open(path) as f:
        return {tuple(line.split()) for line in f if line.strip() and not line.startswith("#")}


def main(objdump, exe, allow_list):
    imports, versions = imports_and_versions(objdump, exe)
    problems = [f"{dll} {name}: not known to be in Windows 7 SP1"
                for dll, name in sorted(imports - allowed(allow_list))]
    problems += [f"{field} {v[0]}.{v[1]} is later than Windows 7 (6.1)"
                 for field, v in versions.items() if v > WINDOWS_7]
    if not imports:
        problems.append("no imports found: objdump's format has changed")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
