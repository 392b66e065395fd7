# Shared by the scripts: configure and build one of the project's build trees.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${BRIMLOCK_JOBS:-$(nproc)}

# configure_and_build NAME [cmake args...]: build tree at $root/build/NAME
configure_and_build() {
  local name=$1
  shift
  cmake -S "$root" -B "$root/build/$name" -G Ninja "$@"
  cmake --build "$root/build/$name" -j "$jobs"
}

# The release tree's settings: the build's own defaults (Release, GCC), as in the README, so a
# hand-configured build/release is reused as it is.
release_args=(-DCMAKE_BUILD_TYPE=Release)
release_build() {
  configure_and_build release "${release_args[@]}"
}

sanitizer_build() {
  configure_and_build asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
    -DBRIMLOCK_SANITIZE=ON -DBRIMLOCK_FUZZ=ON -DBRIMLOCK_BENCH=OFF
}
