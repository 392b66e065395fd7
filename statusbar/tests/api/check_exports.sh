#!/bin/sh
# check_exports.sh LIBRARY: the library's dynamic symbol table defines exactly the three entry
# points (plus nothing but versioning markers).
set -eu
lib=$1
defined=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^$' | sort)
expected=$(printf '%s\n' bl_statusbar_create bl_statusbar_dispose bl_statusbar_update)
if [ "$defined" != "$expected" ]; then
  echo "unexpected dynamic symbols in $lib:" >&2
  echo "$defined" >&2
  exit 1
fi
echo "exports: $(echo $defined)"
