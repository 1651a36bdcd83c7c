#!/usr/bin/env bash
# Installs what is missing of the Debian packages the build needs (not the
# test tools), builds the converter, the module and the gconv adapter in the
# same build folder as ./test.sh, and runs the converter with the arguments
# given. Standard output carries only the converter's output.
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

# CMake reads the presets from the folder it runs in.
in_root() { (cd "$root" && "$@"); }

"$root/tools/install-deps.sh" --build >&2
# A folder ./test.sh configured keeps its tests; a new one is configured
# without them, whose GoogleTest may not be installed.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  quietly in_root cmake --preset default -DICV_BUILD_TESTS=OFF
fi
quietly in_root cmake --build --preset default --target big5pconv ucs2be_big5p_module big5p_gconv
exec "$root/build/bin/big5pconv" "$@"
