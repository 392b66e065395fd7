#!/bin/sh
# check_exports.sh LIBRARY: the library's dynamic symbol table defines exactly the three entry
# points, each in the version node BRIMLOCK_STATUSBAR_1, and the node itself.
set -eu
lib=$1
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | sort)
expected=$(printf '%s\n' BRIMLOCK_STATUSBAR_1 bl_statusbar_create@@BRIMLOCK_STATUSBAR_1 \
  bl_statusbar_dispose@@BRIMLOCK_STATUSBAR_1 bl_statusbar_update@@BRIMLOCK_STATUSBAR_1 | sort)
if [ "$defined" != "$expected" ]; then
  echo "unexpected dynamic symbols in $lib:" >&2
  echo "$defined" >&2
  exit 1
fi
echo "exports: $(echo $defined)"
