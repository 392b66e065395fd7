#!/usr/bin/env bash
# Builds the same consumer with pkg-config only.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2046
"$CXX" -std=c++20 "$here/main.cpp" -o "$OUT" $(pkg-config --cflags --libs brimlock-host-tls)
