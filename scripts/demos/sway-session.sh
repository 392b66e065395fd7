# shellcheck shell=bash
# Sourced by the status panel demos: a private headless sway (Wayland) desktop with swaybar as
# the StatusNotifierItem tray and XWayland, inside its own D-Bus session. Sway refuses to run as
# root, so under root it runs as the unprivileged user brimlock-desktop (made when missing).
#   sway_start          starts it; sway_dir is its directory, sway_bar its bar's height
#   sway_run CMD...     runs a command as the session's user with the session's environment
#   sway_host NAME CMD...  starts a program inside the session (swaymsg exec) with standard
#                       input from $sway_dir/NAME.in and output in $sway_dir/NAME.out
#   sway_stop           ends the session (also on the caller's EXIT trap)

sway_start() {
  local tool
  for tool in sway swaybar swaymsg grim Xwayland dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "sway demo: $tool is not installed" >&2; return 1; }
  done
  sway_dir=$(mktemp -d /tmp/bl-demo-sway-XXXXXX)
  mkdir -m 700 "$sway_dir/run"
  sway_as=()
  if ((EUID == 0)); then
    id brimlock-desktop >/dev/null 2>&1 ||
      useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin brimlock-desktop 2>/dev/null || true
    local user=brimlock-desktop
    id "$user" >/dev/null 2>&1 || user=nobody
    sway_as=(setpriv --reuid="$(id -u "$user")" --regid="$(id -g "$user")" --clear-groups)
    chown -R "$(id -u "$user"):$(id -g "$user")" "$sway_dir"
  fi
  cat >"$sway_dir/config" <<CONFIG
output HEADLESS-1 resolution 1440x900 position 0 0
xwayland enable
default_border none
exec env > $sway_dir/session.env
bar {
    position top
    tray_output *
    tray_padding 2
}
CONFIG
  env -i PATH="$PATH" XDG_RUNTIME_DIR="$sway_dir/run" HOME="$sway_dir" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 SWAYSOCK="$sway_dir/run/sway.sock" \
    XDG_SESSION_TYPE=wayland "${sway_as[@]}" dbus-run-session -- sway -c "$sway_dir/config" \
    >"$sway_dir/sway.log" 2>&1 &
  sway_pid=$!
  local n
  for ((n = 0; n < 200; n++)); do
    grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$sway_dir/session.env" 2>/dev/null && break
    sleep 0.1
  done
  grep -q '^DBUS_SESSION_BUS_ADDRESS=' "$sway_dir/session.env" 2>/dev/null ||
    { echo "sway did not start" >&2; return 1; }
  sway_env=(XDG_RUNTIME_DIR="$sway_dir/run" HOME="$sway_dir" SWAYSOCK="$sway_dir/run/sway.sock"
            "$(grep '^DBUS_SESSION_BUS_ADDRESS=' "$sway_dir/session.env")"
            "$(grep '^WAYLAND_DISPLAY=' "$sway_dir/session.env")"
            "$(grep '^DISPLAY=' "$sway_dir/session.env")")
  sway_bar=0
  for ((n = 0; n < 100 && sway_bar == 0; n++)); do
    # The workspace starts below the bar.
    sway_bar=$(sway_run swaymsg -t get_tree | python3 -c '
import json, sys
tree = json.load(sys.stdin)
print(next((w["rect"]["y"] for o in tree["nodes"] if o["name"] == "HEADLESS-1"
            for w in o["nodes"]), 0))')
    ((sway_bar > 0)) || sleep 0.1
  done
}

sway_run() {
  env "${sway_env[@]}" "${sway_as[@]}" "$@"
}

sway_host() {
  local name=$1
  shift
  mkfifo "$sway_dir/$name.in"
  ((${#sway_as[@]} == 0)) || chown --reference="$sway_dir" "$sway_dir/$name.in"
  # sway's own parser would split a command at ';', so the command goes in a script.
  printf 'exec %s <%s >%s 2>%s\n' "$*" "$sway_dir/$name.in" "$sway_dir/$name.out" \
    "$sway_dir/$name.err" >"$sway_dir/$name.sh"
  sway_run swaymsg exec "sh $sway_dir/$name.sh" >/dev/null
}

# The first item registered with the bar's watcher, as "service/path".
sway_item() {
  sway_run dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher \
    /StatusNotifierWatcher org.freedesktop.DBus.Properties.Get \
    string:org.kde.StatusNotifierWatcher string:RegisteredStatusNotifierItems 2>/dev/null |
    grep -o '"[^"]*"' | tr -d '"' | head -1
}

# Clicks the item as swaybar does: Activate(x, y) at the tray's right end.
sway_activate() { # sway_activate ITEM
  sway_run dbus-send --session --print-reply --dest="${1%%/*}" "/${1#*/}" \
    org.kde.StatusNotifierItem.Activate int32:$((1440 - 13)) int32:$((sway_bar / 2))
}

sway_stop() {
  [[ -n ${sway_pid:-} ]] || return 0
  sway_run swaymsg exit >/dev/null 2>&1 || true
  wait "$sway_pid" 2>/dev/null || true
  sway_pid=
  rm -rf "$sway_dir"
}
