#!/usr/bin/env bash
# End to end against a real lock screen: road-test.sh SCENARIO BUILD_DIR SOURCE_DIR
#   i3lock, i3lock-de   lock with i3lock (us, or the German layout) and unlock by face
#   xsecurelock         the same with xsecurelock (its PAM service: common-auth)
#   mate                the same with mate-screensaver's daemon
#   xscreensaver        the same with xscreensaver (150 ms between keys: about ten seconds of
#                       typing, longer than the pause after a scan)
#   impostor            another person in front of the camera: nothing typed, i3lock stays
#   fake-locker         a program that is no lock screen takes mate-screensaver's bus name and
#                       says "locked": it is named as not a known lock screen, the program
#                       never sees a lock, and nothing is typed
#   sway                headless sway, locked with swaylock, typed through the virtual keyboard
#   sway-impostor       the same with another person: nothing typed, swaylock stays
#   sway-fake-locker    a window named swaylock, not installed by the system, takes the input
#                       inhibitor: the program never sees a lock, and nothing is typed into it
#   sway-locker-dies    swaylock is killed just after the first typed key: no key reaches the
#                       window under it
# Needs root (it creates and removes a throw-away user whose password has a non-ASCII letter
# and a symbol); exits 77 (skipped) otherwise.
set -euo pipefail
scenario=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=road-lib.sh
source "$here/road-lib.sh"

if [[ $(id -u) -ne 0 ]]; then
  echo "road-test: se salta: hace falta root para crear el usuario de prueba" >&2
  exit 77
fi
for tool in Xvfb xdotool xinput i3lock convert import gnome-keyring-daemon dbus-daemon setpriv; do
  if ! command -v "$tool" >/dev/null; then
    echo "road-test: se salta: falta $tool (scripts/install-deps.sh)" >&2
    exit 77
  fi
done

if [[ ! -f /etc/pam.d/ojovela ]]; then
  echo "road-test: se salta: falta el servicio PAM ojovela (scripts/install-pam-service.sh)" >&2
  exit 77
fi

road_init "$2" "$3"
trap road_cleanup EXIT

