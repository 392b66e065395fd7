#!/usr/bin/env bash
# check_exports.sh LIBRARY: the defined dynamic symbols are exactly the seven JNI methods, each in
# the version node BRIMLOCK_HOST_TLS_1, and the node itself.
set -euo pipefail
expected=$( (echo BRIMLOCK_HOST_TLS_1
    printf 'Java_orvel_brimlock_hostsync_NativeHostTls_%s@@BRIMLOCK_HOST_TLS_1\n' \
      close open outbound peerPin plaintext receive send) | sort)
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [[ "$actual" != "$expected" ]]; then
    echo "unexpected dynamic symbols in $1:" >&2
    diff <(echo "$expected") <(echo "$actual") >&2 || true
    exit 1
fi
echo "exports: $(($(wc -l <<<"$actual") - 1)) JNI methods only, versioned"
