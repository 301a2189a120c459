#!/usr/bin/env bash
# Installs the PAM service "ojovela" that checks the login password before it is kept: the
# system's own authentication and account stacks, nothing else. Idempotent: an up-to-date file
# is left alone, so it needs root only when the file has to change.
# OJOVELA_PAM_DIR replaces /etc/pam.d (the tests install into a scratch folder).
set -euo pipefail

dir=${OJOVELA_PAM_DIR:-/etc/pam.d}
target="$dir/ojovela"
content='#%PAM-1.0
# Ojovela: comprueba la contraseña de la cuenta antes de guardarla para el desbloqueo.
@include common-auth
@include common-account
'

if [ ! -f "$dir/common-auth" ] || [ ! -f "$dir/common-account" ]; then
  echo "install-pam-service: $dir no tiene common-auth ni common-account; Ojovela usará el servicio PAM other" >&2
  exit 0
fi

if [ -f "$target" ] && [ ! -L "$target" ] && printf '%s' "$content" | cmp -s - "$target"; then
  exit 0
fi

if [ ! -w "$dir" ]; then
  echo "install-pam-service: no se puede escribir en $dir (ejecútalo como root); Ojovela usará el servicio PAM other" >&2
  exit 0
fi

# Written beside the target and renamed over it, so PAM never reads half a file.
scratch=$(mktemp "$dir/.ojovela.XXXXXX")
trap 'rm -f "$scratch"' EXIT
printf '%s' "$content" >"$scratch"
chmod 0644 "$scratch"
mv -fT "$scratch" "$target"
trap - EXIT
