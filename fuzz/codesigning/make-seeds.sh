#!/bin/sh
# Signed seeds for the fuzzer, made with the build's demo identity: a signed executable
# (selector 3) and two PKCS#7 blobs (selector 2), an executable statement and a seal manifest.
#   make-seeds.sh CODESIGN KEY CHAIN CHECKED_IN_SEEDS OUTPUT_DIR
set -eu
codesign=$1 key=$2 chain=$3 checked_in=$4 out=$5
rm -rf "$out" "$out.work"
mkdir -p "$out" "$out.work/Tiny.app/Contents/Resources"
cp "$checked_in"/* "$out"/
work=$out.work
printf 'tiny executable content\n' > "$work/exe"
content_size=$(wc -c < "$work/exe")
"$codesign" sign --key "$key" --chain "$chain" "$work/exe"
{ printf '\003'; cat "$work/exe"; } > "$out/signed-executable"
{ printf '\002'; tail -c +$((content_size + 1)) "$work/exe" | head -c -38; } > "$out/pkcs7-statement"
printf 'resource\n' > "$work/Tiny.app/Contents/Resources/r"
"$codesign" sign --key "$key" --chain "$chain" "$work/Tiny.app"
{ printf '\002'; cat "$work/Tiny.app/Contents/_CodeSignature/CodeSignature"; } > "$out/pkcs7-seal"
rm -rf "$work"
