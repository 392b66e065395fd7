#!/usr/bin/env bash
# check_packages.sh BUILD_DIR CONSUMERS_DIR WORK_DIR CXX TEST_APP KEY CHAIN TEAM
# Builds the Debian packages of BUILD_DIR with CPack and checks them as a user receives them:
# lintian finds no errors; apt resolves installing all of them on this Debian system; together
# they hold exactly what `cmake --install` installs; the consumer projects build against the
# unpacked packages alone; and a whole update runs with the unpacked packages' helper.
set -euo pipefail
build=$1 consumers=$2 work=$3 cxx=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
quiet() {
  local log=$work/step.log
  "$@" >"$log" 2>&1 || { cat "$log" >&2; echo "failed: $*" >&2; return 1; }
}

echo "cpack"
quiet cpack --config "$build/CPackConfig.cmake" -B "$work/packages"
packages=("$work"/packages/*.deb)
((${#packages[@]} >= 4)) || fail "only ${#packages[@]} packages built"
names=()
for deb in "${packages[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
echo "packages: ${names[*]}"

echo "dependencies"
# package | what its Depends must name: Debian 12's libraries it links dynamically (from
# dpkg-shlibdeps), the programs it runs, and the project's own packages
wanted=(
  "swivane-helper|libc6 libstdc++6 libgnutls30 libplist3 squashfs-tools squashfuse fuse3"
  "libbrimlockstatusbar0|libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6dbus6 libxcb1"
  "libbrimlock-host-tls-jni|libc6 libstdc++6 libgnutls30"
  "brimlock-dev|libbrimlockstatusbar0 libbrimlock-host-tls-jni default-jdk-headless"
  "libbrimlock-java|libbrimlock-host-tls-jni libbrimlockstatusbar0 libjna-java"
)
for entry in "${wanted[@]}"; do
  IFS='|' read -r name needs <<<"$entry"
  deb=$(printf '%s\n' "${packages[@]}" | grep "/${name}_" || true)
  [[ -n $deb ]] || fail "no package $name"
  depends=" $(dpkg-deb -f "$deb" Depends | sed 's/([^)]*)//g; s/[,|]/ /g') "
  for need in $needs; do
    [[ $depends == *" $need "* ]] || fail "$name does not depend on $need (Depends:$depends)"
  done
done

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
"$here/check_relocated_update.sh" "$build" "$5" "$6" "$7" "$8" "$work/root/usr"
echo "packages are sound"
