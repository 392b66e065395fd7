#!/usr/bin/env bash
# check_relocated_update.sh BUILD_DIR TEST_APP KEY CHAIN TEAM [TREE]
# An installed tree works on its own: installs BUILD_DIR into a scratch prefix (or copies TREE,
# an installed prefix such as the /usr of unpacked packages), moves the tree elsewhere, hides
# the whole build tree (an empty tmpfs over it, in a private mount namespace) and runs a whole
# update with the moved tree's programs only: the release command builds the signed image, then
# prepare, install with a real host process handing off, status, confirm.
set -euo pipefail
build=$(cd "$1" && pwd) app_binary=$2 key=$3 chain=$4 team=$5 tree=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

if [[ ${BRIMLOCK_BUILD_HIDDEN:-} != "$build" ]]; then
  work=$(mktemp -d)
  trap 'touch "$work"/reports/{1,2}.exit 2>/dev/null || true; rm -rf "$work"' EXIT
  if [[ -n $tree ]]; then
    cp -a "$tree" "$work/first"
  else
    cmake --install "$build" --prefix "$work/first" >"$work/install.log" 2>&1 ||
      { cat "$work/install.log" >&2; exit 1; }
  fi
  mv "$work/first" "$work/moved"
  # What the update needs from outside the installed tree: a host application's program and
  # the vendor's signing identity.
  mkdir "$work/inputs"
  cp "$app_binary" "$work/inputs/TestApp"
  cp "$key" "$chain" "$work/inputs/"
  namespace=(unshare --mount --propagation private)
  [[ $(id -u) -eq 0 ]] || namespace+=(--map-root-user)
  status=0
  BRIMLOCK_BUILD_HIDDEN=$build "${namespace[@]}" bash -c \
    'mount -t tmpfs -o size=1m brimlock-build-hidden "$1" && shift && exec "$@"' _ \
    "$build" "$here/check_relocated_update.sh" "$build" "$work" \
    "$work/inputs/$(basename "$key")" "$work/inputs/$(basename "$chain")" "$team" || status=$?
  exit "$status"
fi

# Inside the namespace: BUILD_DIR is empty now; TEST_APP names the work directory.
work=$2 key=$3 chain=$4 team=$5
[[ -z $(ls -A "$build") ]] || { echo "build tree still visible" >&2; exit 1; }
prefix=$work/moved
helper=$prefix/bin/swivane-helper
codesign=$prefix/libexec/brimlock/swivane-codesign
apps=$work/Applications
target=$apps/Sample.app
app_id=orvel.brimlock.sample
txid=7C9E6679-7425-40DE-944B-E07FC1F90AE7
transaction=$apps/.swivane-$app_id-$txid
mkdir -p "$apps" "$work/reports" "$work/source"

fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() { # wait_for TEST...: polls for up to 30 s
  local i
  for ((i = 0; i < 3000; i++)); do "$@" && return 0; sleep 0.01; done
  return 1
}
gone() { [[ ! -d /proc/$1 ]] || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }
bundle() { # bundle PATH RELEASE: the sample application, unsigned
  mkdir -p "$1/Contents/MacOS" "$1/Contents/Resources"
  cat >"$1/Contents/Info.plist" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>$app_id</string>
  <key>CFBundleExecutable</key><string>TestApp</string>
  <key>SwivaneRelease</key><string>$2</string>
</dict></plist>
PLIST
  echo "$2" >"$1/Contents/Resources/release"
  cp "$work/inputs/TestApp" "$1/Contents/MacOS/TestApp"
}
helper_run() { # helper_run COMMAND PATH [HELPER]: the helper's output; fails with its message
  "${3:-$helper}" "$1" "$2" 2>"$work/stderr" || fail "swivane-helper $1: $(cat "$work/stderr")"
}

echo "release 1 installed and running as the host"
bundle "$target" 1
"$codesign" sign --key "$key" --chain "$chain" "$target" >/dev/null
TESTAPP_EXIT_WHEN_1=$transaction/accepted "$target/Contents/MacOS/TestApp" &
host=$!
wait_for test -e "$work/reports/1.running" || fail "release 1 did not start"

echo "release 2 packed by the installed release command"
bundle "$work/source/Sample.app" 2
fields=$("$prefix/bin/swivane-release" --key "$key" --chain "$chain" \
  "$work/source/Sample.app" "$work/Sample.sqfs")
[[ ! -e $work/source/Sample.app/Contents/_CodeSignature ]] || fail "release command changed its input"
size=$(stat -c %s "$work/Sample.sqfs")
digest=$(sha256sum "$work/Sample.sqfs" | cut -d' ' -f1)
[[ $fields == "{\"size\": $size, \"sha256\": \"$digest\"}" ]] ||
  fail "release command printed '$fields' for $size bytes, sha256 $digest"
cat >"$work/request.json" <<JSON
{"transactionId": "$txid", "target": "$target", "archive": "$work/Sample.sqfs",
 "size": $size, "sha256": "$digest", "appId": "$app_id", "teamId": "$team",
 "installedSequence": 1, "releaseSequence": 2, "hostPid": $host}
JSON

echo "prepare"
prepared=$(helper_run prepare "$work/request.json")
[[ $prepared == "$transaction" ]] || fail "prepare printed '$prepared'"

echo "install: the host hands off and exits, the helper swaps and relaunches"
"$helper" install "$transaction" >"$work/install.out" 2>&1 &
installer=$!
wait_for test -e "$transaction/accepted" || fail "install never accepted"
wait_for gone "$host" || fail "host did not exit"
wait "$installer" || fail "install: $(cat "$work/install.out")"
wait_for test -e "$work/reports/2.running" || fail "release 2 was not opened"
read -r new_pid new_release <"$work/reports/2.running"
[[ $new_release == 2 ]] || fail "relaunched release is '$new_release'"

echo "status and confirm, through a link to the helper from another directory"
mkdir "$work/links"
ln -s "$helper" "$work/links/swivane-helper"
status=$(helper_run status "$transaction" "$work/links/swivane-helper")
[[ $status == installed ]] || fail "status is '$status'"
helper_run confirm "$transaction" "$work/links/swivane-helper" >/dev/null
[[ ! -e $transaction ]] || fail "confirm left the transaction"
[[ $(cat "$target/Contents/Resources/release") == 2 ]] || fail "release 2 not installed"
touch "$work/reports/2.exit"
wait_for gone "$new_pid" || fail "release 2 did not exit"
echo "a whole update ran with the moved installed tree only"
