#!/usr/bin/env bash
# check_exports.sh LIBRARY: the defined dynamic symbols are exactly the seven JNI methods.
set -euo pipefail
expected=$(printf 'Java_orvel_brimlock_hostsync_NativeHostTls_%s\n' \
    close open outbound peerPin plaintext receive send | sort)
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
    echo "unexpected dynamic symbols in $1:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi
echo "exports: $(wc -l <<<"$actual") JNI methods only"
