#!/usr/bin/env bash
# Installs what is missing, builds Release, prepares the inputs and runs both
# benchmarks, with the machine they ran on.
#     bench/run.sh [benchmark flags]
# BENCH_BUILD_DIR names the build tree (default build-bench); the flags go to
# both programs (e.g. --benchmark_filter=real).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}

./tools/install-deps.sh
# The bench preset of CMakePresets.json (Release), in another folder if asked.
cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target bulk_bench oneshot_bench big5pconv

inputs="$build/bench/inputs"
perl bench/prepare_inputs.pl "$inputs"

echo "machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)"
echo "tree: $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- encodings generic_iconv modules || echo ' with local changes')"
# Repetitions of all converters interleave in random order, so that a change
# in the machine's load falls on every converter alike.
repeat=(--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
  --benchmark_report_aggregates_only=true)
"$build/bin/bulk_bench" --check --inputs "$inputs" "${repeat[@]}" "$@"
"$build/bin/oneshot_bench" "${repeat[@]}" "$@"
