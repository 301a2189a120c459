#!/usr/bin/env bash
# Runs a command inside the private services the tests need, stopped again afterwards:
#   - a session bus (dbus-run-session);
#   - an X display (Xvfb), for the desktop-session adapters;
#   - an unlocked GNOME Keyring with a throw-away password, keeping its files in a temporary
#     folder so that no real keyring is touched.
set -euo pipefail

if [ -z "${OJOVELA_TEST_BUS:-}" ]; then
  export OJOVELA_TEST_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

# OpenCV's gPhoto2 backend looks for USB cameras whenever a file fails to open (and leaks what
# it finds); the tests open files only.
export OPENCV_VIDEOIO_PRIORITY_GPHOTO2=0

scratch=$(mktemp -d /tmp/ojovela-session.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe.
exec 3<> "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  number=$(head -n1 "$scratch/display" 2>/dev/null || true)
  [ -n "$number" ] && break
  sleep 0.1
done
if [ -n "${number:-}" ]; then
  export DISPLAY=":$number"
else
  echo "with-test-session: Xvfb did not start; X11 tests will be skipped" >&2
  cat "$scratch/xvfb.log" >&2 || true
  unset DISPLAY
fi

# The keyring runs in the foreground of a background job, so its PID is the one we stop; its
# control socket goes to a private runtime folder, and we wait until it owns the Secret Service
# name on our bus (and check that the owner is that PID, not anyone else's daemon).
mkdir -p "$scratch/keyring-data" "$scratch/keyring-run"
chmod 700 "$scratch/keyring-run"
printf 'ojovela-prueba' | XDG_DATA_HOME="$scratch/keyring-data" XDG_RUNTIME_DIR="$scratch/keyring-run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$scratch/keyring.log" 2>&1 &
keyring=$!
pids+=("$keyring")
owner=""
for _ in $(seq 1 100); do
  owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets \
            2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p' || true)
  [ -n "$owner" ] && break
  kill -0 "$keyring" 2>/dev/null || break
  sleep 0.1
done
if [ "$owner" != "$keyring" ]; then
  echo "with-test-session: gnome-keyring-daemon did not start; keyring tests will be skipped" >&2
  cat "$scratch/keyring.log" >&2 || true
fi

"$@"
