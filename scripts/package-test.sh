#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt-get, runs the installed
# ojovela-ctl (--version, estado --json; and against the installed program when a session bus
# and a display are there, as under scripts/with-test-session.sh), then purges the package and
# checks that none of its files is left. Needs root. Exits 77 (skipped) when it cannot run here
# or when an ojovela package is already installed (that one is never touched).
# Usage: scripts/package-test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$root/build}")"
start=$SECONDS

if [ "$(id -u)" -ne 0 ]; then echo "package-test: hace falta root (apt-get install)"; exit 77; fi
source "$root/scripts/package-lock.sh"
PACKAGE_LOCK_NAME=package-test
if dpkg-query -W -f='${Status}' ojovela 2>/dev/null | grep -q "ok installed"; then
  echo "package-test: ya hay un paquete ojovela instalado; no se toca"; exit 77
fi

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=(ojovela ojovela-ctl ojovela-face)
if grep -q "ojovela_face_model" "$build/build.ninja" 2>/dev/null; then targets+=(ojovela_face_model); fi
cmake --build "$build" -j2 --target "${targets[@]}"
rm -f "$build"/ojovela_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/ojovela_*.deb)"
echo "package-test: $(basename "$deb") ($(du -h "$deb" | cut -f1)), $((SECONDS - start)) s"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb"
fi

home="$(mktemp -d)"
saved="$(mktemp -d)"
program=""
# Files of the package that this machine already has (the PAM services that
# scripts/install-pam-service.sh wrote): kept aside, put back after the purge, and not counted
# as left over.
preexisting=()
while IFS= read -r path; do
  path="${path#.}"
  if [ -f "$path" ]; then
    preexisting+=("$path")
    mkdir -p "$saved$(dirname "$path")"
    cp -a "$path" "$saved$path"
  fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$')
restore() {
  for path in "${preexisting[@]}"; do [ -e "$path" ] || cp -a "$saved$path" "$path"; done
}
cleanup() {
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then kill "$program"; wait "$program" || true; fi
  if dpkg-query -W -f='${Status}' ojovela 2>/dev/null | grep -q installed; then
    apt_get purge -y -q ojovela >/dev/null || true
  fi
  restore
  rm -rf "$home" "$saved"
}
trap cleanup EXIT

# Identical PAM files already there stay as they are (dpkg keeps an existing conffile).
apt_get install -y -q --no-install-recommends -o Dpkg::Options::=--force-confdef \
  -o Dpkg::Options::=--force-confold "$deb" >/dev/null
files="$(dpkg -L ojovela)"

/usr/bin/ojovela-ctl --version | grep -qx "ojovela-ctl [0-9.]*"
# The modules, where the installed programs look for them, load with their entry points.
python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1]).ojovela_media_codecs' \
  /usr/lib/ojovela/modules/libojovela_media.so
python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1]).ojovela_engine_module' \
  /usr/lib/ojovela/modules/libojovela_engine.so
check_status() {  # check_status RUNNING: the JSON has every field and the expected "running"
  HOME="$home" XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_STATE_HOME= /usr/bin/ojovela-ctl estado --json |
    python3 -c '
import json, sys
s = json.load(sys.stdin)
want = {"running", "unlockEnabled", "prints", "learnedViews", "glasses", "passwordStored",
        "passwordStale", "cameraAllowed", "keyPosting", "keepAlive", "sessionType", "screenLocked",
        "lockSource", "lockSourcesWatched", "lockScreen", "lockScreenText", "lockScreenTyping",
        "lockScreenTrust", "typingPath"}
assert set(s) == want, sorted(set(s) ^ want)
assert s["running"] is (sys.argv[1] == "1"), s
assert s["prints"] == 0 and s["learnedViews"] == 0, s
assert (s["lockSource"] != "") is s["running"], s
print("package-test: estado --json", json.dumps(s, sort_keys=True))
' "$1"
}
check_status 0

# The installed program itself, on the test session's display and bus.
if [ -n "${DISPLAY:-}" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gdbus >/dev/null; then
  HOME="$home" XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_STATE_HOME= /usr/bin/ojovela >/dev/null 2>&1 &
  program=$!
  gdbus wait --session --timeout 30 brasquel.ojovela
  check_status 1
  kill "$program"
  wait "$program" || true
  program=""
else
  echo "package-test: sin pantalla ni bus de sesión; el programa instalado no se arranca"
fi

apt_get purge -y -q ojovela >/dev/null
left=""
while IFS= read -r path; do
  case " ${preexisting[*]} " in *" $path "*) continue ;; esac
  [ -f "$path" ] || [ -L "$path" ] && left+="$path"$'\n'
  case "$path" in */ojovela|*/ojovela/*) [ -d "$path" ] && left+="$path"$'\n' ;; esac
done <<<"$files"
restore
if [ -n "$left" ]; then printf 'package-test: quedan archivos tras purgar:\n%s' "$left"; exit 1; fi
echo "package-test: bien, $((SECONDS - start)) s"