fail() {
  echo "road-test ($scenario): FALLO: $*" >&2
  road_report >&2
  echo "--- registro del programa" >&2
  cat "$road_logfile" >&2 2>/dev/null || true
  for f in "$road_scratch"/*.out; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}
step() { echo "road-test ($scenario): $*"; }

wayland=""
if [[ $scenario == sway* ]]; then
  wayland=1
  for tool in sway swaylock wtype; do
    command -v "$tool" >/dev/null || { echo "road-test: se salta: falta $tool (scripts/install-deps.sh)" >&2; exit 77; }
  done
fi

road_create_user
road_start_display
road_start_session
if [[ -n $wayland ]]; then road_start_sway || fail "sway no arrancó"; fi
road_enroll || fail "no se pudo registrar la cara"
road_store_password || fail "no se pudo guardar la contraseña"
if [[ $scenario == i3lock-de ]]; then
  road_as setxkbmap de
  road_as setxkbmap -query | grep -q '^layout: *de$' || fail "setxkbmap de no cambió la distribución"
fi

photo=$(road_enrolled_photo)
crop=""
if [[ $scenario == impostor || $scenario == sway-impostor ]]; then
  crop=$(road_impostor_crop)
  photo="$road_photos/sample1.jpg"
fi
camera=$(road_camera_frames person "$photo" "$crop")
road_start_program "$camera" || fail "el programa no arrancó"
if [[ -n $wayland ]]; then
  road_start_activity_watch || fail "el observador de actividad no arrancó"
  grep -F 'sesión de escritorio:' "$road_logfile" | grep -qF 'teclado virtual de Wayland' ||
    fail "el programa no escribe con el teclado virtual de Wayland"
  (($(grep -cF 'panel: no se muestra en Wayland' "$road_logfile") == 1)) ||
    fail "el programa no dijo una vez que el panel no se muestra"
  road_as "$road_build/src/app/ctl/ojovela-ctl" estado >"$road_scratch/estado.out" 2>&1 || true
  grep -qF 'Vía de escritura: teclado virtual de Wayland' "$road_scratch/estado.out" ||
    fail "ojovela-ctl estado no dice cómo se escribe"
else
  road_start_key_watch || fail "el observador de teclas no arrancó"
fi
step "programa en marcha"

case $scenario in
  i3lock | i3lock-de | impostor) road_i3lock ;;
  xsecurelock)
    road_start xsecurelock xsecurelock
    road_locker_pid=$road_last
    ;;
  mate)
    road_start mate-screensaver mate-screensaver --no-daemon
    road_wait 30 road_owner org.mate.ScreenSaver >/dev/null || fail "mate-screensaver no arrancó"
    road_as mate-screensaver-command --lock >/dev/null 2>&1 || fail "mate-screensaver-command --lock"
    road_wait 20 road_mate_active || fail "mate-screensaver no se activó"
    ;;
  xscreensaver)
    command -v xscreensaver >/dev/null || { echo "road-test: se salta: falta xscreensaver" >&2; exit 77; }
    road_start xscreensaver xscreensaver -no-splash
    road_wait 30 road_xscreensaver_running || fail "xscreensaver no arrancó"
    road_as xscreensaver-command -lock >/dev/null 2>&1 || fail "xscreensaver-command -lock"
    road_wait 20 road_xscreensaver_locked || fail "xscreensaver no bloqueó"
    ;;
  fake-locker)
    road_start fake-saver "$road_fake_saver"
    road_wait 20 road_mate_active || fail "el salvapantallas falso no respondió"
    ;;
  sway | sway-impostor) road_swaylock ;;
  sway-locker-dies)
    road_start_window under || fail "la ventana de debajo no se mostró"
    road_swaylock
    ;;
  sway-fake-locker)
    # Named as the real one, but a file the user owns.
    mkdir -p "$road_scratch/bin"
    cp "$road_standin" "$road_scratch/bin/swaylock"
    chmod 755 "$road_scratch/bin" "$road_scratch/bin/swaylock"
    road_standin="$road_scratch/bin/swaylock"
    road_start_window fake --inhibit || fail "el bloqueo falso no se mostró"
    ;;
  *) echo "road-test: escenario desconocido $scenario" >&2; exit 2 ;;
esac
if [[ $scenario == sway-fake-locker ]]; then
  sleep 2
  road_logged "Ordenador bloqueado" && fail "el programa creyó el bloqueo de un programa que no es swaylock"
  step "el programa no ve bloqueo"
elif [[ $scenario == fake-locker ]]; then
  road_wait 30 road_logged "no es una pantalla de bloqueo conocida: no se escribirá la contraseña" ||
    fail "el programa no dijo que el salvapantallas falso no es una pantalla de bloqueo"
  step "$(grep -F 'no es una pantalla de bloqueo conocida' "$road_logfile" | tail -n1)"
  road_logged "Ordenador bloqueado" && fail "el programa creyó el bloqueo del salvapantallas falso"
else
  road_wait 30 road_logged "Ordenador bloqueado" || fail "el programa no vio el bloqueo"
  step "el programa vio el bloqueo"
fi

before=$(road_key_count)
lines=$(road_log_lines)
if [[ $scenario == fake-locker || $scenario == sway-fake-locker ]]; then
  # Nothing is locked for the program: keys start no scan, and none is typed.
  sleep 1
  road_press_key >/dev/null
  road_presses=1
  sleep 2
else
  road_request_entry "$lines" || fail "ninguna tecla pidió la entrada"
  step "tecla pulsada ($road_presses); escaneo iniciado"
fi
case $scenario in
  i3lock | i3lock-de | mate | xscreensaver)
    road_panel_visible "$road_scratch/escaneo.png" || fail "el panel no se ve sobre $scenario"
    step "panel visible sobre $scenario"
    ;;
  xsecurelock)
    # It keeps its own windows on top inside the overlay window too: the panel cannot show,
    # and the program must say so rather than count it as shown.
    road_wait 5 road_logged_after "$lines" "panel: no se puede mostrar encima de la pantalla de bloqueo" ||
      fail "el panel no se ve sobre xsecurelock y el registro no lo dice"
    step "panel no visible sobre xsecurelock; el registro lo dice"
    ;;
esac

case $scenario in
  sway-locker-dies)
    road_wait 60 road_logged_after "$lines" "reconocido en" || fail "no reconocido"
    # The first typed key is the first input after the press; then the lock screen dies.
    road_wait 30 road_typing_began "$((before + road_presses))" || fail "no se escribió nada"
    sleep "${ROAD_KILL_AFTER:-0.02}"
    kill "$road_locker_pid"
    road_wait 10 road_locker_gone || fail "swaylock no terminó"
    sleep 2
    leaked=$(road_window_keys under)
    stopped=$(tail -n +"$((lines + 1))" "$road_logfile" | grep -F 'PARADA' | tail -n1 || true)
    step "swaylock terminado a los ${ROAD_KILL_AFTER:-0.02} s; teclas en la ventana de debajo: $leaked; ${stopped:-(la escritura ya había terminado)}"
    ((leaked == 0)) || fail "$leaked teclas llegaron a la ventana de debajo"
    ;;
  sway)
    road_wait 60 road_logged_after "$lines" "reconocido en" || fail "no reconocido"
    road_wait 30 road_locker_gone || fail "swaylock sigue bloqueado"
    road_wait 30 road_logged_after "$lines" "Ordenador desbloqueado (" ||
      fail "el programa no registró el desbloqueo"
    road_typing_began "$((before + road_presses))" || fail "no se vio ninguna tecla escrita"
    step "desbloqueado: $(grep -F 'Ordenador desbloqueado (' "$road_logfile" | tail -n1)"
    ;;
  sway-impostor)
    road_wait 60 road_logged_after "$lines" "no reconocido" || fail "el impostor no fue rechazado"
    road_i3lock_open || fail "swaylock se cerró"
    sleep 1
    ((($(road_key_count) - before) == road_presses)) || fail "se escribieron teclas para un impostor"
    road_logged_after "$lines" "Ordenador desbloqueado" && fail "desbloqueado para un impostor"
    step "rechazado; sigue bloqueado"
    ;;
  sway-fake-locker)
    road_logged_after "$lines" "escaneo iniciado" && fail "una tecla inició un escaneo sin bloqueo"
    (($(road_window_keys fake) == road_presses)) || fail "se escribieron teclas en el bloqueo falso"
    step "nada escrito"
    ;;
  i3lock | i3lock-de | xsecurelock | mate | xscreensaver)
    road_wait 60 road_logged_after "$lines" "reconocido en" || fail "no reconocido"
    unlocked=road_locker_gone
    [[ $scenario == mate ]] && unlocked=road_mate_inactive
    [[ $scenario == xscreensaver ]] && unlocked=road_xscreensaver_unlocked
    road_wait 30 road_unlocked_or_refused "$unlocked" "$lines" || fail "$scenario sigue bloqueado"
    if ! "$unlocked"; then
      # A refused password is followed by the program's own slower second attempt at the next
      # key press, as a user would press again; that second attempt must unlock.
      step "el $scenario no aceptó la contraseña; segundo intento. Registro del primero:"
      tail -n +"$((lines + 1))" "$road_logfile" | grep -v 'lectura:' | head -n 60 >&2 || true
      retry_lines=$(road_log_lines)
      first_presses=$road_presses
      road_request_entry "$retry_lines" || fail "ninguna tecla pidió el segundo intento"
      road_presses=$((first_presses + road_presses))
      road_wait 60 road_logged_after "$retry_lines" "reconocido en" || fail "no reconocido"
      road_wait 30 "$unlocked" || fail "$scenario sigue bloqueado tras el segundo intento"
    fi
    road_wait 30 road_logged_after "$lines" "Ordenador desbloqueado (" ||
      fail "el programa no registró el desbloqueo"
    typed=$(($(road_key_count) - before - road_presses))
    ((typed >= ${#road_password})) || fail "solo $typed teclas escritas"
    step "desbloqueado: $(grep -F 'Ordenador desbloqueado (' "$road_logfile" | tail -n1)"
    ;;
  impostor)
    road_wait 60 road_logged_after "$lines" "no reconocido" || fail "el impostor no fue rechazado"
    road_i3lock_open || fail "i3lock se cerró"
    ((($(road_key_count) - before) == road_presses)) || fail "se escribieron teclas para un impostor"
    road_logged_after "$lines" "Ordenador desbloqueado" && fail "desbloqueado para un impostor"
    step "rechazado; sigue bloqueado"
    ;;
  fake-locker)
    road_logged_after "$lines" "escaneo iniciado" && fail "una tecla inició un escaneo sin bloqueo"
    ((($(road_key_count) - before) == road_presses)) || fail "se escribieron teclas sin pantalla de bloqueo"
    step "nada escrito"
    ;;
esac
# The password is in no log, output or file the user's programs wrote (the keyring's own
# encrypted file aside); the pattern goes to grep through a pipe, not its command line.
if grep -rqF -f <(printf '%s\n' "$road_password") --exclude-dir=keyrings "$road_scratch"; then
  fail "la contraseña aparece en un archivo"
fi
exit 0
