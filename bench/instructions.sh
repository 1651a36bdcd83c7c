#!/usr/bin/env bash
# Instructions per input character of one conversion, from the hardware
# counters (perf, user mode): a run converting FILE three times, less a run
# converting it once, halved, so that start-up and loading fall out.
#     bench/instructions.sh module FILE [big5pconv options, e.g. --module=PATH]
#     bench/instructions.sh glibc FILE
# module runs build-bench/bin/big5pconv (BIG5PCONV names another); glibc runs
# glibc's iconv program from UCS-2BE to BIG5//TRANSLIT. Needs perf (Debian
# package linux-perf).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  sed -n '2,9s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
converter=$1
file=$2
shift 2

case $converter in
  module) run=("${BIG5PCONV:-build-bench/bin/big5pconv}" "$@" --) ;;
  glibc) run=(iconv -f UCS-2BE -t BIG5//TRANSLIT) ;;
  *) echo "instructions.sh: module or glibc, not $converter" >&2; exit 2 ;;
esac

count() {
  perf stat -x, -e instructions:u -- "${run[@]}" "$@" 2>&1 >/dev/null |
    awk -F, '$3 ~ /^instructions/ { print $1 }'
}

once=$(count "$file")
thrice=$(count "$file" "$file" "$file")
chars=$(($(stat -c %s "$file") / 2))
awk -v a="$once" -v b="$thrice" -v n="$chars" 'BEGIN { printf "%.1f\n", (b - a) / 2 / n }'
