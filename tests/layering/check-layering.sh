#!/usr/bin/env bash
# The core stays portable: no core library links a platform library, and no core source
# includes a platform header or anything from src/platform/.
#   check-layering.sh CORE_LINKS_FILE SOURCE_DIR
set -uo pipefail
links=$1
src=$2/src
status=0

forbidden_links='Qt|X11|[Xx]11|xcb|Xtst|Xi$|Xss|Xext|xkbcommon|glib|gio|gobject|secret|pam|dlib|opencv|turbojpeg|jpeg|openblas|blas|evdev|udev|curl|ojovela_platform|ojovela_linux|ojovela_ui|ojovela_app|PkgConfig::'
if bad=$(grep -E " .*(${forbidden_links})" "$links"); then
  echo "core libraries link platform libraries:"
  echo "$bad"
  status=1
fi

core=()
for dir in base shell store face enrollment unlock overlay windows report; do
  [ -d "$src/$dir" ] && core+=("$src/$dir")
done
forbidden_includes='#\s*include\s*[<"](Q[A-Za-z]+|X11/|xcb/|xkbcommon|libsecret|security/pam|dlib/|opencv|linux/|libevdev|libudev|gio/|glib|curl/|turbojpeg|platform/)'
if bad=$(grep -rnE "$forbidden_includes" "${core[@]}"); then
  echo "core sources include platform headers:"
  echo "$bad"
  status=1
fi

[ "$status" -eq 0 ] && echo "layering: $(cut -d' ' -f1 "$links" | sort -u | wc -l) core libraries checked, ${#core[@]} core folders clean"
exit "$status"
