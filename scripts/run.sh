#!/usr/bin/env bash
# Installs what is missing, builds Ojovela and starts it in the tray of the user's desktop.
# Without any display it says so and stops (the end-to-end demonstration will run there).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
if [[ $(id -u) -eq 0 ]]; then
  bash scripts/install-pam-service.sh
fi

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOJOVELA_TESTS=OFF -DOJOVELA_BENCH=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target ojovela

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): Ojovela es una aplicación de la bandeja del escritorio; la demostración sin pantalla aún no existe."
  exit 0
fi
exec build-run/src/app/ojovela "$@"
