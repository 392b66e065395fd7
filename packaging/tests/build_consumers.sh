#!/usr/bin/env bash
# build_consumers.sh PREFIX CONSUMERS_DIR WORK_DIR CXX
# Configures, builds and runs every consumer project against the installed tree at PREFIX only.
# A consumer directory holds a CMakeLists.txt (find_package) and may hold a pkg-config.sh that
# builds the same consumer with pkg-config.
set -euo pipefail
prefix=$1 consumers=$2 work=$3 cxx=$4
mkdir -p "$work"
# Quiet on success; the whole log of a failing step on failure.
quiet() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; return 1; }
}
# The library directory is the one holding the pkg-config files (lib or lib/<multiarch>).
pcdir=$(dirname "$(find "$prefix" -name brimlock-statusbar.pc -print -quit)")
[[ $pcdir != . ]] || { echo "no brimlock-statusbar.pc under $prefix" >&2; exit 1; }
libdirs=$(dirname "$pcdir"):$(dirname "$pcdir")/jni
shopt -s nullglob
for dir in "$consumers"/*/; do
  name=$(basename "$dir")
  echo "consumer $name: cmake"
  quiet cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  quiet cmake --build "$work/$name"
  LD_LIBRARY_PATH=$libdirs "$work/$name/consumer"
  if [[ -f "$dir/pkg-config.sh" ]]; then
    echo "consumer $name: pkg-config"
    PKG_CONFIG_PATH="$pcdir" CXX="$cxx" OUT="$work/$name/consumer-pc" \
      quiet bash "$dir/pkg-config.sh"
    LD_LIBRARY_PATH=$libdirs "$work/$name/consumer-pc"
  fi
done
