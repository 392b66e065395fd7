#!/usr/bin/env bash
# check_release_signing.sh SOURCE_DIR WORK_DIR PKI_TOOL TEST_APP DEMO_KEY DEMO_CHAIN JOBS
# A release build signs with the vendor's identity and trusts the vendor's anchors only: makes a
# vendor PKI (another root, team VENDOR0001), configures a scratch tree with it as the release
# settings, builds the helper's packages (which must carry no demo mark) and installs them, then
# runs a whole update signed by the vendor with that tree while the scratch build tree is hidden,
# and checks that the installed assessment refuses what the demo PKI signed.
set -euo pipefail
source_dir=$1 work=$2 pki_tool=$3 app_binary=$4 demo_key=$5 demo_chain=$6 jobs=$7
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() {
  "$@" >"$work/step.log" 2>&1 || { cat "$work/step.log" >&2; fail "$*"; }
}
team=VENDOR0001
vendor=$work/vendor
mkdir "$vendor"
quiet "$pki_tool" "$vendor" "$team"
settings=(-DBRIMLOCK_CODESIGN_KEY="$vendor/developer-id-key.pem"
          -DBRIMLOCK_CODESIGN_CHAIN="$vendor/developer-id-chain.pem"
          -DBRIMLOCK_CODESIGN_INSTALL_ANCHORS="$vendor/anchors.pem")
configure() {
  quiet cmake -S "$source_dir" -B "$work/build" -G Ninja -DBRIMLOCK_BENCH=OFF "$@"
}

echo "a key without its anchors is reported"
configure "${settings[0]}"
grep -q "mix the demo PKI with another one" "$work/step.log" || fail "no warning for a mixed PKI"

echo "release settings: build and install the helper's package"
configure "${settings[@]}"
! grep -q "mix the demo PKI" "$work/step.log" || fail "warning for a consistent vendor PKI"
! grep -q "demo PKI made for it alone" "$work/step.log" || fail "a vendor build warns of the demo PKI"
quiet cmake --build "$work/build" -j "$jobs" --target swivane-helper swivane-codesign \
  brimlock-spctl brimlock-hdiutil brimlock-ditto brimlock-open brimlock-changelog \
  brimlock-manual-pages
for component in helper release; do
  quiet cmake --install "$work/build" --component "$component" --prefix "$work/tree"
done
cmp -s "$work/tree/share/brimlock/codesign-anchors.pem" "$vendor/anchors.pem" ||
  fail "the installed anchor store is not the vendor's"

echo "the vendor build's packages carry no demo mark"
quiet cpack --config "$work/build/CPackConfig.cmake" -B "$work/packages" \
  -D "CPACK_COMPONENTS_ALL=helper;release"
"$here/check_package_descriptions.py" vendor "$work"/packages/*.deb

echo "the installed assessment: vendor-signed accepted, demo-signed refused"
spctl=$work/tree/libexec/brimlock/spctl
codesign=$work/tree/libexec/brimlock/swivane-codesign
for signer in vendor demo; do
  app=$work/$signer.app
  mkdir -p "$app/Contents/MacOS"
  printf '<plist version="1.0"><dict><key>CFBundleExecutable</key><string>TestApp</string></dict></plist>\n' \
    >"$app/Contents/Info.plist"
  cp "$app_binary" "$app/Contents/MacOS/TestApp"
done
quiet "$codesign" sign --key "$vendor/developer-id-key.pem" --chain "$vendor/developer-id-chain.pem" "$work/vendor.app"
quiet "$codesign" sign --key "$demo_key" --chain "$demo_chain" "$work/demo.app"
"$spctl" --assess --type execute "$work/vendor.app" || fail "vendor-signed application refused"
status=0
"$spctl" --assess --type execute "$work/demo.app" || status=$?
[[ $status == 3 ]] || fail "demo-signed application: spctl exit $status, wanted 3"

echo "a whole update signed by the vendor"
"$here/check_relocated_update.sh" "$work/build" "$app_binary" "$vendor/developer-id-key.pem" \
  "$vendor/developer-id-chain.pem" "$team" "$work/tree"
echo "release signing settings hold"
