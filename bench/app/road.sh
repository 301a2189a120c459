#!/usr/bin/env bash
# The road's figures, on the same parts as the end-to-end tests (a throw-away user, Xvfb, a
# private bus and keyring, i3lock, PAM, XTest, the real face engine on the file camera):
#   - key press on the lock screen -> first typed key, with the program warm (it has scanned
#     before: models loaded, camera layer set up) and cold (its first scan since it started);
#   - first typed key -> i3lock gone (PAM included);
#   - the program's resident memory while scanning, and idle while locked before its first scan.
# The typed keys are timed from outside the program: XInput2 raw key presses on the display
# (xinput test-xi2), stamped as they arrive; i3lock's exit is polled every 5 ms. Prints each
# run, then the median and p95 of each figure. Root only (it creates its user).
# With ROAD_SWAY=1 the same road runs under a headless sway with swaylock, typed through the
# virtual keyboard; the typed keys are then seen through the compositor's idle protocol (the
# first input after 50 ms without any: the first typed key follows the scan's pause).
#   road.sh BUILD_DIR [RUNS]        (not run by the tests)
# ROAD_COLD_RUNS sets the number of cold runs (RUNS by default), ROAD_LOCK_PAUSE the seconds
# between the lock and the key (0 by default).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/app/e2e/road-lib.sh"
build=${1:?road.sh BUILD_DIR [RUNS]}
runs=${2:-20}
rate=${ROAD_CAMERA_RATE:-30}

if [[ $(id -u) -ne 0 ]]; then
  echo "road.sh: hace falta root para crear el usuario de prueba" >&2
  exit 1
fi
road_init "$build" "$root"
failed() {
  echo "road.sh: falló en la línea $1; final del registro del programa:" >&2
  tail -n 15 "$road_logfile" | grep -v 'lectura:' >&2 || true
}
trap road_cleanup EXIT
road_create_user
road_start_display
road_start_session
locker=road_i3lock
if [[ -n ${ROAD_SWAY:-} ]]; then
  road_start_sway
  locker=road_swaylock
fi
road_enroll
road_store_password
camera=$(road_camera_frames person "$(road_enrolled_photo)")

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 + 0.5 }'; }
rss_mb() { awk '/VmRSS/ { printf "%d", $2 / 1024 }' "/proc/$1/status"; }
stats() {
  grep . | sort -n | awk -v name="$1" '{ a[NR] = $1 } END {
    p95 = int(NR * 0.95 + 0.999); if (p95 > NR) p95 = NR
    printf "%-52s median %5d  p95 %5d  (n = %d)\n", name, a[int((NR + 1) / 2)], a[p95], NR }'
}
# The highest resident memory of PID until the log says TEXT after LINES lines.
peak_until() {
  local pid=$1 lines=$2 text=$3 peak=0 now
  local deadline=$((SECONDS + 30))
  until road_logged_after "$lines" "$text"; do
    if ((SECONDS >= deadline)); then
      echo "road.sh: el registro no dice «$text»" >&2
      return 1
    fi
    now=$(rss_mb "$pid")
    if ((now > peak)); then peak=$now; fi
    sleep 0.02
  done
  # A fast scan can end before the first sample: the memory it used is still resident now.
  now=$(rss_mb "$pid")
  if ((now > peak)); then peak=$now; fi
  printf '%d' "$peak"
}
unlocked() { road_gone "$road_locker_pid"; }
poll_unlock() {
  local deadline=$((SECONDS + 30))
  until unlocked; do
    if ((SECONDS >= deadline)); then
      echo "road.sh: la pantalla de bloqueo sigue ahí" >&2
      failed "$LINENO"
      return 1
    fi
    sleep 0.005
  done
}

# The road's steps, from the program's log (its lines are stamped with the local time of day)
# and the key press stamped outside: press -> seen -> camera on -> first reading -> recognised
# -> first typed key. steps LINES KEY_AT FIRST appends each step's milliseconds to step_ms.
declare -A step_ms
step_names=("tecla -> vista por el programa" "vista -> cámara encendida"
  "cámara encendida -> primera lectura" "primera lectura -> reconocido"
  "reconocido -> primera tecla escrita")
day_seconds() {  # an epoch time as seconds since local midnight
  awk -v e="$1" -v z="$(date +%z)" 'BEGIN {
    off = (substr(z, 1, 1) == "-" ? -1 : 1) * (substr(z, 2, 2) * 3600 + substr(z, 4, 2) * 60)
    printf "%.3f", (e + off) % 86400 }'
}
logged_at() {  # LINES TEXT: the time of day of the first line after LINES that has TEXT
  tail -n +"$(($1 + 1))" "$road_logfile" | grep -m1 -F -- "$2" |
    awk '{ split($1, t, ":"); printf "%.3f", t[1] * 3600 + t[2] * 60 + t[3] }'
}
steps() {
  local at=("$(day_seconds "$2")") text i
  for text in "actividad con el ordenador bloqueado" "cámara: encendida" "lectura:" "reconocido en"; do
    at+=("$(logged_at "$1" "$text")")
  done
  at+=("$(day_seconds "$3")")
  for i in 0 1 2 3 4; do
    step_ms[$i]+="$(ms "${at[$i]}" "${at[$((i + 1))]}") "
  done
}

