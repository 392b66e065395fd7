#!/usr/bin/env python3
"""Every fixed message the helper can print appears in the host integration guide and in the
manual page, and every failure text of the TLS bridge a host can see appears in the guide, so a
new message cannot ship undocumented; every limit the guide quotes from NativeHostTls has the
value the class gives it; and every table of the guide has as many
cells in each row as in its header, so no row renders broken.

usage: check_messages.py SOURCE_DIR MANUAL_PAGE
"""
import glob
import os
import re
import sys

root, manual_page = sys.argv[1:]
sources = glob.glob(os.path.join(root, "installer/Sources/**/*.cpp"), recursive=True)
# InstallerFailure("..."), possibly with the literal on the next line, and the usage constant.
literal = re.compile(r'InstallerFailure\(\s*(?:std::string\()?"((?:[^"\\]|\\.)+)"')
usage = re.compile(r'kUsage\s*=\s*"([^"]+)"')
messages = set()
for path in sources:
    with open(path, encoding="utf-8") as f:
        text = f.read()
    messages.update(literal.findall(text))
    messages.update(usage.findall(text))
# Messages built around a path or number: the fixed part is documented.
messages.update([" failed with status ", " timed out", "Cannot write result: "])

with open(os.path.join(root, "docs/host-integration.md"), encoding="utf-8") as f:
    guide = f.read().replace("\\|", "|")  # table cells escape the usage line's bars
with open(manual_page, encoding="utf-8") as f:
    manual = re.sub(r"\\f[BIRP]", "", f.read())

failures = []
# The TLS bridge keeps every failure text in one table; each one the host can see is in the
# guide. The signing failure reaches only the TLS engine, which reports a rejected handshake.
with open(os.path.join(root, "host_tls/src/base/failure_messages.hpp"), encoding="utf-8") as f:
    tls_messages = set(re.findall(r'Failure \w+\{"([^"]+)"\}', f.read()))
tls_messages.discard("platform TLS signing failed")
if not tls_messages:
    failures.append("no TLS failure texts found in host_tls/src/base/failure_messages.hpp")
for message in sorted(tls_messages):
    if f'"{message}"' not in guide:
        failures.append(f'TLS failure "{message}" is missing from the guide')

# The guide quotes the bridge's limits by their names in NativeHostTls, each with its value.
with open(os.path.join(root, "host_tls/java/orvel/brimlock/hostsync/NativeHostTls.java"),
          encoding="utf-8") as f:
    constants = {}
    for name, value in re.findall(r"public static final int (\w+) = ([^;]+);", f.read()):
        arithmetic = re.sub(r"[A-Z_]+", lambda m: str(constants[m.group(0)]), value)
        if re.fullmatch(r"[0-9 +*()<]+", arithmetic):  # whole numbers, sums, products, shifts
            constants[name] = eval(arithmetic)
quoted = re.findall(r"`NativeHostTls\.(\w+)`\W{1,3}(\d+)", guide)
if not quoted:
    failures.append("the guide quotes no limit of NativeHostTls")
for name, value in quoted:
    if constants.get(name) != int(value):
        failures.append(f"the guide gives NativeHostTls.{name} as {value}; the class says "
                        f"{constants.get(name, 'nothing')}")

for message in sorted(messages):
    for name, text in (("the guide", guide), ("the manual page", manual)):
        if message not in text:
            failures.append(f'"{message}" is missing from {name}')
checks = 2 * len(messages) + len(tls_messages) + len(quoted)
with open(os.path.join(root, "docs/host-integration.md"), encoding="utf-8") as f:
    lines = f.read().splitlines()
header_cells = None
for number, line in enumerate(lines, 1):
    if not line.startswith("|"):
        header_cells = None
        continue
    cells = len(re.findall(r"(?<!\\)\|", line)) - 1
    if header_cells is None:
        header_cells = cells
        continue
    checks += 1
    if cells != header_cells:
        failures.append(f"guide line {number}: {cells} cells under a header of {header_cells}")

for failure in failures:
    print("FAIL:", failure)
print(f"{checks - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
