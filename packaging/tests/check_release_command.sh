#!/usr/bin/env bash
# check_release_command.sh PREFIX KEY CHAIN
# The installed swivane-release refuses bad input with a clear message and its exit status, and
# leaves an existing image as it was; a good bundle gives an image whose seal verifies.
set -euo pipefail
prefix=$1 key=$2 chain=$3
release=$prefix/bin/swivane-release
codesign=$prefix/libexec/brimlock/swivane-codesign
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# bundle APP: an application whose executable "Run" is an ELF program of this machine.
bundle() {
  mkdir -p "$1/Contents/MacOS" "$1/Contents/Resources"
  printf '<plist version="1.0"><dict><key>CFBundleExecutable</key><string>Run</string></dict></plist>\n' \
    >"$1/Contents/Info.plist"
  cp /bin/true "$1/Contents/MacOS/Run"
}
bundle "$work/Good.app"
# What prepare's assessment refuses: a script as the executable, a link out of the bundle.
bundle "$work/Script.app"
printf '#!/bin/sh\nexec java -jar app.jar\n' >"$work/Script.app/Contents/MacOS/Run"
chmod 0755 "$work/Script.app/Contents/MacOS/Run"
bundle "$work/Escaping.app"
ln -s /etc/passwd "$work/Escaping.app/Contents/Resources/passwd"
mkdir -p "$work/NoPlist.app/Contents" "$work/NotAnApp"
cp "$work/Good.app/Contents/Info.plist" "$work/NotAnApp/"
ln -s "$work/Good.app" "$work/Link.app"
echo "not a key" >"$work/bad-key.pem"
echo "earlier image" >"$work/existing.sqfs"

# name | expected status | expected text on standard error | arguments
cases=(
  "no arguments|2|Usage: swivane-release|"
  "missing chain|2|Usage: swivane-release|--key $key $work/Good.app $work/existing.sqfs"
  "unknown option|2|Usage: swivane-release|--force --key $key --chain $chain $work/Good.app $work/existing.sqfs"
  "extra argument|2|Usage: swivane-release|--key $key --chain $chain $work/Good.app $work/existing.sqfs more"
  "not an .app|1|must end in .app|--key $key --chain $chain $work/NotAnApp $work/existing.sqfs"
  "symbolic link|1|not an application directory|--key $key --chain $chain $work/Link.app $work/existing.sqfs"
  "no Info.plist|1|no Contents/Info.plist|--key $key --chain $chain $work/NoPlist.app $work/existing.sqfs"
  "unreadable key|1|cannot read the key|--key $work/none.pem --chain $chain $work/Good.app $work/existing.sqfs"
  "signing fails|1|signing Good.app failed|--key $work/bad-key.pem --chain $chain $work/Good.app $work/existing.sqfs"
  "no output directory|1|no such directory|--key $key --chain $chain $work/Good.app $work/none/x.sqfs"
  "script executable|1|Script.app: the execution assessment refuses it: Contents/MacOS/Run is not an ELF executable for this machine|--key $key --chain $chain $work/Script.app $work/existing.sqfs"
  "escaping link|1|Escaping.app: the execution assessment refuses it: link leaves the bundle: Contents/Resources/passwd|--key $key --chain $chain $work/Escaping.app $work/existing.sqfs"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name want_status want_text arguments <<<"$entry"
  status=0
  # shellcheck disable=SC2086 # the table's arguments are words
  "$release" $arguments >"$work/out" 2>"$work/err" || status=$?
  [[ $status == "$want_status" ]] || fail "$name: exit $status, wanted $want_status"
  grep -qF -- "$want_text" "$work/err" || fail "$name: stderr '$(cat "$work/err")'"
  [[ ! -s $work/out ]] || fail "$name: printed '$(cat "$work/out")'"
  [[ $(cat "$work/existing.sqfs") == "earlier image" ]] || fail "$name: the existing image changed"
  [[ -z $(find "$work" -name '.swivane-release.*') ]] || fail "$name: left a partial image"
done

# The good bundle replaces the image; its application's seal verifies against the signer's team.
"$release" --key "$key" --chain "$chain" "$work/Good.app" "$work/existing.sqfs" >"$work/out"
grep -qE '^\{"size": [0-9]+, "sha256": "[0-9a-f]{64}"\}$' "$work/out" || fail "printed '$(cat "$work/out")'"
unsquashfs -q -d "$work/unpacked" "$work/existing.sqfs" >/dev/null
"$codesign" verify "$work/unpacked/Good.app" >/dev/null || fail "the image's application does not verify"
[[ $(readlink "$work/unpacked/Applications") == /Applications ]] || fail "no /Applications link"
[[ ! -e $work/Good.app/Contents/_CodeSignature ]] || fail "the source bundle was changed"

((failures == 0)) || exit 1
echo "swivane-release: ${#cases[@]} refusals and one image checked"
