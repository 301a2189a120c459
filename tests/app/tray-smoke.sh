#!/usr/bin/env bash
# The real program in a desktop of the test's own: Xvfb, a private session bus and trayer (an
# XEmbed tray from Debian). The icon docks in the tray, its menu opens, a second launch hands
# over to the first and leaves, and SIGTERM ends the program through its termination.
# Usage: tray-smoke.sh PROGRAM
set -euo pipefail
program=$1

for tool in Xvfb trayer xdotool xwininfo dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed"
    exit 77
  fi
done
source "$(dirname "$0")/private-desktop.sh"
desktop_on_private_bus "$0" "$@"

desktop_scratch

fail() {
  echo "FAIL: $*"
  [[ -f $log ]] && sed 's/^/  log: /' "$log"
  exit 1
}

# Waits up to twenty seconds for a condition of the X server or the log; it checks the state,
# it does not count on the time.
await() {
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

log=""
desktop_start "$tmp" || fail "Xvfb or its tray did not start"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_STATE_HOME="$tmp/home/.local/state" XDG_CACHE_HOME="$tmp/home/.cache"
mkdir -p "$HOME"
log="$XDG_STATE_HOME/ojovela/Ojovela.log"

"$program" >"$tmp/first.out" 2>&1 &
first=$!
pids+=("$first")

# The icon: a window of ours inside trayer's panel.
icon_in_tray() { desktop_icon_in_tray >"$tmp/icon"; }
await "the icon did not dock in the tray" icon_in_tray
icon=$(cat "$tmp/icon")
echo "icon $icon in the tray"

# The menu: a popup of ours opens on a right click on the icon.
windows() { xwininfo -root -tree | grep -c '("ojovela" "Ojovela")' || true; }
before=$(windows)
xdotool mousemove --window "$icon" 11 11 click 3
menu_open() { [[ $(windows) -gt $before ]]; }
await "the menu did not open" menu_open
xdotool key Escape
echo "menu opened"

# A second launch hands over and leaves; the first shows the settings window ("Ojovela").
"$program" >"$tmp/second.out" 2>&1 || fail "the second launch failed: $(cat "$tmp/second.out")"
kill -0 "$first" 2>/dev/null || fail "the first process ended"
settings_shown() { xwininfo -root -tree | grep -q '"Ojovela": ("ojovela" "Ojovela")  [0-9]\{3,\}x'; }
await "the second launch did not show the settings" settings_shown
echo "second launch handed over"

kill -TERM "$first"
status=0
wait "$first" || status=$?
[[ $status -eq 0 ]] || fail "SIGTERM ended the program with status $status"
grep -q "terminación pedida por la señal SIGTERM" "$log" || fail "no termination line"
echo "SIGTERM ended it through its termination"
