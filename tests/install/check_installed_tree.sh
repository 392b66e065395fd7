#!/usr/bin/env bash
# check_installed_tree.sh BUILD_DIR CONSUMERS_DIR WORK_DIR CXX
# Installs BUILD_DIR into a scratch prefix, then configures, builds and runs every consumer
# project against that prefix only. A consumer directory holds a CMakeLists.txt (find_package)
# and may hold a pkg-config.sh that builds the same consumer with pkg-config.
set -euo pipefail
build=$1 consumers=$2 work=$3 cxx=$4
rm -rf "$work"
prefix=$work/prefix
# Quiet on success; the whole log of a failing step on failure.
quiet() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; return 1; }
}
mkdir -p "$work"
quiet cmake --install "$build" --prefix "$prefix"

test -x "$prefix/bin/swivane-helper" || { echo "swivane-helper not installed" >&2; exit 1; }
test -f "$prefix/lib/cmake/Brimlock/BrimlockConfig.cmake" || { echo "no BrimlockConfig.cmake" >&2; exit 1; }

shopt -s nullglob
for dir in "$consumers"/*/; do
  name=$(basename "$dir")
  echo "consumer $name: cmake"
  quiet cmake -S "$dir" -B "$work/$name" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  quiet cmake --build "$work/$name"
  LD_LIBRARY_PATH="$prefix/lib" "$work/$name/consumer"
  if [[ -f "$dir/pkg-config.sh" ]]; then
    echo "consumer $name: pkg-config"
    PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CXX="$cxx" OUT="$work/$name/consumer-pc" \
      bash "$dir/pkg-config.sh"
    LD_LIBRARY_PATH="$prefix/lib" "$work/$name/consumer-pc"
  fi
done
echo "installed tree at $prefix is usable"
