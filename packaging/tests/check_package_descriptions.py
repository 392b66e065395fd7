#!/usr/bin/env python3
"""Checks the control fields a user reads first (`apt-cache show`, `apt-cache search`): each
package has a synopsis of its own and a well-formed long description, and a demo PKI build says
so in its version and its description while a vendor build does not.

usage: check_package_descriptions.py demo|vendor DEB...
"""
import subprocess
import sys

DEMO_LINE = "Demo build, not for distribution"


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True,
                          text=True).stdout.rstrip("\n")


def problems(deb, mode):
    description = field(deb, "Description")
    version = field(deb, "Version")
    synopsis, *body = description.split("\n")
    found = []
    if not synopsis.strip() or len(synopsis) > 80 or synopsis.startswith(";"):
        found.append(f"synopsis {synopsis!r}")
    if not body:
        found.append("no long description")
    for line in body:
        # dpkg-deb prints continuation lines with their leading space; " ." is an empty line.
        text = line[1:]
        if not line.startswith(" ") or not text.strip() or text.lstrip().startswith(";"):
            found.append(f"malformed description line {line!r}")
    text = " ".join(line.strip() for line in body)
    demo = DEMO_LINE in text
    if mode == "demo" and not (demo and version.endswith("~demo")):
        found.append(f"no demo mark (version {version}, description {text!r})")
    if mode == "vendor" and (demo or "demo" in version):
        found.append(f"a demo mark on a vendor build (version {version})")
    return synopsis, found


def main():
    mode, *debs = sys.argv[1:]
    failures = []
    synopses = {}
    for deb in debs:
        synopsis, found = problems(deb, mode)
        failures += [f"{deb}: {problem}" for problem in found]
        if synopsis in synopses:
            failures.append(f"{deb} and {synopses[synopsis]} share the synopsis {synopsis!r}")
        synopses[synopsis] = deb
    for failure in failures:
        print("FAIL:", failure)
    print(f"descriptions of {len(debs)} packages checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
