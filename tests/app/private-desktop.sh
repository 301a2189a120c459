# Sourced by the scripts that run the real program on a desktop of their own.
#
# desktop_on_private_bus SCRIPT ARGS...: reruns SCRIPT on a session bus of its own that starts
# no services of the machine (no keyring of the real user); dbus-run-session stops the bus
# when the script ends. Returns in the rerun, exits with its status in the caller.
desktop_on_private_bus() {
  if [[ -n ${OJOVELA_PRIVATE_BUS:-} ]]; then return 0; fi
  local config status=0
  config=$(mktemp)
  cat >"$config" <<'XML'
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
XML
  OJOVELA_PRIVATE_BUS=1 dbus-run-session --config-file="$config" -- bash "$@" || status=$?
  rm -f "$config"
  exit "$status"
}

# desktop_scratch: a scratch folder in `tmp` and a `pids` list; at exit the processes listed
# there are stopped, by their ids, and the folder removed.
desktop_scratch() {
  tmp=$(mktemp -d)
  pids=()
  trap desktop_cleanup EXIT
}
desktop_cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}

# desktop_start TMPDIR: Xvfb and trayer, their process ids appended to the caller's `pids`;
# exports DISPLAY and returns once trayer holds the tray (fails after ten seconds without). The
# caller stops them by those ids.
desktop_start() {
  local tmp=$1 number
  mkfifo "$tmp/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 number <"$tmp/display" || return 1
  export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  pids+=($!)
  # The program asks for a tray once at start: it must find trayer's, not race its start.
  local _
  for _ in $(seq 100); do
    if desktop_tray_owned; then return 0; fi
    sleep 0.1
  done
  return 1
}

# desktop_tray_owned: whether a tray manager owns the screen's tray selection.
desktop_tray_owned() {
  python3 - <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit(1)
owner = x.XGetSelectionOwner(display, x.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0))
x.XCloseDisplay(display)
sys.exit(0 if owner else 1)
PY
}

# desktop_icon_in_tray: prints the window of our icon inside trayer's panel; fails while there
# is none.
desktop_icon_in_tray() {
  xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {inpanel=1; next}
    inpanel && /"Ojovela": \("ojovela" "Ojovela"\)/ {print $1; found=1; exit}
    inpanel && /^     0x/ {inpanel=0} END {exit !found}'
}
