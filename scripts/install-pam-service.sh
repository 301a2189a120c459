#!/usr/bin/env bash
# Installs the PAM services that check the login password before it is kept:
# - "ojovela": the password module alone (pam_unix), for local accounts. The distribution's
#   common-auth may hold a fingerprint, face or security-key module as "sufficient"; through
#   it a touch would make any password verify.
# - "ojovela-sistema": the system's full authentication and account stacks, for accounts that
#   only they know (SSSD, LDAP). Used only when chosen explicitly; installed only where the
#   common stacks exist.
# Idempotent: up-to-date files are left alone, so it needs root only when a file has to change.
# OJOVELA_PAM_DIR replaces /etc/pam.d (the tests install into a scratch folder).
set -euo pipefail

dir=${OJOVELA_PAM_DIR:-/etc/pam.d}

password_only='#%PAM-1.0
# Ojovela: comprueba solo la contraseña de una cuenta local antes de guardarla para el desbloqueo.
# Sin la pila común: un módulo de huella, cara o llave que baste por sí solo daría por buena
# cualquier contraseña.
auth     required pam_unix.so
account  required pam_unix.so
'

full_stack='#%PAM-1.0
# Ojovela, solo si se elige expresamente: comprueba la contraseña con la pila completa del
# sistema, para cuentas que solo ella conoce (SSSD, LDAP). Un módulo que baste por sí solo
# (huella, cara, llave) daría por buena cualquier contraseña.
@include common-auth
@include common-account
'

# install NAME CONTENT: written beside the target and renamed over it, so PAM never reads half
# a file.
install() {
  local target="$dir/$1" content=$2
  if [ -f "$target" ] && [ ! -L "$target" ] && printf '%s' "$content" | cmp -s - "$target"; then
    return 0
  fi
  if [ ! -w "$dir" ]; then
    echo "install-pam-service: no se puede escribir $target (ejecútalo como root)" >&2
    return 0
  fi
  local scratch
  scratch=$(mktemp "$dir/.$1.XXXXXX")
  trap 'rm -f "$scratch"' EXIT
  printf '%s' "$content" >"$scratch"
  chmod 0644 "$scratch"
  mv -fT "$scratch" "$target"
  trap - EXIT
}

install ojovela "$password_only"

if [ -f "$dir/common-auth" ] && [ -f "$dir/common-account" ]; then
  install ojovela-sistema "$full_stack"
else
  echo "install-pam-service: $dir no tiene common-auth ni common-account; no se instala ojovela-sistema" >&2
fi
