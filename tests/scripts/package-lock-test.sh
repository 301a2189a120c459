#!/usr/bin/env bash
# The installing scripts' wait for the package lock, on lock files of its own: free locks pass
# at once; a held one is waited for with a message naming the holder, then passed once it is
# let go; one held past the deadline fails with a message.
#   package-lock-test.sh SOURCE_DIR
set -euo pipefail
root=$1
tmp=$(mktemp -d)
holder=""
stop_holder() {
  if [ -n "$holder" ]; then
    kill "$holder" 2>/dev/null || true
    wait "$holder" 2>/dev/null || true
    holder=""
  fi
}
trap 'stop_holder; rm -rf "$tmp"' EXIT
fail() { echo "package-lock-test: $*" >&2; exit 1; }

source "$root/scripts/package-lock.sh"
export OJOVELA_PACKAGE_LOCKS="$tmp/frontend $tmp/lists"
touch "$tmp/frontend" "$tmp/lists"

# hold FILE SECONDS: another process takes the fcntl lock dpkg and apt take, for SECONDS.
hold() {
  rm -f "$tmp/held"
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[2]))' "$1" "$2" "$tmp/held" &
  holder=$!
  local deadline=$((SECONDS + 10))
  until [ -e "$tmp/held" ]; do
    ((SECONDS < deadline)) || fail "el proceso de prueba no tomó el bloqueo"
    sleep 0.05
  done
}

# Free: no wait, no message.
out=$(OJOVELA_PACKAGE_LOCK_TIMEOUT=5 wait_for_package_lock prueba 2>&1) || fail "libre: falló"
[ -z "$out" ] || fail "libre: dijo «$out»"

# Held for a moment: waits, says who holds what, then goes on.
hold "$tmp/lists" 3
out=$(OJOVELA_PACKAGE_LOCK_TIMEOUT=60 wait_for_package_lock prueba 2>&1) || fail "ocupado un momento: falló: $out"
grep -q "^prueba: otra instalación de paquetes (python3, PID $holder) tiene $tmp/lists; se espera" <<<"$out" ||
  fail "ocupado un momento: dijo «$out»"
stop_holder

# Held past the deadline: gives up and says so.
hold "$tmp/frontend" 60
if out=$(OJOVELA_PACKAGE_LOCK_TIMEOUT=3 wait_for_package_lock prueba 2>&1); then
  fail "ocupado hasta el plazo: no falló"
fi
grep -q "^prueba: $tmp/frontend sigue bloqueado tras 3 s" <<<"$out" || fail "plazo: dijo «$out»"
stop_holder
echo "package-lock-test: bien"
