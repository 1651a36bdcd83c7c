#!/usr/bin/env bash
# glibc's iconv program through the gconv adapter (BIG5PLUS) against
# glibc's own BIG5, as whole processes on the same text, in interleaved
# rounds: -f UTF-8 -t BIG5PLUS against -f UTF-8 -t BIG5, and -f BIG5PLUS
# -t UTF-8 against -f BIG5 -t UTF-8, output to /dev/null.
#     bench/gconv_process.sh [rounds, default 7]
# The text is real.utf8 (bench/prepare_inputs.pl, 50 MB) limited to the
# characters glibc's BIG5 has, so that neither program stops. BENCH_BUILD_DIR
# names the build tree (default build); OTHER_GCONV_PATH, when set, names
# another adapter's folder measured in the same rounds (an older tree).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build}
rounds=${1:-7}
adapter="$build/lib/iconv/gconv"
[ -s "$adapter/BIG5PLUS.so" ] || cmake --build "$build" --target big5p_gconv >/dev/null

inputs="$build/bench/inputs"
[ -s "$inputs/real.utf8" ] || perl bench/prepare_inputs.pl "$inputs" >/dev/null
work="$build/bench/gconv_process"
mkdir -p "$work"
if [ ! -s "$work/text.utf8" ]; then
  iconv -c -f UTF-8 -t BIG5 "$inputs/real.utf8" 2>/dev/null | iconv -f BIG5 -t UTF-8 >"$work/text.utf8"
  iconv -f UTF-8 -t BIG5 "$work/text.utf8" >"$work/text.big5"
  GCONV_PATH="$adapter" iconv -f UTF-8 -t BIG5PLUS "$work/text.utf8" >"$work/text.big5p"
fi

# name, GCONV_PATH ("" for glibc's own), then the iconv arguments.
runs=("BIG5 encode||-f UTF-8 -t BIG5 $work/text.utf8"
      "BIG5PLUS encode|$adapter|-f UTF-8 -t BIG5PLUS $work/text.utf8"
      "BIG5 decode||-f BIG5 -t UTF-8 $work/text.big5"
      "BIG5PLUS decode|$adapter|-f BIG5PLUS -t UTF-8 $work/text.big5p")
if [ -n "${OTHER_GCONV_PATH:-}" ]; then
  runs+=("other encode|$OTHER_GCONV_PATH|-f UTF-8 -t BIG5PLUS $work/text.utf8"
         "other decode|$OTHER_GCONV_PATH|-f BIG5PLUS -t UTF-8 $work/text.big5p")
fi

echo "input: $(stat -c %s "$work/text.utf8") bytes of UTF-8; $rounds rounds, interleaved"
printf '%-16s %8s %8s %8s\n' run wall_s user_s sys_s
for ((round = 1; round <= rounds; ++round)); do
  for r in "${runs[@]}"; do
    IFS='|' read -r name path args <<<"$r"
    # shellcheck disable=SC2086 # the arguments are words
    if [ -n "$path" ]; then
      GCONV_PATH="$path" /usr/bin/time -f "%e %U %S" -o "$work/time" iconv $args >/dev/null
    else
      /usr/bin/time -f "%e %U %S" -o "$work/time" iconv $args >/dev/null
    fi
    read -r wall user sys <"$work/time"
    printf '%-16s %8s %8s %8s\n' "$name" "$wall" "$user" "$sys"
  done
done
