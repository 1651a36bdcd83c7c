#!/usr/bin/env bash
# Installs what is missing (Debian packages), configures, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
# The default presets of CMakePresets.json: GCC, RelWithDebInfo, in build/.
cmake --preset default
cmake --build --preset default
ctest --preset default -j "$(nproc)"
