#!/usr/bin/env bash
# `ojovela-ctl probar` on the file camera: it prints readings until SIGINT, then releases the
# camera, removes its copy of the store and exits with 0.
set -euo pipefail
ctl="$1"
photo="$2"
[ -f "$photo" ] || { echo "falta la foto $photo (scripts/fetch-face-model.sh)"; exit 77; }

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp"
mkfifo "$work/out"

# A background job of a script starts with SIGINT ignored; the child gets the default back.
HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME= TMPDIR="$work/tmp" \
  env --default-signal=INT "$ctl" probar --camera-file="$photo" --camera-file-rate=30 >"$work/out" 2>"$work/err" &
pid=$!
exec 3<"$work/out"

# The banner, then readings; the second reading shows the loop is running.
readings=0
while [ "$readings" -lt 2 ] && IFS= read -r -t 60 line <&3; do
  echo "$line"
  case "$line" in distancia*|"sin cara") readings=$((readings + 1)) ;; esac
done
[ "$readings" -eq 2 ] || { echo "no llegaron lecturas"; cat "$work/err"; exit 1; }

kill -INT "$pid"
rest="$(cat <&3)"
status=0
wait "$pid" || status=$?
pid=""
echo "$rest" | tail -n 3
[ "$status" -eq 0 ] || { echo "salida $status tras SIGINT"; cat "$work/err"; exit 1; }
grep -q "cámara liberada" <<<"$rest" || { echo "no dijo que liberó la cámara"; exit 1; }
if [ -n "$(ls -A "$work/tmp")" ]; then echo "quedó la copia del almacén"; ls -R "$work/tmp"; exit 1; fi
echo "bien"
