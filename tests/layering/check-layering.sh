#!/usr/bin/env bash
# What each core folder may use, stated as allow-lists: the core folders it may include and
# link (the arrows point one way; a folder's entry covers its subfolders, whose own entries
# may narrow it; the library of folder a/b is ojovela_a_b), and the system headers it may include (the C++ standard
# library, the POSIX headers every target system has, nlohmann/json). Anything else fails:
# a platform header, a header of a folder further up, a library not on the list, or a missing
# links file.
#   check-layering.sh CORE_LINKS_FILE SOURCE_DIR
set -uo pipefail
links=$1
src=$2/src
status=0

declare -A uses=(
  [base]="base"
  [store]="base store"
  [face]="base store face"
  [enrollment]="base store face enrollment"
  [overlay]="base overlay"
  [unlock]="base store face overlay unlock"
  [unlock/lockstate]="base unlock/lockstate"
  [unlock/input]="base unlock/lockstate unlock/input"
  [unlock/typing]="base unlock/lockstate unlock/typing"
  [unlock/vault]="base unlock/vault"
  [shell]="base store face enrollment overlay unlock shell"
  [windows]="base store face enrollment overlay unlock shell windows"
  [report]="base store report"
  # The macOS adapters with no Apple header: only the core and the standard library.
  [platform/macos]="base overlay platform/macos"
)
posix_headers='fcntl\.h|pwd\.h|unistd\.h|sys/mman\.h|sys/stat\.h|sys/types\.h'
other_links='Threads::Threads|ojovela_warnings|ojovela_core_warnings|nlohmann_json::nlohmann_json'

fail() {
  echo "$*"
  status=1
}

if [[ ! -s $links ]]; then
  echo "layering: no links file at $links (configure the build first)"
  exit 1
fi

folders=0
libraries=0
for dir in "${!uses[@]}"; do
  [[ -d $src/$dir ]] || fail "layering: the core folder src/$dir is missing"
  folders=$((folders + 1))
  allowed_dirs=$(tr ' ' '|' <<<"${uses[$dir]}")
  # Project headers: only the folders this one may use.
  while IFS= read -r line; do
    fail "src/$dir may not include: $line"
  done < <(grep -rnE '#\s*include\s*"' "$src/$dir" | grep -vE "#\s*include\s*\"(${allowed_dirs})/[^\"]+\"")
  # System headers: the standard library (no extension, no folder), POSIX, nlohmann/json.
  while IFS= read -r line; do
    fail "src/$dir may not include the system header: $line"
  done < <(grep -rnE '#\s*include\s*<' "$src/$dir" |
    grep -vE "#\s*include\s*<([a-z_]+|${posix_headers}|nlohmann/json\.hpp)>")
  # Libraries: the core libraries of those folders (and their subfolders) and a few portable ones.
  library=ojovela_${dir//\//_}
  allowed_links=$(tr '|' '\n' <<<"${allowed_dirs}" | sed -E 's|/|_|g; s|^(.*)$|ojovela_\1(_[a-z]+)*|' | paste -sd'|')
  if grep -q "^${library} " "$links"; then
    libraries=$((libraries + 1))
    while IFS= read -r line; do
      fail "$library may not link: ${line#* }"
    done < <(grep "^${library} " "$links" | grep -vE "^${library} (${allowed_links}|${other_links})$")
  fi
done

if ((libraries == 0)); then fail "layering: the links file names no core library"; fi
((status == 0)) && echo "layering: $libraries core libraries and $folders core folders within their allow-lists"
exit "$status"
