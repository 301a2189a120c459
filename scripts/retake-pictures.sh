#!/usr/bin/env bash
# Retakes the README's pictures of the real windows from the real program on an X display of
# its own (Xvfb, trayer and a private session bus): the tray menu, the settings window and the
# seven pages of the guide, turned with the Return key as a user would.
# Usage: scripts/retake-pictures.sh BUILD_DIR [OUTPUT_DIR]   (OUTPUT_DIR: docs/images/app)
set -euo pipefail
build=$(cd "${1:?usage: retake-pictures.sh BUILD_DIR [OUTPUT_DIR]}" && pwd)
out=${2:-$(cd "$(dirname "$0")/.." && pwd)/docs/images/app}
program="$build/src/app/ojovela"
[[ -x $program ]] || { echo "retake-pictures: no program at $program" >&2; exit 1; }
for tool in Xvfb trayer xdotool xwininfo import dbus-run-session dbus-send; do
  command -v "$tool" >/dev/null || { echo "retake-pictures: $tool is not installed" >&2; exit 1; }
done
source "$(dirname "$0")/../tests/app/private-desktop.sh"
desktop_on_private_bus "$0" "$@"
desktop_scratch
mkdir -p "$out"

fail() {
  echo "retake-pictures: $*" >&2
  [[ -f ${log:-} ]] && sed 's/^/  registro: /' "$log" >&2
  exit 1
}
# Waits up to twenty seconds for a condition of the X server.
await() {
  local what=$1
  shift
  for _ in $(seq 200); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

desktop_start "$tmp" || fail "Xvfb did not start"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_STATE_HOME="$tmp/home/.local/state" XDG_CACHE_HOME="$tmp/home/.cache"
# A returning user: no first-run enrollment in front of the pictures.
mkdir -p "$XDG_CONFIG_HOME/ojovela"
printf '{"didGuide": true}\n' >"$XDG_CONFIG_HOME/ojovela/brasquel.ojovela.json"
log="$XDG_STATE_HOME/ojovela/Ojovela.log"

"$program" >"$tmp/program.out" 2>&1 &
pids+=($!)

# The window of ours titled $1, at least 100 pixels wide; prints its id.
window_titled() {
  xwininfo -root -tree | awk -v t="\"$1\": (\"ojovela\" \"Ojovela\")" \
    'index($0, t) && $0 ~ /  [0-9][0-9][0-9]+x/ {print $1; found=1; exit} END {exit !found}'
}
shoot() { import -window "$1" "$out/$2" && echo "retake-pictures: $out/$2"; }

# The returning user with no face gets the enrollment window; it is not pictured here.
await "the enrollment window did not open" window_titled "Configurar Ojovela"
xdotool windowclose "$(window_titled "Configurar Ojovela")" 2>/dev/null ||
  xdotool windowunmap "$(window_titled "Configurar Ojovela")"

# The tray menu, opened on the icon like a user would.
icon_in_tray() { desktop_icon_in_tray >"$tmp/icon"; }
await "the icon did not dock in the tray" icon_in_tray
ours() { xwininfo -root -tree | awk '/\("ojovela" "Ojovela"\)/ {print $1}' | sort; }
ours >"$tmp/before"
xdotool mousemove --window "$(cat "$tmp/icon")" 11 11 click 3
# The menu: the window of ours that the click made.
menu_window() {
  ours | comm -13 "$tmp/before" - | head -n1 | grep . || return 1
}
await "the menu did not open" menu_window
sleep 0.5  # its fade-in, a time of Qt's own
shoot "$(menu_window)" menu.png
xdotool key Escape

# The settings window: a second launch asks the first to show it.
"$program" >>"$tmp/program.out" 2>&1 || true
await "the settings window did not open" window_titled "Ojovela"
sleep 0.5
shoot "$(window_titled "Ojovela")" settings.png

# The guide, page by page.
dbus-send --session --type=signal / brasquel.ojovela.guide
await "the guide did not open" window_titled "Bienvenida a Ojovela"
guide=$(window_titled "Bienvenida a Ojovela")
for page in 1 2 3 4 5 6 7; do
  sleep 1  # the page's slide and fade, which run on the program's clock
  shoot "$guide" "guide-$page.png"
  ((page < 7)) && xdotool key --window "$guide" Return
done
echo "retake-pictures: done"
