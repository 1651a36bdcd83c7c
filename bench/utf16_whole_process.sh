#!/usr/bin/env bash
# big5pconv -f UTF-16LE against big5pconv -f UTF-8 on the same text, as
# whole processes in interleaved rounds, with the way UTF-16 took before it
# had its own module (-f UCS-2LE: decoded to UTF-8 by iconv(3)) and glibc's
# iconv -f UTF-16LE -t BIG5 -c beside them: wall, user and system seconds
# and peak resident KiB of each round.
#     bench/utf16_whole_process.sh [copies of real.utf8, default 6] [rounds, default 5]
# BENCH_BUILD_DIR names the build tree (default build-bench).
set -euo pipefail
copies=${1:-6}
rounds=${2:-5}
source "$(dirname "$0")/whole_process_setup.sh"
work="$build/bench/utf16_whole_process"
mkdir -p "$work"
utf8="$work/text.utf8"
utf16le="$work/text.utf16le"
for ((i = 0; i < copies; ++i)); do cat "$inputs/real.utf8"; done >"$utf8"
iconv -f UTF-8 -t UTF-16LE "$utf8" >"$utf16le"

converter="$build/bin/big5pconv"
if ! cmp -s <("$converter" -s -f UTF-8 "$utf8") <("$converter" -s -f UTF-16LE "$utf16le"); then
  echo "utf16_whole_process.sh: -f UTF-8 and -f UTF-16LE write different bytes" >&2
  exit 1
fi

echo "input: $(stat -c %s "$utf8") bytes of UTF-8, $(stat -c %s "$utf16le") of UTF-16LE;" \
  "$rounds rounds, interleaved"
printf '%-24s %8s %8s %8s %10s\n' run wall_s user_s sys_s peak_KiB
for ((round = 1; round <= rounds; ++round)); do
  for run in utf8 utf16le ucs2le-decoded glibc; do
    case $run in
      utf8) command=("$converter" -f UTF-8 "$utf8") ;;
      utf16le) command=("$converter" -f UTF-16LE "$utf16le") ;;
      ucs2le-decoded) command=("$converter" -f UCS-2LE "$utf16le") ;;
      glibc) command=(iconv -c -f UTF-16LE -t BIG5 "$utf16le") ;;
    esac
    /usr/bin/time -f "$run %e %U %S %M" -o "$work/time" "${command[@]}" >/dev/null 2>&1 || true
    read -r name wall user sys peak <"$work/time"
    printf '%-24s %8s %8s %8s %10s\n' "$name" "$wall" "$user" "$sys" "$peak"
  done
done
