#!/usr/bin/env bash
# Times the program's start as a user sees it, in a desktop of its own (Xvfb, a private session
# bus without services, trayer): from the launch to its icon docked in the tray, and the
# processor time it used until then; after the last run, its resident memory and processor use
# while idle and unlocked. A bare Qt tray icon (build/bench/ojovela_bare_tray_bench) is measured
# the same way, run for run, as the reference. Prints one line per run, then the median and p95
# of each figure. Usage: startup.sh PROGRAM [RUNS] [IDLE_SECONDS] [REFERENCE]
set -euo pipefail
program=$1
runs=${2:-10}
idle=${3:-20}
reference=${4:-$(dirname "$program")/../../bench/ojovela_bare_tray_bench}

source "$(dirname "$0")/../../tests/app/private-desktop.sh"
desktop_on_private_bus "$0" "$@"

desktop_scratch

desktop_start "$tmp"

docked() { desktop_icon_in_tray >/dev/null; }
# The tray names icons by the program's name; the reference takes it too.
mkdir -p "$tmp/reference"
ln -s "$(realpath "$reference")" "$tmp/reference/ojovela"

cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{printf "%d", ($14 + $15) * 1000 / hz}' "/proc/$1/stat"; }
stats() {
  sort -n | awk -v name="$1" '{ a[NR] = $1 } END {
    p95 = int(NR * 0.95 + 0.999); if (p95 > NR) p95 = NR
    printf "%-44s median %6d  p95 %6d  (n = %d)\n", name, a[int((NR + 1) / 2)], a[p95], NR }'
}

# one LABEL BINARY LAST: starts BINARY, waits for its icon, appends to the LABEL arrays.
declare -A start_ms cpu
one() {
  local label=$1 binary=$2 last=$3 start end pid deadline
  start=$(date +%s%N)
  "$binary" >/dev/null 2>&1 &
  pid=$!
  deadline=$((SECONDS + 30))
  # Checked every 10 ms: the figure is good to about that.
  until docked; do
    if ((SECONDS >= deadline)); then
      echo "startup.sh: $label: ningún icono en la bandeja en 30 s" >&2
      kill "$pid"
      return 1
    fi
    sleep 0.01
  done
  end=$(date +%s%N)
  start_ms[$label]+="$(((end - start) / 1000000)) "
  cpu[$label]+="$(cpu_ms "$pid") "
  if [[ $last == yes ]]; then
    local before after rss
    before=$(cpu_ms "$pid")
    sleep "$idle"
    after=$(cpu_ms "$pid")
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    echo "$label idle ${idle} s: cpu $(awk -v t=$((after - before)) -v s="$idle" 'BEGIN {printf "%.3f", t / s / 10}') % of one core, resident $((rss / 1024)) MB, $(awk '$6 ~ /\.so/ {print $6}' "/proc/$pid/maps" | sort -u | wc -l) shared libraries"
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  # The next start must not see this icon.
  deadline=$((SECONDS + 10))
  while docked && ((SECONDS < deadline)); do sleep 0.01; done
}

for run in $(seq "$runs"); do
  export HOME="$tmp/home$run" XDG_CONFIG_HOME="$tmp/home$run/.config"
  export XDG_DATA_HOME="$tmp/home$run/.local/share" XDG_STATE_HOME="$tmp/home$run/.local/state"
  mkdir -p "$HOME"
  # An enrolled user: no window opens and nothing holds the camera, as on most days.
  mkdir -p "$XDG_DATA_HOME/Vizorin"
  python3 -c 'import json, math
p = [math.sin(i + 1) / 8 for i in range(128)]
print(json.dumps({"model": "resnet128", "prints": [p, p], "base": 0.0, "enrolled": 2, "glasses": []}))' \
    >"$XDG_DATA_HOME/Vizorin/faceprints.json"
  last=no
  [[ $run -eq $runs ]] && last=yes
  one program "$program" "$last"
  one reference "$tmp/reference/ojovela" "$last"
  echo "run $run: start to tray icon $(echo "${start_ms[program]}" | awk '{print $NF}') ms (reference $(echo "${start_ms[reference]}" | awk '{print $NF}') ms)"
done
tr ' ' '\n' <<<"${start_ms[program]}" | grep . | stats "start to tray icon, program (ms)"
tr ' ' '\n' <<<"${start_ms[reference]}" | grep . | stats "start to tray icon, bare tray icon (ms)"
tr ' ' '\n' <<<"${cpu[program]}" | grep . | stats "processor time until docked, program (ms)"
tr ' ' '\n' <<<"${cpu[reference]}" | grep . | stats "processor time until docked, bare icon (ms)"
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "ratio of the medians, program to bare icon: $(awk -v a="$(median "${start_ms[program]}")" -v b="$(median "${start_ms[reference]}")" 'BEGIN { printf "%.1f", a / b }')"
