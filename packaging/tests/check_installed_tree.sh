#!/usr/bin/env bash
# check_installed_tree.sh BUILD_DIR CONSUMERS_DIR WORK_DIR CXX
# Installs BUILD_DIR into a scratch prefix, checks what the CMake package says, then builds every
# consumer project against that prefix only.
set -euo pipefail
build=$1 consumers=$2 work=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
prefix=$work/prefix
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }

# The package's variables name files of this tree.
probe=$work/probe
mkdir -p "$probe"
cat >"$probe/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(probe LANGUAGES CXX)
find_package(Brimlock REQUIRED)
file(WRITE ${CMAKE_BINARY_DIR}/helper "${Brimlock_HELPER}")
CMAKE
cmake -S "$probe" -B "$probe/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/probe.log" 2>&1 || { cat "$work/probe.log" >&2; exit 1; }
helper=$(cat "$probe/build/helper")
[[ $(realpath "$helper") == $(realpath "$prefix/bin/swivane-helper") && -x $helper ]] ||
  { echo "Brimlock_HELPER is '$helper', not the installed helper" >&2; exit 1; }

"$here/build_consumers.sh" "$prefix" "$consumers" "$work/consumers" "$cxx"
echo "installed tree at $prefix is usable"
