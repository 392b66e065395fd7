#!/usr/bin/env bash
# check_jvm_leaks.sh JAVA LIBRARY_DIR CLASSPATH
# Runs the leak driver in a JVM with LeakSanitizer preloaded. The JVM itself keeps much of its
# memory to the end, so only leaks allocated through the bridge or GnuTLS count.
set -euo pipefail
java=$1 libdir=$2 classpath=$3
lsan=$(ls /usr/lib/x86_64-linux-gnu/liblsan.so.0 2>/dev/null || true)
[[ -n $lsan ]] || { echo "liblsan not installed" >&2; exit 77; }
report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT
# The JVM handles SIGSEGV itself; LSan must leave signals alone.
LD_PRELOAD=$lsan LSAN_OPTIONS="exitcode=0:handle_segv=0:allow_user_segv_handler=1:log_path=$report/lsan:fast_unwind_on_malloc=0:malloc_context_size=40" \
    "$java" -Djava.library.path="$libdir" -cp "$classpath" \
    orvel.brimlock.hostsync.LeakDriver 30
shopt -s nullglob
reports=("$report"/lsan*)
# One leak per blank-line-separated block. It is ours when it passes through the bridge or
# GnuTLS and was not allocated by the JVM itself (frame #1), such as the jmethodIDs the JVM keeps
# for the life of a class by design.
ours_only='BEGIN { RS = ""; ORS = "\n\n" }
/(Direct|Indirect) leak/ && /(libbrimlock_host_tls|libgnutls|libnettle|libhogweed)/ {
    if (match($0, /#1 [^\n]*/) && substr($0, RSTART, RLENGTH) ~ /libjvm\.so/) next
    print
}'
ours=0
for file in "${reports[@]}"; do
    leaks=$(awk "$ours_only" "$file")
    if [[ -n $leaks ]]; then
        head -100 <<<"$leaks" >&2
        ours=$((ours + $(grep -c -E '^(Direct|Indirect) leak' <<<"$leaks")))
    fi
done
echo "LeakSanitizer reports: ${#reports[@]}; leaks through the bridge or GnuTLS: $ours"
((ours == 0))
