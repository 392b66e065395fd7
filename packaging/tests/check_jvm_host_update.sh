#!/usr/bin/env bash
# check_jvm_host_update.sh PREFIX SOURCE_DIR KEY CHAIN TEAM
# A JVM host made with the JDK's own tools updates itself end to end: the guide's recipe (run as
# the guide writes it) makes releases 1 and 2 of docs/examples/UpdatingHost.java with
# packaging/jvm-bundle and the installed swivane-release; the guide's first-copy steps install
# release 1; release 1, started from its bundle, runs prepare and install through ProcessBuilder
# with the environment its launcher left and exits; the helper relaunches release 2, which runs
# status and confirm. Release 2 must then run from the bundle, the transaction be gone and
# release 1 not be left behind.
set -euo pipefail
prefix=$1 source=$2 key=$3 chain=$4 team=$5
app_id=orvel.brimlock.example

work=$(mktemp -d)
state=$work/home/.local/state/$app_id
pids=()
cleanup() {
  touch "$state"/stop-{1,2} 2>/dev/null || true
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() { # wait_for SECONDS TEST...: polls
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 50; i++)); do "$@" && return 0; sleep 0.02; done
  return 1
}
gone() { [[ ! -d /proc/$1 ]] || grep -q '^State:.*Z' "/proc/$1/status" 2>/dev/null; }

# The guide's code block after the marker <!-- bundle recipe: NAME --> (run by this test, not by
# docs/tests/run_recipes.py: it needs the vendor's key and the stage).
recipe() {
  awk -v marker="<!-- bundle recipe: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$source/docs/host-integration.md"
}
bundle_recipe=$(recipe jvm-bundle)
first_copy=$(recipe first-copy)
[[ -n $bundle_recipe && -n $first_copy ]] || fail "the guide's recipes are missing"

export HOME=$work/home
unset XDG_STATE_HOME
mkdir -p "$HOME" "$work/build/input"
export PATH=$source/packaging:$prefix/bin:$PATH
cd "$work/build"
cp "$key" developer-id-key.pem
cp "$chain" developer-id-chain.pem

echo "the host's jar, then releases 1 and 2 by the guide's recipe"
javac -d classes "$source/docs/examples/UpdatingHost.java"
jar --create --file input/updating-host.jar -C classes .
for release in 1 2; do
  release=$release bash -euo pipefail -c "$bundle_recipe" >"release-$release.fields"
done
read -r fields <release-2.fields
size=$(stat -c %s UpdatingHost-2.sqfs)
digest=$(sha256sum UpdatingHost-2.sqfs | cut -d' ' -f1)
[[ $fields == "{\"size\": $size, \"sha256\": \"$digest\"}" ]] || fail "swivane-release printed '$fields'"

echo "release 1 installed by the guide's first-copy steps"
bash -euo pipefail -c "$first_copy"
target=$HOME/Applications/UpdatingHost.app
launcher=$target/Contents/MacOS/UpdatingHost
[[ -x $launcher ]] || fail "no installed launcher"

echo "release 2 offered; release 1 updates itself"
mkdir -p "$state"
cat >"$state/offer.properties" <<OFFER
archive=$work/build/UpdatingHost-2.sqfs
size=$size
sha256=$digest
releaseSequence=2
teamId=$team
helper=$prefix/bin/swivane-helper
OFFER
cd /
"$launcher" >"$work/release-1.log" 2>&1 &
pids+=($!)
old=$!

# Settled once release 2 confirmed, either release reported a failure, or the helper noted
# that the relaunched release ended at once.
settled() {
  local transaction
  transaction=$(cat "$state/transaction" 2>/dev/null || true)
  [[ -e $state/confirmed-2 || -e $state/failed-1 || -e $state/failed-2 ]] ||
    [[ -n $transaction && -s $transaction/relaunch ]]
}
if ! wait_for 90 settled || [[ ! -e $state/confirmed-2 ]]; then
  [[ ! -e $state/failed-1 ]] || fail "release 1: $(cat "$state/failed-1")"
  [[ ! -e $state/failed-2 ]] || fail "release 2: $(cat "$state/failed-2")"
  transaction=$(cat "$state/transaction" 2>/dev/null || true)
  status=$([[ -n $transaction ]] && "$prefix/bin/swivane-helper" status "$transaction" 2>&1 || true)
  fail "release 2 never confirmed (status: '$status'; install: '$(cat "$state/install.err" 2>/dev/null)'; release 1: '$(cat "$work/release-1.log")')"
fi
read -r new <"$state/running-2"
pids+=("$new")

wait_for 30 gone "$old" || fail "release 1 is still running"
gone "$new" && fail "release 2 is not running"
[[ $(readlink "/proc/$new/exe") == "$launcher" ]] || fail "release 2 runs $(readlink "/proc/$new/exe")"
grep -q '<key>SwivaneRelease</key><string>2</string>' "$target/Contents/Info.plist" ||
  fail "the installed bundle is not release 2"
leftovers=$(find "$HOME/Applications" -mindepth 1 -maxdepth 1 -name '.swivane-*' ! -name '*.lock')
[[ -z $leftovers ]] || fail "left behind: $leftovers"
[[ ! -e $state/transaction ]] || fail "release 2 kept the transaction"

touch "$state/stop-2"
wait_for 30 gone "$new" || fail "release 2 did not exit"
echo "a jpackage host updated itself from release 1 to release 2"
