#!/usr/bin/env bash
# The layering check catches what it must: each planted violation, in a copy of the sources and
# of the links file, makes it fail; the tree as it is passes.
#   planted-violations.sh CORE_LINKS_FILE SOURCE_DIR
set -uo pipefail
links=$1
source_dir=$2
check="$(dirname "$0")/check-layering.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# plant WHAT FILE LINE: appends LINE to FILE (relative to src/, or "links") in a fresh copy.
plant() {
  local what=$1 file=$2 line=$3
  rm -rf "$scratch/tree"
  mkdir -p "$scratch/tree"
  cp -r "$source_dir/src" "$scratch/tree/src"
  cp "$links" "$scratch/links.txt"
  if [[ $file == links ]]; then
    printf '%s\n' "$line" >>"$scratch/links.txt"
  elif [[ $file == no-links ]]; then
    rm -f "$scratch/links.txt"
  else
    printf '%s\n' "$line" >>"$scratch/tree/src/$file"
  fi
  if bash "$check" "$scratch/links.txt" "$scratch/tree" >"$scratch/out" 2>&1; then
    echo "NOT CAUGHT: $what"
    failures=$((failures + 1))
  else
    echo "caught: $what ($(head -n1 "$scratch/out"))"
  fi
}

if ! bash "$check" "$links" "$source_dir" >/dev/null; then
  echo "the tree itself fails the check"
  failures=$((failures + 1))
fi
plant "a systemd header in the store" store/FaceStore.cpp '#include <systemd/sd-bus.h>'
plant "a GTK header in a window model" windows/SettingsModel.cpp '#include <gtk/gtk.h>'
plant "a Qt header in the overlay" overlay/Shapes.cpp '#include <QPainterPath>'
plant "the store including a window" store/FaceStore.cpp '#include "windows/AppDelegate.h"'
plant "base including unlock" base/Format.cpp '#include "unlock/lockstate/LockScreen.h"'
plant "the core including an adapter" unlock/LockScan.cpp '#include "platform/sim/SimPlatform.h"'
plant "unlock linking the shell" links 'ojovela_unlock ojovela_shell'
plant "the lock state including the typing" unlock/lockstate/LockScreen.cpp '#include "unlock/typing/KeyMap.h"'
plant "the vault including the controller" unlock/vault/PasswordVault.cpp '#include "unlock/LockController.h"'
plant "the vault linking the typing" links 'ojovela_unlock_vault ojovela_unlock_typing'
plant "the store linking X11" links 'ojovela_store PkgConfig::OJOVELA_X11'
plant "an Apple header in the macOS adapters" platform/macos/LockScreenSpace.cpp '#include <AppKit/AppKit.h>'
plant "the macOS adapters including the simulation" platform/macos/LockScreenSpace.cpp '#include "platform/sim/SimOverlay.h"'
plant "a missing links file" no-links ''
echo "$failures not caught"
exit $((failures > 0))
