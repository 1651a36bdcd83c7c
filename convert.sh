#!/usr/bin/env bash
# Installs what is missing (Debian packages), builds the converter, the
# module and the gconv adapter in the same build folder as ./test.sh, and runs
# the converter with the arguments given. Standard output carries only the
# converter's output.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"

quietly() {
  local log
  if ! log="$("$@" 2>&1)"; then
    printf '%s\n' "$log" >&2
    echo "convert.sh: failed: $*" >&2
    exit 1
  fi
}

"$root/tools/install-deps.sh" >&2
quietly cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly cmake --build "$root/build" --target big5pconv big5p_module big5p_gconv
exec "$root/build/bin/big5pconv" "$@"
