#!/usr/bin/env bash
# Runs scripts/check-structure on small trees, each holding one fault, and on a clean one.
set -euo pipefail
check=$(cd "$(dirname "$0")/.." && pwd)/check-structure
style=$(cd "$(dirname "$0")/../.." && pwd)/.clang-format
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tree NAME FILE=CONTENT...: a git tree with the repository's format rules and those files.
tree() {
  local dir=$work/$1
  shift
  mkdir -p "$dir"
  cp "$style" "$dir/.clang-format"
  for spec in "$@"; do
    mkdir -p "$dir/$(dirname "${spec%%=*}")"
    printf '%b' "${spec#*=}" >"$dir/${spec%%=*}"
  done
  git -C "$dir" init -q
  git -C "$dir" add -A
}

# expect NAME STATUS TEXT: the check exits with STATUS on tree NAME and says TEXT.
failures=0
expect() {
  local status=0 said
  said=$("$check" --root "$work/$1" 2>&1) || status=$?
  if [[ $status != "$2" || $said != *"$3"* ]]; then
    echo "FAIL $1: exit $status, said: $said (wanted exit $2 and: $3)"
    failures=$((failures + 1))
  fi
}

tree clean 'lib/a.h=#pragma once\n' 'lib/b.cpp=#include "a.h"\n' \
  'app/main.cpp=#include "lib/a.h"\n#include <vector>\n' 'tests/a_test.cpp=#include "a.h"\n'
tree cycle 'lib/a.h=#include "app/b.h"\n' 'app/b.h=#include "lib/a.h"\n'
tree child 'lib/a.h=#pragma once\n' 'lib/sub/b.h=#include "../a.h"\n' 'lib/c.cpp=#include "sub/b.h"\n#include "a.h"\n' \
  'lib/d.h=#include "sub/b.h"\n' 'lib/sub/e.h=#include "lib/d.h"\n'
tree test_include 'lib/a.cpp=#include "tests/fixture.h"\n' 'lib/tests/fixture.h=#pragma once\n'
tree qt 'host_tls/src/a.cpp=#include <QString>\n' 'statusbar/toolkit/qt/b.cpp=#include <QtGui/QImage>\n'
tree format 'lib/a.cpp=int  x;\n'

expect clean 0 ""
expect cycle 1 "folder include cycle: app <-> lib"
expect child 1 "folder include cycle: lib <-> lib/sub"
expect test_include 1 "lib/a.cpp: production code includes the test file lib/tests/fixture.h"
expect qt 1 "host_tls/src/a.cpp: includes Qt (<QString>) outside the Qt backend"
expect format 1 "lib/a.cpp: not formatted as .clang-format says"
[[ $("$check" --root "$work/qt" 2>&1) != *statusbar/toolkit/qt* ]] || { echo "FAIL qt: the backend was blamed"; failures=$((failures + 1)); }
exit $((failures > 0))
