#!/usr/bin/env bash
# Instructions per input character of one conversion: a run converting FILE
# three times, less a run converting it once, halved, so that start-up and
# loading fall out. Counted by the hardware counters (perf, user mode) where
# the machine has them, else by callgrind (exact, about 50 times slower; a
# smaller FILE helps); COUNTER=perf or COUNTER=callgrind chooses.
#     bench/instructions.sh module FILE [big5pconv options, e.g. --module=PATH]
#     bench/instructions.sh glibc FILE
#     bench/instructions.sh bulk 'ROW/COLUMN' FILE [bulk_bench options]
#     bench/instructions.sh oneshot 'CONVERTER' [oneshot_bench options]
# module runs build-bench/bin/big5pconv -f UCS-2BE (BIG5PCONV names another
# program, a -f among the options another encoding); glibc runs glibc's iconv
# program from UCS-2BE to BIG5//TRANSLIT; bulk runs one
# benchmark of build-bench/bin/bulk_bench (e.g. 'real utf8/module'), FILE
# being its input (.ucs2 or .utf8; a utf16 row's is the .utf8 it is made
# from) in the input directory; oneshot counts one
# conversion of build-bench/bin/oneshot_bench's string by one of its rows
# (e.g. 'module iconvstr, ideoxlat.so.1 (-z nodelete)', or one of another
# build given with --module PATH): 1,001 conversions less one, over 1,000.
# Needs perf (Debian package linux-perf) or valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,20s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
converter=$1
file=$2
shift 2

case $converter in
  module) run=("${BIG5PCONV:-build-bench/bin/big5pconv}" -f UCS-2BE "$@" --) ;;
  glibc) run=(iconv -f UCS-2BE -t BIG5//TRANSLIT) ;;
  bulk)
    benchmark=$file
    file=$1
    shift
    # One iteration a repetition; the inputs are loaded before any.
    run=(build-bench/bin/bulk_bench --inputs "$(dirname "$file")" "$@"
      "--benchmark_filter=^$benchmark/" --benchmark_min_time=0.000001)
    ;;
  oneshot) run=(build-bench/bin/oneshot_bench "$@" --convert "$file") ;;
  *) echo "instructions.sh: module, glibc, bulk or oneshot, not $converter" >&2; exit 2 ;;
esac

# Whether perf counts user-mode instructions here: a VM without hardware
# counters reports "<not supported>" or 0.
perf_counts_instructions() {
  command -v perf >/dev/null &&
    perf stat -x, -e instructions:u -- true 2>&1 >/dev/null |
    awk -F, '$3 ~ /^instructions/ && $1 ~ /^[0-9]+$/ && $1 > 0 { found = 1 } END { exit !found }'
}

counter=${COUNTER:-}
if [ -z "$counter" ]; then
  if perf_counts_instructions; then
    counter=perf
  elif command -v valgrind >/dev/null; then
    counter=callgrind
    echo "instructions.sh: no hardware instruction counter, counting with callgrind" >&2
  else
    echo "instructions.sh: no hardware instruction counter (perf counts none here)" \
      "and no valgrind to count with: install valgrind (tools/install-deps.sh)" >&2
    exit 1
  fi
fi

count() {
  local n
  case $counter in
    perf)
      n=$(perf stat -x, -e instructions:u -- "${run[@]}" "$@" 2>&1 >/dev/null |
        awk -F, '$3 ~ /^instructions/ { print $1 }')
      ;;
    callgrind)
      n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null -- "${run[@]}" "$@" 2>&1 \
        >/dev/null | sed -n 's/^==[0-9]*== Collected : //p')
      ;;
    *) echo "instructions.sh: COUNTER is perf or callgrind, not $counter" >&2; exit 2 ;;
  esac
  if ! [[ $n =~ ^[0-9]+$ ]] || [ "$n" -eq 0 ]; then
    echo "instructions.sh: $counter counted no instructions (got '${n}') for: ${run[*]} $*" >&2
    exit 1
  fi
  echo "$n"
}

if [ "$converter" = oneshot ]; then
  once=$(count --times=1)
  many=$(count --times=1001)
  awk -v a="$once" -v b="$many" 'BEGIN { printf "%.0f\n", (b - a) / 1000 }'
  exit 0
fi
if [ "$converter" = bulk ]; then
  once=$(count --benchmark_repetitions=1)
  thrice=$(count --benchmark_repetitions=3)
else
  once=$(count "$file")
  thrice=$(count "$file" "$file" "$file")
fi
case $file in
  # Every byte but a continuation byte starts a character.
  *.utf8) chars=$(LC_ALL=C tr -d '\200-\277' <"$file" | wc -c) ;;
  *) chars=$(($(stat -c %s "$file") / 2)) ;;
esac
# A conversion that stops early (an error in the input) costs the second and
# third passes next to nothing: fail rather than print a count near 0.
per_char=$(awk -v a="$once" -v b="$thrice" -v n="$chars" 'BEGIN { if (n > 0) printf "%.1f", (b - a) / 2 / n }')
if [ -z "$per_char" ] || awk -v c="$per_char" 'BEGIN { exit !(c < 0.1) }'; then
  echo "instructions.sh: converting $file three times took about as many instructions as" \
    "once ($thrice against $once): did the conversion stop early?" >&2
  exit 1
fi
echo "$per_char"
