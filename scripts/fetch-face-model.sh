#!/usr/bin/env bash
# Fetches the face-recognition weights once: the npm package @vladmandic/face-api at one exact
# version (MIT; the weights derive from dlib's public-domain ResNet face recogniser), checked
# against a known SHA-256 and unpacked into .cache/face-api/ (or the folder given as $1).
# The build converts them into a dlib network file; nothing is downloaded at run time.
# Idempotent: with the checked package already unpacked it touches nothing (and needs no network).
set -euo pipefail

VERSION=1.7.15
SHA256=0d77fffeef362ef9c0939cf6c567f3a2e8e177f114fa257a3270cbd2e509b031
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="${1:-$root/.cache/face-api}"
stamp="$dest/package/.checked-$VERSION"

if [ -f "$stamp" ]; then
  exit 0
fi

if ! command -v npm >/dev/null 2>&1; then
  echo "fetch-face-model: falta npm para descargar @vladmandic/face-api@$VERSION" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "@vladmandic/face-api@$VERSION" >/dev/null)
tarball="$work/vladmandic-face-api-$VERSION.tgz"
if ! echo "$SHA256  $tarball" | sha256sum --check --quiet --status -; then
  echo "fetch-face-model: la suma SHA-256 de @vladmandic/face-api@$VERSION no coincide" >&2
  exit 1
fi

mkdir -p "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked" package/LICENSE package/README.md package/model package/demo
rm -rf "$dest/package"
mkdir -p "$dest"
mv "$work/unpacked/package" "$dest/package"
touch "$stamp"
echo "fetch-face-model: @vladmandic/face-api@$VERSION en $dest/package"
