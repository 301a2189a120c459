# Sourced by the scripts that install Debian packages. On a fresh machine the automatic
# updates often hold the package lock for minutes after the first boot; apt-get would stop at
# once, so the scripts wait for it with a visible message and a deadline instead.
#   wait_for_package_lock NAME     returns 0 when free, 1 at the deadline
#   apt_get ARGS...                apt-get that also waits (its own timeout covers the race)
# OJOVELA_PACKAGE_LOCK_TIMEOUT (seconds, 900 by default) is the deadline; OJOVELA_PACKAGE_LOCKS
# (paths separated by spaces) replaces the lock files, for the test.

package_locks() {
  if [ -n "${OJOVELA_PACKAGE_LOCKS:-}" ]; then
    echo "$OJOVELA_PACKAGE_LOCKS"
  else
    echo /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock
  fi
}

# Prints "PID FILE" for the first lock file some process holds, nothing when all are free.
# dpkg and apt take fcntl locks, which /proc/locks lists by inode.
package_lock_holder() {
  local file inode pid
  for file in $(package_locks); do
    [ -e "$file" ] || continue
    inode=$(stat -c %i "$file")
    pid=$(awk -v inode="$inode" '$2 != "->" { n = split($6, d, ":"); if (d[n] == inode) { print $5; exit } }' /proc/locks)
    if [ -n "$pid" ]; then
      echo "$pid $file"
      return
    fi
  done
}

wait_for_package_lock() {
  local name=$1 timeout=${OJOVELA_PACKAGE_LOCK_TIMEOUT:-900} holder pid file what
  local deadline=$((SECONDS + timeout)) told=-1
  while holder=$(package_lock_holder) && [ -n "$holder" ]; do
    pid=${holder%% *} file=${holder#* }
    if ((SECONDS >= deadline)); then
      echo "$name: $file sigue bloqueado tras $timeout s; vuelve a intentarlo cuando termine la otra instalación" >&2
      return 1
    fi
    # Said at once, then every 30 s, so a long wait does not look like a hang.
    if ((told < 0 || SECONDS - told >= 30)); then
      what=$(cat "/proc/$pid/comm" 2>/dev/null || echo "?")
      echo "$name: otra instalación de paquetes ($what, PID $pid) tiene $file; se espera a que termine (como mucho $((deadline - SECONDS)) s más)" >&2
      told=$SECONDS
    fi
    sleep 2
  done
  return 0
}

apt_get() {
  wait_for_package_lock "${PACKAGE_LOCK_NAME:-apt-get}" || return 1
  apt-get -o DPkg::Lock::Timeout="${OJOVELA_PACKAGE_LOCK_TIMEOUT:-900}" "$@"
}
