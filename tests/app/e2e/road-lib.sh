# shellcheck shell=bash
# The road from a locked screen to an unlocked one, with real parts: an Xvfb display of its own,
# a private session bus and GNOME Keyring as the unlocking user, the program `ojovela` playing
# photos as its camera, a real lock screen, PAM and XTest. Sourced by the end-to-end tests, the
# headless demonstration and the road's benchmark; it needs bash 5 and `set -euo pipefail`.
#
# The password lives in the variable `road_password` only: it reaches chpasswd, the keyring
# tool and nothing else through standard input (printf is a shell builtin, so no argv shows it),
# and is never printed.
#
# Every process is started here, its PID kept in `road_pids`, and only those are stopped.

road_pids=()
road_user=""
road_created_user=""
road_password=""
road_scratch=""

# road_init BUILD_DIR SOURCE_DIR: the programs and the photos.
road_init() {
  road_build=$(cd "$1" && pwd)
  road_source=$(cd "$2" && pwd)
  road_program="$road_build/src/app/ojovela"
  road_face="$road_build/src/tools/face/ojovela-face"
  road_vault="$road_build/src/platform/linux/secrets/ojovela-password"
  road_fake_saver="$road_build/tests/app/ojovela-e2e-fake-saver"
  # face-api's demo photos (npm @vladmandic/face-api 1.7.15, MIT licence), fetched by
  # scripts/fetch-face-model.sh. sample2.jpg is the only one that holds a single face.
  road_photos="$road_source/.cache/face-api/package/demo"
  road_scratch=$(mktemp -d /tmp/ojovela-e2e.XXXXXX)
  chmod 755 "$road_scratch"
}

road_log() { printf '%s\n' "$*" >&2; }

# road_wait SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; fails on timeout.
road_wait() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.1
  done
}

