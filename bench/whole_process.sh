#!/usr/bin/env bash
# big5pconv -f UTF-8 and glibc's iconv program -f UTF-8 -t BIG5 as whole
# processes on the same large UTF-8 text, in interleaved rounds: wall time,
# user and system time, and peak resident memory of each round.
#     bench/whole_process.sh [size in MB, default 500] [rounds, default 5]
# The text is the zh_TW translations limited to the characters glibc's BIG5
# writes as BIG5+ does, so that neither program stops and both write the
# same bytes, which is checked first.
# BENCH_BUILD_DIR names the build tree (default build-bench).
set -euo pipefail
megabytes=${1:-500}
rounds=${2:-5}
source "$(dirname "$0")/whole_process_setup.sh"
work="$build/bench/whole_process"
mkdir -p "$work"
text="$work/text.utf8"
if [ ! -s "$text" ] || [ "$(stat -c %s "$text")" -lt $((megabytes * 1000000)) ]; then
  # Each character glibc's BIG5 has, on a line of its own, written by both;
  # those written differently are left out of the text.
  iconv -c -f UTF-8 -t BIG5 "$inputs/real.utf8" | iconv -f BIG5 -t UTF-8 >"$work/big5.utf8"
  perl -CSD -ne 'print "$_\n" for grep { $_ ne "\n" && !$seen{$_}++ } split //' \
    "$work/big5.utf8" >"$work/chars.utf8"
  "$build/bin/big5pconv" -f UTF-8 "$work/chars.utf8" >"$work/chars.big5p"
  iconv -f UTF-8 -t BIG5 "$work/chars.utf8" >"$work/chars.big5"
  perl -e '
    open my $chars, "<:encoding(UTF-8)", $ARGV[0] or die;
    open my $ours, "<:raw", $ARGV[1] or die;
    open my $theirs, "<:raw", $ARGV[2] or die;
    my %differ;
    while (defined(my $c = <$chars>)) {
      chomp $c;
      $differ{$c} = 1 if <$ours> ne <$theirs>;
    }
    my $drop = join "", map { quotemeta } keys %differ;
    open my $text, "<:encoding(UTF-8)", $ARGV[3] or die;
    binmode STDOUT, ":encoding(UTF-8)";
    while (<$text>) { s/[$drop]//g if $drop ne ""; print }
  ' "$work/chars.utf8" "$work/chars.big5p" "$work/chars.big5" "$work/big5.utf8" \
    >"$work/common.utf8"
  : >"$text"
  while [ "$(stat -c %s "$text")" -lt $((megabytes * 1000000)) ]; do
    cat "$work/common.utf8" >>"$text"
  done
fi

ours=("$build/bin/big5pconv" -f UTF-8 "$text")
theirs=(iconv -f UTF-8 -t BIG5 "$text")
if ! cmp -s <("${ours[@]}") <("${theirs[@]}"); then
  echo "whole_process.sh: big5pconv and iconv write different bytes" >&2
  exit 1
fi

echo "input: $(stat -c %s "$text") bytes of UTF-8; $rounds rounds, interleaved"
printf '%-10s %8s %8s %8s %10s\n' program wall_s user_s sys_s peak_KiB
for ((round = 1; round <= rounds; ++round)); do
  for program in big5pconv iconv; do
    if [ $program = big5pconv ]; then run=("${ours[@]}"); else run=("${theirs[@]}"); fi
    /usr/bin/time -f "$program %e %U %S %M" -o "$work/time" "${run[@]}" >/dev/null
    read -r name wall user sys peak <"$work/time"
    printf '%-10s %8s %8s %8s %10s\n' "$name" "$wall" "$user" "$sys" "$peak"
  done
done
