# Sourced by the whole-process benchmarks: installs what is missing, builds
# big5pconv in the Release tree $build and writes the inputs of
# prepare_inputs.pl into $inputs, once.
# BENCH_BUILD_DIR names the build tree (default build-bench).
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${BENCH_BUILD_DIR:-build-bench}

./tools/install-deps.sh
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target big5pconv >/dev/null

inputs="$build/bench/inputs"
[ -s "$inputs/real.utf8" ] && [ -s "$inputs/non_id.ucs2" ] ||
  perl bench/prepare_inputs.pl "$inputs" >/dev/null