road_stop_all() {
  local i
  for ((i = ${#road_pids[@]} - 1; i >= 0; i--)); do
    kill "${road_pids[i]}" 2>/dev/null || true
  done
  for pid in "${road_pids[@]}"; do
    road_wait 5 road_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
  done
  road_pids=()
}

# Which of the started processes still run (for a failure's report).
road_report() {
  local pid
  for pid in "${road_pids[@]}"; do
    if road_gone "$pid"; then echo "proceso $pid: terminado"; else echo "proceso $pid: $(ps -o args= -p "$pid")"; fi
  done
}

road_gone() { ! kill -0 "$1" 2>/dev/null; }

road_cleanup() {
  road_stop_all
  if [[ -n $road_created_user ]]; then
    userdel -r "$road_created_user" >/dev/null 2>&1 ||
      echo "road: no se pudo borrar el usuario $road_created_user" >&2
    road_created_user=""
  fi
  road_password=""
  [[ -n $road_scratch ]] && rm -rf "$road_scratch"
}

# A password with a non-ASCII letter and a symbol, random digits after it.
road_new_password() {
  local digits
  digits=$(od -An -N4 -tu4 /dev/urandom | tr -dc 0-9)
  road_password="Ñandú#${digits}"
}

# road_create_user: a throw-away local user (root only), removed by road_cleanup.
road_create_user() {
  road_user="ojovela-e2e-$$"
  useradd -m -s /usr/sbin/nologin "$road_user"
  road_created_user=$road_user
  road_new_password
  printf '%s:%s\n' "$road_user" "$road_password" | chpasswd
  road_prepare_home
}

# road_use_self PASSWORD_VARIABLE_ALREADY_SET: the calling ordinary user runs the road.
road_use_self() {
  road_user=$(id -un)
  road_prepare_home
}

road_prepare_home() {
  road_home="$road_scratch/home"
  mkdir -p "$road_home"/{data,state,config,run}
  chmod 700 "$road_home/run"
  if [[ $(id -u) -eq 0 ]]; then chown -R "$road_user:" "$road_home"; fi
  road_uid=$(id -u "$road_user")
  road_env=(
    HOME="$road_home" USER="$road_user" LOGNAME="$road_user" PATH=/usr/bin:/bin
    LANG=C.UTF-8 XDG_RUNTIME_DIR="$road_home/run" XDG_DATA_HOME="$road_home/data"
    XDG_STATE_HOME="$road_home/state" XDG_CONFIG_HOME="$road_home/config"
    OPENCV_VIDEOIO_PRIORITY_GPHOTO2=0 NO_AT_BRIDGE=1
  )
  road_logfile="$road_home/state/ojovela/Ojovela.log"
}

# road_as COMMAND...: runs COMMAND as the road's user with the road's environment only; the
# PID stays the command's own (setpriv and env exec).
road_as() {
  road_command "$@"
  "${road_cmd[@]}"
}

# road_command COMMAND...: the same command line, in the array road_cmd.
road_command() {
  road_cmd=()
  if [[ $(id -u) -eq 0 && $road_uid -ne 0 ]]; then
    road_cmd=(setpriv --reuid="$road_uid" --regid="$(id -g "$road_user")" --init-groups)
  fi
  road_cmd+=(env -i "${road_env[@]}" "$@")
}

# road_start NAME COMMAND...: starts COMMAND as the user in the background, output to
# $road_scratch/NAME.out; its PID is road_last.
road_start() {
  local name=$1
  shift
  road_command "$@"
  (exec "${road_cmd[@]}" >"$road_scratch/$name.out" 2>&1) &
  road_last=$!
  road_pids+=("$road_last")
}

road_start_display() {
  local n=60
  while [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]]; do n=$((n + 1)); done
  road_display=":$n"
  local auth="$road_scratch/xauth"
  : >"$auth"
  xauth -q -f "$auth" add "$road_display" . "$(mcookie)"
  if [[ $(id -u) -eq 0 ]]; then chown "$road_user:" "$auth"; fi
  chmod 600 "$auth"
  Xvfb "$road_display" -auth "$auth" -nolisten tcp -noreset -screen 0 1280x800x24 \
    >"$road_scratch/xvfb.out" 2>&1 &
  road_pids+=($!)
  road_env+=(DISPLAY="$road_display" XAUTHORITY="$auth")
  road_wait 20 road_as xdpyinfo >/dev/null 2>&1
}

road_bus_up() {
  road_as gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# road_owner NAME: the PID that owns the bus name NAME.
road_owner() {
  road_as gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null |
    sed -n 's/.*uint32 \([0-9]*\).*/\1/p'
}

road_owned_by() { [[ $(road_owner "$1") == "$2" ]]; }

# The user's session bus and an unlocked keyring on it (its own throw-away password).
road_start_session() {
  road_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$road_home/run/bus")
  road_start bus dbus-daemon --session --nofork --nopidfile --address="unix:path=$road_home/run/bus"
  road_wait 20 road_bus_up
  local keyring_password
  keyring_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  road_command gnome-keyring-daemon --foreground --unlock --components=secrets
  (exec "${road_cmd[@]}" <<<"$keyring_password" >"$road_scratch/keyring.out" 2>&1) &
  local keyring=$!
  road_pids+=("$keyring")
  road_wait 20 road_owned_by org.freedesktop.secrets "$keyring"
}

# road_camera_frames NAME PHOTO [CROP]: four camera pictures of PHOTO (cropped to CROP), each
# a little shifted and re-lit as the next frames of a camera would be.
road_camera_frames() {
  local dir="$road_scratch/camera-$1" photo=$2 crop=${3:-}
  mkdir -p "$dir"
  local base="$dir/base.png"
  if [[ -n $crop ]]; then convert "$photo" -crop "$crop" +repage "$base"; else convert "$photo" "$base"; fi
  local i
  for i in 0 1 2 3; do
    convert "$base" -roll "+$((i * 6))+$((i * 4))" -modulate "$((96 + i * 3))" "$dir/frame-$i.jpg"
  done
  rm -f "$base"
  chmod -R a+rX "$dir"
  printf '%s' "$dir"
}

# The enrolled person and an impostor (a woman cropped out of another demo photo).
road_enrolled_photo() { printf '%s' "$road_photos/sample2.jpg"; }
road_impostor_crop() { printf '%s' "800x600+520+380"; }

road_enroll() {
  local photo
  photo=$(road_enrolled_photo)
  cp "$photo" "$road_scratch/enroll.jpg"
  chmod a+r "$road_scratch/enroll.jpg"
  road_as "$road_face" enroll "$road_scratch/enroll.jpg" >"$road_scratch/enroll.out" 2>&1
}

road_store_password() {
  printf '%s\n' "$road_password" | road_as "$road_vault" store >"$road_scratch/vault.out" 2>&1
}

# road_start_program CAMERA_DIR: the program as the user, playing CAMERA_DIR as its camera.
road_start_program() {
  # ROAD_DEBUGGER runs the program under a debugger, e.g. "gdb -batch -ex run -ex bt --args".
  # shellcheck disable=SC2086
  road_start ojovela ${ROAD_DEBUGGER:-} "$road_program" --camera-file="$1" --camera-file-rate=10
  road_program_pid=$road_last
  road_wait 30 road_owned_by brasquel.ojovela "$road_program_pid" &&
    road_wait 30 road_logged_after "${road_log_mark:-0}" "Ojovela iniciado"
}

# road_logged TEXT: the program's log holds a line with TEXT.
road_logged() { [[ -f $road_logfile ]] && grep -qF -- "$1" "$road_logfile"; }
# road_logged_after LINE TEXT: ... after its first LINE lines.
road_logged_after() { [[ -f $road_logfile ]] && tail -n +"$(($1 + 1))" "$road_logfile" | grep -qF -- "$2"; }
road_log_lines() { if [[ -f $road_logfile ]]; then wc -l <"$road_logfile"; else echo 0; fi; }

# Raw key presses on the display, from outside the program (XInput2), one stamped line each.
road_start_key_watch() {
  road_keys="$road_scratch/keys.txt"
  : >"$road_keys"
  road_command stdbuf -oL xinput test-xi2 --root
  (exec "${road_cmd[@]}" 2>/dev/null) > >(
    while IFS= read -r line; do
      if [[ $line == *"(RawKeyPress)"* ]]; then printf '%s\n' "$EPOCHREALTIME" >>"$road_keys"; fi
    done
  ) &
  road_pids+=($!)
  # The watcher is listening once it reports a first event of ours.
  road_wait 10 road_watch_ready
}
road_watch_ready() {
  road_as xdotool key --clearmodifiers shift 2>/dev/null
  [[ -s $road_keys ]]
}
road_key_count() { wc -l <"$road_keys"; }

# road_press_key: a key press on the lock screen as a user would make it (a letter, which
# lands in the locker's field and must be cleared before the password), through XTest (under
# sway, a virtual keyboard of its own); prints the time it was sent. Modifiers alone do not ask for entry.
road_press_key() {
  printf '%s' "$EPOCHREALTIME"
  if [[ -n ${road_sway_pid:-} ]]; then road_as wtype x; else road_as xdotool key x; fi
}

# road_request_entry LOG_LINES: presses a key until the program starts a scan (it ignores the
# input of the first moments after a lock, the tail of the locking action); at most five
# presses. Sets road_key_at to the time of the press that started the scan and road_presses.
road_request_entry() {
  road_presses=0
  # The program ignores input for a moment after the lock (the tail of the locking action);
  # that moment is a time, not an event, so it is waited out as one: one press then usually does.
  sleep 1
  while ((road_presses < 5)); do
    road_key_at=$(road_press_key)
    road_presses=$((road_presses + 1))
    # Long enough that a loaded machine's late scan is not met by a second key, which would
    # land in the middle of the typed password.
    if road_wait 5 road_logged_after "$1" "escaneo iniciado"; then return 0; fi
  done
  return 1
}

road_i3lock() {
  road_start i3lock i3lock -n -c 1b2430
  road_locker_pid=$road_last
}
road_i3lock_open() { ! road_gone "$road_locker_pid"; }
road_locker_gone() { road_gone "$road_locker_pid"; }

# road_unlocked_or_refused CHECK LOG_LINES: the lock screen went away, or the program said that
# it did not take the password.
road_unlocked_or_refused() {
  "$1" || road_logged_after "$2" "no aceptó la contraseña"
}

road_mate_active() {
  road_as gdbus call --session --dest org.mate.ScreenSaver --object-path /org/mate/ScreenSaver \
    --method org.mate.ScreenSaver.GetActive 2>/dev/null | grep -q true
}
road_mate_inactive() { ! road_mate_active; }

# xscreensaver's own word: "screen locked since …" while locked.
road_xscreensaver_running() { road_as xscreensaver-command -version >/dev/null 2>&1; }
road_xscreensaver_locked() { road_as xscreensaver-command -time 2>/dev/null | grep -q 'locked'; }
road_xscreensaver_unlocked() { ! road_xscreensaver_locked; }

# road_screenshot FILE: the whole display as a PNG.
road_screenshot() {
  road_as import -window root "$road_scratch/home/run/shot.png" 2>/dev/null &&
    mv "$road_scratch/home/run/shot.png" "$1"
}

# road_panel_visible FILE: screenshots the display mid-scan into FILE until the overlay shows
# (at most five shots over about a second, as it grows out of the top edge): the black panel
# at the top centre, with the white padlock in its left wing.
road_panel_visible() {
  local shot=0 width cx dark bright
  while ((shot < 5)); do
    shot=$((shot + 1))
    if road_screenshot "$1"; then
      width=$(identify -format '%w' "$1")
      cx=$((width / 2))
      dark=$(convert "$1" -crop 40x8+$((cx - 20))+12 +repage -colorspace gray -format '%[fx:maxima]' info:)
      bright=$(convert "$1" -crop 44x24+$((cx - 140))+4 +repage -colorspace gray -format '%[fx:maxima]' info:)
      if awk -v d="$dark" -v b="$bright" 'BEGIN { exit !(d < 0.1 && b > 0.8) }'; then return 0; fi
    fi
    sleep 0.2
  done
  return 1
}

# --- Wayland: headless sway --------------------------------------------------------------------
# road_start_sway: a headless sway as the user (no display, no input device, drawn in memory);
# the program and the lock screen then run under it (XDG_SESSION_TYPE=wayland). The program's
# own windows stay on the road's X display.
road_start_sway() {
  local config="$road_home/config/sway-road"
  printf 'output HEADLESS-1 resolution 1280x800\nxwayland disable\n' >"$config"
  if [[ $(id -u) -eq 0 ]]; then chown "$road_user:" "$config"; fi
  road_start sway env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$config"
  road_sway_pid=$road_last
  road_wait 20 road_sway_socket || return 1
  road_env+=(WAYLAND_DISPLAY="$road_wayland_display" XDG_SESSION_TYPE=wayland)
  road_standin="$road_build/tests/platform/linux/wayland/ojovela-test-wayland-standin"
  # What the user's stand-ins write.
  road_wl="$road_scratch/wl"
  mkdir -p "$road_wl"
  if [[ $(id -u) -eq 0 ]]; then chown "$road_user:" "$road_wl"; fi
}
road_sway_socket() {
  local socket
  for socket in "$road_home"/run/wayland-*; do
    [[ -S $socket ]] || continue
    road_wayland_display=${socket##*/}
    return 0
  done
  return 1
}

# The first inputs of bursts under sway, seen from outside the program (the compositor's idle
# protocol): the press that asks for entry and the first typed key, each a stamped line.
road_start_activity_watch() {
  road_keys="$road_wl/activity.txt"
  road_start activity "$road_standin" activity "$road_keys" "$road_wl/activity.ready"
  road_wait 10 test -e "$road_wl/activity.ready"
}

# road_start_window NAME [--inhibit]: a window that counts the keys reaching it, in
# $road_wl/NAME.keys; its PID is road_last.
road_start_window() {
  local name=$1
  shift
  road_start "$name" "$road_standin" window "$road_wl/$name.keys" "$road_wl/$name.ready" "$@"
  road_wait 10 test -e "$road_wl/$name.ready"
}
road_window_keys() { wc -l <"$road_wl/$1.keys"; }

road_swaylock() {
  road_start swaylock swaylock -c 1b2430
  road_locker_pid=$road_last
}

# road_typing_began COUNT: more than COUNT bursts of input were seen (the first typed key is
# one after the presses).
road_typing_began() { (($(road_key_count) > $1)); }
