#!/usr/bin/env python3
"""Runs the guide's recipes exactly as written, each in a fresh root where the Debian packages
are installed, so the guide cannot drift from what works.

A recipe is a set of fenced blocks, each marked by the comment line before it:
    <!-- recipe NAME[,NAME...]: PATH -->    the block is the file PATH of each named recipe
    <!-- recipe NAME[,NAME...]: output -->  what each named recipe's commands print last
    <!-- recipe NAME: run -->               the commands, run by bash -e in the recipe's directory

usage: run_recipes.py all GUIDE ROOT_TOOL ROOT_WORK   every recipe, each in its own root
       run_recipes.py one GUIDE NAME                  one recipe, here (inside the root)
"""
import os
import re
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- recipe ([\w,-]+): (\S+) -->$")
FENCE = re.compile(r"^```")


def recipes(guide):
    """{name: {"files": {path: text}, "output": text, "run": text}} in the guide's order."""
    found = {}
    lines = open(guide, encoding="utf-8").read().split("\n")
    for i, line in enumerate(lines):
        mark = MARK.match(line)
        if not mark:
            continue
        if i + 1 >= len(lines) or not FENCE.match(lines[i + 1]):
            raise SystemExit(f"{guide}:{i + 1}: a recipe mark not followed by a fenced block")
        end = next(j for j in range(i + 2, len(lines)) if lines[j].startswith("```"))
        text = "\n".join(lines[i + 2:end]) + "\n"
        for name in mark.group(1).split(","):
            recipe = found.setdefault(name, {"files": {}, "output": None, "run": None})
            target = mark.group(2)
            if target in ("output", "run"):
                recipe[target] = text
            else:
                recipe["files"][target] = text
    return found


def run_one(guide, name):
    recipe = recipes(guide)[name]
    if recipe["run"] is None or recipe["output"] is None:
        print(f"FAIL: recipe {name} has no run or no output block")
        return 1
    with tempfile.TemporaryDirectory() as work:
        for path, text in recipe["files"].items():
            os.makedirs(os.path.dirname(os.path.join(work, path)), exist_ok=True)
            with open(os.path.join(work, path), "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run(["bash", "-euo", "pipefail", "-c", recipe["run"]], cwd=work,
                             capture_output=True, text=True, timeout=600)
    # The build tools may print their own lines first: what the host prints comes last.
    if run.returncode != 0 or not run.stdout.endswith(recipe["output"]):
        print(f"FAIL: recipe {name}: exit {run.returncode}\n--- printed\n{run.stdout}"
              f"--- wanted\n{recipe['output']}--- standard error\n{run.stderr}")
        return 1
    print(f"recipe {name}: as the guide says")
    return 0


def run_all(guide, root_tool, root_work):
    names = list(recipes(guide))
    if not names:
        print(f"FAIL: no recipes in {guide}")
        return 1
    # Inside the root the guide is the one the packages installed.
    installed = "/usr/share/doc/brimlock-dev/" + os.path.basename(guide)
    failures = 0
    for name in names:
        failures += subprocess.run([root_tool, "run", root_work, "python3",
                                    os.path.abspath(__file__), "one", installed, name]).returncode != 0
    print(f"{len(names)} recipes run, {failures} failed")
    return 1 if failures else 0


def main():
    mode, *args = sys.argv[1:]
    return run_all(*args) if mode == "all" else run_one(*args)


if __name__ == "__main__":
    sys.exit(main())
