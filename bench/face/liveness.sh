#!/usr/bin/env bash
# Liveness figures of a build's `ojovela-face watch` on the photo sequences that
# `ojovela-photo-sequences` writes (photos held up, the owner blinking, and held-out faces of
# face-api's demo photos that blink, alone and after another face was enrolled). For each
# sequence: whether two matching, attentive readings would pass, and whether they would pass
# with "Requerir parpadeo". Frames play at 5 a second, so that the engine sees every one.
#   liveness.sh SEQUENCES_BUILD_DIR WATCH_BUILD_DIR OUT_DIR      (not run by the tests)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
sequences_build=${1:?liveness.sh SEQUENCES_BUILD_DIR WATCH_BUILD_DIR OUT_DIR}
watch_build=${2:?}
out=${3:?}
face="$watch_build/src/tools/face/ojovela-face"
if [[ ! -d "$out/ataques" ]]; then
  timeout 600 "$sequences_build/src/tools/face/ojovela-photo-sequences" "$out" \
    "$root/.cache/face-api/package/demo" >/dev/null
fi
printf '| conjunto | secuencia | pasa sin parpadeo | pasa con parpadeo |\n|---|---|---|---|\n'
for set in ataques dueño genuinas impostoras; do
  for dir in "$out/$set"/*/; do
    summary=$(timeout 120 "$face" watch --camera-file="$dir" --camera-file-rate=5 --frames=36 \
      2>/dev/null | tail -n 1)
    attention=$(sed -n 's/.*"passesAttention":\(true\|false\).*/\1/p' <<<"$summary")
    blink=$(sed -n 's/.*"passesBlink":\(true\|false\).*/\1/p' <<<"$summary")
    printf '| %s | %s | %s | %s |\n' "$set" "$(basename "$dir")" "${attention:-?}" "${blink:-?}"
  done
done
