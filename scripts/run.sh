#!/usr/bin/env bash
# Installs what is missing, builds Ojovela and starts it in the tray of the user's desktop.
# Without any display it runs the demonstration instead (scripts/demo.sh): a real lock screen
# on a display of its own, unlocked by face, then an impostor refused.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
if [[ $(id -u) -eq 0 ]]; then
  bash scripts/install-pam-service.sh
fi

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOJOVELA_UNITY=ON \
  -DOJOVELA_TESTS=OFF -DOJOVELA_BENCH=OFF >/dev/null
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  cmake --build build-run -j"$(nproc)" --target ojovela ojovela-face ojovela-password ojovela_face_model
  echo "run: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY): se ejecuta la demostración en una pantalla propia."
  exec bash scripts/demo.sh build-run
fi
cmake --build build-run -j"$(nproc)" --target ojovela
exec build-run/src/app/ojovela "$@"
