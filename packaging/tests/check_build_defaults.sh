#!/usr/bin/env bash
# check_build_defaults.sh SOURCE_DIR WORK_DIR
# Configured the README's way (no build type, no compiler), a tree builds Release with GCC; the
# scripts then configure the same tree without throwing its cache away. Signing with the demo PKI
# by default, it warns so.
set -euo pipefail
source_dir=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
# The caller's choices would hide the defaults under test.
unset CC CXX CMAKE_BUILD_TYPE
configure() {
  cmake -S "$source_dir" -B "$work/tree" -G Ninja -DBRIMLOCK_BENCH=OFF "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configure failed"; }
}
configure
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$work/tree/CMakeCache.txt" ||
  fail "no build type given, but the tree is '$(grep '^CMAKE_BUILD_TYPE:' "$work/tree/CMakeCache.txt")'"
grep -q "demo PKI made for it alone" "$work/configure.log" ||
  fail "a build with the demo PKI gives no warning at configure time"
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER_ID "\(.*\)")$/\1/p' "$work"/tree/CMakeFiles/*/CMakeCXXCompiler.cmake)
[[ $compiler == GNU ]] || fail "default compiler is '$compiler'"

# shellcheck source=../../scripts/lib.sh
source "$source_dir/scripts/lib.sh"
configure "${release_args[@]}"
! grep -qi "cache to be deleted\|Configure will be re-run" "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "the scripts' settings threw the README build's cache away"; }
echo "Release with GCC by default; the scripts keep the README build's cache"
