#!/usr/bin/env bash
# package_root.sh setup BUILD_DIR WORK_DIR
# package_root.sh run WORK_DIR COMMAND...
# The Debian packages installed as a user installs them, without touching this machine: setup
# builds the packages of BUILD_DIR with CPack into WORK_DIR/packages, then runs `apt-get install`
# of all of them in a copy-on-write root over this system (an overlay in a private mount
# namespace) and keeps only what that changed, in WORK_DIR/layer. run starts COMMAND as root in a
# fresh copy-on-write root made of that layer over this system, so every test sees the packages
# just installed and nothing another test left; WORK_DIR is visible inside at the same path, /tmp
# is empty and HOME is /tmp/home.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
mode=$1
shift

# enter LAYERS WORK COMMAND...: COMMAND in a root of the read-only LAYERS (colon-separated, top
# first) over /, with a scratch upper layer; everything lives on a tmpfs of the namespace, since
# overlayfs refuses lower layers that lie inside one another on the same file system. The command
# is the first process of a PID namespace of its own, so nothing it starts (a Gradle daemon)
# outlives it. When KEEP_UPPER is set, the upper layer is copied there before the namespace ends.
enter() {
  local layers=$1 work=$2 scratch status=0
  shift 2
  scratch=$(mktemp -d)
  unshare --mount --propagation private --pid --fork -- bash -euo pipefail -c '
    layers=$1 work=$2 keep=$3 scratch=$4
    shift 4
    mount -t tmpfs -o mode=0755 brimlock-root "$scratch"
    mkdir "$scratch/upper" "$scratch/overlay-work" "$scratch/root"
    lower=/
    if [[ -n $layers ]]; then
      cp -a "$layers" "$scratch/layer"
      lower=$scratch/layer:/
    fi
    mount -t overlay brimlock-root -o "lowerdir=$lower,upperdir=$scratch/upper,workdir=$scratch/overlay-work" "$scratch/root"
    root=$scratch/root
    mount -t proc proc "$root/proc"
    for fs in sys dev; do mount --rbind "/$fs" "$root/$fs"; done
    mount -t tmpfs tmpfs "$root/tmp"
    mkdir -p "$root$work"
    mount --bind "$work" "$root$work"
    status=0
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home LANG=C.UTF-8 \
      bash -c "mkdir -p /tmp/home && cd / && exec \"\$@\"" run "$@" || status=$?
    if [[ -n $keep ]]; then
      rm -rf "$keep"
      cp -a "$scratch/upper" "$keep"
    fi
    exit $status
  ' enter "$layers" "$work" "${KEEP_UPPER:-}" "$scratch" "$@" || status=$?
  rmdir "$scratch"
  return $status
}

case $mode in
  setup)
    build=$1 work=$2
    rm -rf "$work"
    mkdir -p "$work"
    cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
      { cat "$work/cpack.log" >&2; fail "cpack"; }
    rm -rf "$work/packages/_CPack_Packages"
    # Nothing is downloaded: apt may install the project's packages only, every dependency being
    # on this machine already (scripts/bootstrap).
    install=(apt-get install -y -q --no-install-recommends "$work"/packages/*.deb)
    "${install[@]}" --simulate >"$work/apt-install.log" 2>&1 ||
      { cat "$work/apt-install.log" >&2; fail "apt cannot resolve the packages"; }
    ours=$(for deb in "$work"/packages/*.deb; do dpkg-deb -f "$deb" Package; done)
    others=$(sed -n 's/^Inst \([^ ]*\) .*/\1/p' "$work/apt-install.log" | grep -vxF "$ours" || true)
    [[ -z $others ]] || fail "installing the packages would download:" $others
    KEEP_UPPER=$work/layer enter "" "$work" env DEBIAN_FRONTEND=noninteractive "${install[@]}" \
      >"$work/apt-install.log" 2>&1 ||
      { cat "$work/apt-install.log" >&2; fail "apt-get install of the packages"; }
    echo "installed: $(cd "$work/packages" && echo *.deb)"
    ;;
  run)
    work=$1
    shift
    [[ -d $work/layer ]] || fail "no installed root in $work (the packages fixture did not run)"
    enter "$work/layer" "$work" "$@"
    ;;
  *) fail "unknown mode $mode" ;;
esac
