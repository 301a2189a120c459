#!/usr/bin/env bash
# The demonstration on a machine without a display: the whole road with real parts on a
# display of its own. i3lock locks the screen, a key is pressed, the program recognises the
# enrolled person on the file camera (face-api's demo photos), types the password through
# XTest and i3lock unlocks through PAM; then an impostor is refused and the screen stays
# locked. It prints the story and leaves the program's log and screenshots in a folder it names.
#   demo.sh BUILD_DIR
# As root it creates and removes a throw-away user; as an ordinary user it runs as that user
# and asks once for the user's own password (the locker checks it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/app/e2e/road-lib.sh"
build=${1:-$root/build-run}

say() { printf '%s\n' "$*" | tee -a "$out/historia.txt"; }
ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 + 0.5 }'; }

road_init "$build" "$root"
finish() {
  if [[ -n ${out:-} && -f ${road_logfile:-} ]]; then cp "$road_logfile" "$out/Ojovela.log"; fi
  road_cleanup
}
trap finish EXIT
out="$build/demostracion-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"

if [[ $(id -u) -eq 0 ]]; then
  road_create_user
  say "Usuario de prueba $road_user creado (contraseña con «Ñ», «ú» y «#», que no se muestra)."
else
  if [[ ! -t 0 ]]; then
    echo "demo: sin root hace falta tu propia contraseña, y no hay terminal donde pedirla." >&2
    echo "demo: ejecútalo en una terminal, o como root (crea y borra un usuario de prueba)." >&2
    exit 1
  fi
  read -r -s -p "Contraseña de $(id -un) (i3lock la comprueba; no se guarda fuera de esta demostración): " road_password
  echo
  road_use_self
fi

road_start_display
road_start_session
road_enroll || { cat "$road_scratch/enroll.out" >&2; exit 1; }
road_store_password || { cat "$road_scratch/vault.out" >&2; exit 1; }
say "Cara registrada con una foto; contraseña guardada en el llavero (GNOME Keyring) tras comprobarla con PAM."

# run_lock NAME CAMERA: locks with i3lock and presses a key; sets key_at and lines.
run_lock() {
  road_log_mark=$lines_before
  road_start_program "$2" || { cat "$road_scratch/ojovela.out" >&2; exit 1; }
  road_start_key_watch
  road_i3lock
  road_wait 30 road_logged_after "$lines_before" "Ordenador bloqueado" || {
    say "El programa no vio el bloqueo de i3lock: la demostración se detiene."
    exit 1
  }
  say "[$1] Pantalla bloqueada con i3lock; el programa lo ve."
  keys_before=$(road_key_count)
  lines=$(road_log_lines)
  road_request_entry "$lines" || { say "[$1] Ninguna tecla inició el escaneo."; exit 1; }
  key_at=$road_key_at
  say "[$1] Tecla pulsada en la pantalla de bloqueo: escaneo iniciado."
}

lines_before=0
person=$(road_camera_frames person "$(road_enrolled_photo)")
run_lock persona "$person"
road_panel_visible "$out/1-escaneo.png" || say "[persona] El panel no se ve en la captura." || true
if road_wait 60 road_logged_after "$lines" "reconocido en"; then
  seconds=$(tail -n +"$((lines + 1))" "$road_logfile" | grep -o 'reconocido en [0-9.,]* s' | head -n1 | grep -o '[0-9][0-9.,]*' | tr , .)
  say "[persona] Reconocido en $(ms 0 "$seconds") ms desde el inicio del escaneo."
fi
road_wait 30 road_gone "$road_locker_pid" || { say "[persona] i3lock sigue bloqueado."; exit 1; }
unlocked_at=$EPOCHREALTIME
mapfile -t stamps < <(tail -n +"$((keys_before + road_presses + 1))" "$road_keys")
say "[persona] Contraseña escrita: ${#stamps[@]} pulsaciones; la primera $(ms "$key_at" "${stamps[0]}") ms después de la tecla."
say "[persona] Desbloqueado $(ms "${stamps[0]}" "$unlocked_at") ms después de la primera tecla escrita."
road_wait 30 road_logged_after "$lines" "Ordenador desbloqueado (" &&
  say "[persona] Registro: $(grep -F 'Ordenador desbloqueado (' "$road_logfile" | tail -n1 | cut -d' ' -f2-)"
road_screenshot "$out/2-desbloqueado.png" || true

kill "$road_program_pid"
road_wait 10 road_gone "$road_program_pid"
lines_before=$(road_log_lines)
impostor=$(road_camera_frames impostor "$road_photos/sample1.jpg" "$(road_impostor_crop)")
run_lock impostor "$impostor"
road_screenshot "$out/3-impostor.png" || true
if road_wait 60 road_logged_after "$lines" "no reconocido"; then
  road_screenshot "$out/4-rechazado.png" || true
  typed=$(($(road_key_count) - keys_before - road_presses))
  say "[impostor] Rechazado: no reconocido; teclas escritas: $typed."
fi
if road_i3lock_open; then say "[impostor] Sigue bloqueado."; else say "[impostor] ¡i3lock se cerró!"; fi

cp "$road_logfile" "$out/Ojovela.log"
if grep -qF -f <(printf '%s\n' "$road_password") "$out"/*; then
  echo "demo: la contraseña apareció en un archivo; se borra la carpeta" >&2
  rm -rf "$out"
  exit 1
fi
say "Registro del programa y capturas en $out"