# one_run LABEL: lock, ask for entry, time the first typed key and the unlock. Appends to
# the arrays key_ms and unlock_ms; sets scan_peak.
one_run() {
  local lines keys_before first unlocked_at
  lines=$(road_log_lines)
  "$locker"
  road_wait 30 road_logged_after "$lines" "Ordenador bloqueado" || {
    echo "road.sh: el programa no vio el bloqueo" >&2
    return 1
  }
  # The models load at the lock: ROAD_LOCK_PAUSE seconds before the key give them that time,
  # as a user who comes back to the computer later would (0: the key right after the lock).
  sleep "${ROAD_LOCK_PAUSE:-0}"
  keys_before=$(road_key_count)
  lines=$(road_log_lines)
  # Idle and locked, before the key: the program as it waits.
  idle_locked=$(rss_mb "$road_program_pid")
  road_presses=0
  until ((road_presses >= 8)); do
    road_key_at=$(road_press_key)
    road_presses=$((road_presses + 1))
    if road_wait 1 road_logged_after "$lines" "escaneo iniciado"; then break; fi
  done
  scan_peak=$(peak_until "$road_program_pid" "$lines" "reconocido en")
  poll_unlock
  unlocked_at=$EPOCHREALTIME
  road_wait 10 road_logged_after "$lines" "Ordenador desbloqueado (" || {
    echo "road.sh: el programa no registró el desbloqueo" >&2
    return 1
  }
  first=$(tail -n +"$((keys_before + road_presses + 1))" "$road_keys" | head -n1)
  echo "$1: tecla -> primera tecla escrita $(ms "$road_key_at" "$first") ms; primera tecla -> desbloqueado $(ms "$first" "$unlocked_at") ms; memoria escaneando $scan_peak MB, bloqueado en reposo $idle_locked MB"
  key_ms+=("$(ms "$road_key_at" "$first")")
  steps "$lines" "$road_key_at" "$first"
  unlock_ms+=("$(ms "$first" "$unlocked_at")")
}

start_program() {
  road_log_mark=$(road_log_lines)
  road_start ojovela "$road_program" --camera-file="$camera" --camera-file-rate="$rate"
  road_program_pid=$road_last
  road_wait 30 road_logged_after "$road_log_mark" "Ojovela iniciado"
}
stop_program() {
  kill "$road_program_pid"
  road_wait 10 road_gone "$road_program_pid"
}

if [[ -n ${ROAD_SWAY:-} ]]; then road_start_activity_watch; else road_start_key_watch; fi
cold_key=() cold_unlock=() warm_key=() warm_unlock=() scan=() idle=()
cold_runs=${ROAD_COLD_RUNS:-$runs}
echo "== en frío: el primer escaneo tras arrancar el programa ($cold_runs veces)"
for run in $(seq "$cold_runs"); do
  key_ms=() unlock_ms=()
  start_program
  one_run "frío $run"
  cold_key+=("${key_ms[0]}") cold_unlock+=("${unlock_ms[0]}") idle+=("$idle_locked")
  stop_program
done
echo "== en caliente: escaneos seguidos del mismo programa ($runs veces)"
start_program
((runs == 0)) || one_run "preparación"
for run in $(seq "$runs"); do
  key_ms=() unlock_ms=()
  one_run "caliente $run"
  warm_key+=("${key_ms[0]}") warm_unlock+=("${unlock_ms[0]}") scan+=("$scan_peak")
done
stop_program

echo "== resultados (cámara de archivos a $rate imágenes por segundo)"
printf '%s\n' "${warm_key[@]}" | stats "tecla -> primera tecla escrita, en caliente (ms)"
printf '%s\n' "${cold_key[@]}" | stats "tecla -> primera tecla escrita, en frío (ms)"
printf '%s\n' "${warm_unlock[@]}" "${cold_unlock[@]}" | stats "primera tecla escrita -> desbloqueado (ms)"
printf '%s\n' "${scan[@]}" | stats "memoria residente escaneando (MB)"
printf '%s\n' "${idle[@]}" | stats "memoria residente bloqueado, en reposo (MB)"
echo "== tramos de tecla -> primera tecla escrita, todas las pasadas (ms)"
for i in 0 1 2 3 4; do
  printf '%s\n' ${step_ms[$i]} | stats "${step_names[$i]}"
done
