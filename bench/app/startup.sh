#!/usr/bin/env bash
# Times the program's start as a user sees it, in a desktop of its own (Xvfb, a private session
# bus without services, trayer): from the launch to its icon docked in the tray, then its
# resident memory and processor use while idle and unlocked. Prints one line per run and the
# medians. Usage: startup.sh PROGRAM [RUNS] [IDLE_SECONDS]
set -euo pipefail
program=$1
runs=${2:-10}
idle=${3:-20}

source "$(dirname "$0")/../../tests/app/private-desktop.sh"
desktop_on_private_bus "$0" "$@"

desktop_scratch

desktop_start "$tmp"

docked() { desktop_icon_in_tray >/dev/null; }

startups=()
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
  start=$(date +%s%N)
  "$program" >/dev/null 2>&1 &
  pid=$!
  # Checked every 10 ms: the figure is good to about that.
  until docked; do sleep 0.01; done
  end=$(date +%s%N)
  startups+=($(((end - start) / 1000000)))
  if [[ $run -eq $runs ]]; then
    ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep "$idle"
    after=$(ticks)
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
    hz=$(getconf CLK_TCK)
    echo "idle ${idle} s: cpu $(awk -v t=$((after - before)) -v hz="$hz" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}') % of one core, resident $((rss / 1024)) MB"
  fi
  kill -TERM "$pid"
  wait "$pid" || true
  echo "run $run: start to tray icon ${startups[-1]} ms"
done
printf '%s\n' "${startups[@]}" | sort -n | awk '{a[NR]=$1} END {print "median start to tray icon: " a[int((NR+1)/2)] " ms"}'
