#!/usr/bin/env bash
# big5pconv's runs that count or list problem characters (-v, -c with its
# warning, --report) beside its plain run and glibc's iconv -c to BIG5, as
# whole processes on the same input, in interleaved rounds: the median wall
# time of each, in ms.
#     bench/counting_runs.sh [rounds, default 7]
# Inputs: real.* (the zh_TW translations) and non_id.* (mostly Hangul,
# non-identical in BIG5+) of prepare_inputs.pl, as UTF-8 and UCS-2BE.
# BENCH_BUILD_DIR names the build tree (default build-bench); OTHER_BIG5PCONV
# names another big5pconv (another tree's, with its modules beside it) run in
# the same rounds.
set -euo pipefail
rounds=${1:-7}
source "$(dirname "$0")/whole_process_setup.sh"
times="$build/bench/counting_runs"
mkdir -p "$times"

milliseconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

programs=("$build/bin/big5pconv")
[ -n "${OTHER_BIG5PCONV:-}" ] && programs+=("$OTHER_BIG5PCONV")
runs=("" "-s" "-v" "-c" "--report=/dev/null")

printf '%-14s %-20s' input run
for program in "${programs[@]}"; do printf ' %12s' "$(basename "$(dirname "$(dirname "$program")")")"; done
printf ' %12s\n' "iconv -c"
for file in real.utf8 real.ucs2 non_id.utf8 non_id.ucs2; do
  from=UTF-8
  [ "${file##*.}" = ucs2 ] && from=UCS-2BE
  rm -f "$times"/*.ms
  for ((round = 0; round < rounds; ++round)); do
    for run in "${runs[@]}"; do
      for i in "${!programs[@]}"; do
        # shellcheck disable=SC2086
        milliseconds "${programs[$i]}" -f "$from" $run "$inputs/$file" >>"$times/$i${run//[^a-z]/_}.ms"
      done
    done
    milliseconds iconv -c -f "$from" -t BIG5 "$inputs/$file" >>"$times/iconv.ms"
  done
  for run in "${runs[@]}"; do
    printf '%-14s %-20s' "$file" "${run:-plain}"
    for i in "${!programs[@]}"; do printf ' %12s' "$(median <"$times/$i${run//[^a-z]/_}.ms")"; done
    printf ' %12s\n' "$(median <"$times/iconv.ms")"
  done
done
