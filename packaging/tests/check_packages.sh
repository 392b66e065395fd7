#!/usr/bin/env bash
# check_packages.sh BUILD_DIR CONSUMERS_DIR PACKAGES_DIR WORK_DIR CXX TEST_APP KEY CHAIN TEAM
# Checks the Debian packages the packages fixture built (PACKAGES_DIR/packages) as a user receives
# them: each its own synopsis and a well-formed body, the demo build's mark, the project's
# packages tied to each other at exactly one version, and the split (a host that uses only the TLS
# bridge installs no Qt); lintian finds no errors; apt resolves installing all of them on this
# Debian system; together they hold exactly what `cmake --install` installs; the consumer
# projects build against the unpacked packages alone; and a whole update runs with the unpacked
# packages' helper.
set -euo pipefail
build=$1 consumers=$2 fixture=$3 work=$4 cxx=$5
shift 5
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; return 1; }
}

packages=("$fixture"/packages/*.deb)
names=()
for deb in "${packages[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
echo "packages: ${names[*]}"
deb_of() {
  local deb
  deb=$(printf '%s\n' "${packages[@]}" | grep "/${1}_" || true)
  [[ -n $deb ]] || fail "no package $1"
  echo "$deb"
}

# Built with the demo PKI (as the tests need): the version carries the mark, as does every
# package's description (check_release_signing.sh checks that a vendor build carries none).
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ $version == *~demo ]] || fail "a demo PKI build's version is '$version', not marked ~demo"
"$here/check_package_descriptions.py" demo "${packages[@]}"

echo "dependencies"
# package | what its Depends must name: Debian 12's libraries it links dynamically (from
# dpkg-shlibdeps), the programs it runs, and the project's own packages, each at this version
wanted=(
  "swivane-helper|libc6 libstdc++6 libgnutls30 libplist3 squashfs-tools squashfuse fuse3"
  "swivane-release|swivane-helper=$version squashfs-tools"
  "libbrimlockstatusbar0|libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6dbus6 libxcb1"
  "libbrimlock-host-tls-jni|libc6 libstdc++6 libgnutls30"
  "brimlock-dev|libbrimlockstatusbar0=$version libbrimlock-host-tls-jni=$version default-jdk-headless"
  "libbrimlock-host-tls-java|libbrimlock-host-tls-jni=$version"
  "libbrimlock-statusbar-java|libbrimlockstatusbar0=$version libjna-java"
)
((${#packages[@]} == ${#wanted[@]})) || fail "${#packages[@]} packages built, wanted ${#wanted[@]}"
for entry in "${wanted[@]}"; do
  IFS='|' read -r name needs <<<"$entry"
  deb=$(deb_of "$name")
  # "libfoo (= 1.0), libbar (>= 2)" becomes " libfoo=1.0 libbar "
  depends=" $(dpkg-deb -f "$deb" Depends | sed 's/ *(= \([^)]*\))/=\1/g; s/([^)]*)//g; s/[,|]/ /g') "
  for need in $needs; do
    [[ $depends == *" $need "* ]] || fail "$name does not depend on $need (Depends:$depends)"
  done
done

echo "a host that uses only the TLS bridge, on an empty system"
# apt's resolution from nothing (an empty dpkg status): what installing the bridge's jar pulls in.
: >"$work/empty-status"
apt-get install --simulate --no-install-recommends -o "Dir::State::status=$work/empty-status" \
  "$(deb_of libbrimlock-host-tls-java)" "$(deb_of libbrimlock-host-tls-jni)" >"$work/tls-only.log" 2>&1 ||
  { cat "$work/tls-only.log" >&2; fail "apt cannot resolve the TLS bridge's packages alone"; }
grep -q '^Inst libgnutls30 ' "$work/tls-only.log" || { cat "$work/tls-only.log" >&2; fail "no resolution from an empty system"; }
! grep -E '^Inst (libqt6|libjna|swivane)' "$work/tls-only.log" >&2 ||
  fail "a TLS-only host would install the packages above"

echo "lintian"
lintian --fail-on error "${packages[@]}" >"$work/lintian.log" 2>&1 ||
  { grep -v '^running with root' "$work/lintian.log" >&2; fail "lintian reports errors"; }

echo "apt-get install --simulate"
apt-get install --simulate --no-install-recommends "${packages[@]}" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt cannot install the packages"; }
for name in "${names[@]}"; do
  grep -q "^Inst $name " "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt would not install $name"; }
done

echo "contents against cmake --install"
quiet cmake --install "$build" --prefix "$work/installed"
(cd "$work/installed" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed.list"
for deb in "${packages[@]}"; do
  dpkg-deb -x "$deb" "$work/root"
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||'
done | sort >"$work/packaged.list"
diff -u "$work/installed.list" "$work/packaged.list" >&2 ||
  fail "the packages hold other files than the install (- install only, + packages only)"

echo "consumers against the unpacked packages"
"$here/build_consumers.sh" "$work/root/usr" "$consumers" "$work/consumers" "$cxx"

echo "a whole update with the unpacked packages"
"$here/check_relocated_update.sh" "$build" "$1" "$2" "$3" "$4" "$work/root/usr"
echo "packages are sound"
