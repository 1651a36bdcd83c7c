#!/bin/sh
# Runs big5pconv once per allocation it makes, with that allocation failing
# (alloc_failure_shim preloaded), for several command lines. Each run must
# either write what a run without the failure writes, exiting 0, or exit 1
# with a "big5pconv: " message on standard error and an output file (-o)
# left as it was. A run killed by a signal is a crash.
# Usage: converter_allocation_failures.sh BIG5PCONV SHIM TRANSLIT_MODULE
set -u
# English messages, whatever the locale it runs under: glibc's gettext
# (Debian's 2.36) crashes in __gconv_open when an allocation fails as it sets
# up the conversion of a translated catalog, before big5pconv can act.
export LC_ALL=C
unset LANGUAGE
converter=$1
shim=$2
translit_module=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
max_allocations=5000

# Traditional Chinese, a non-identical character (e acute), one the fixture
# transliterates (AE ligature), a snowman, and an escape.
printf '\344\270\255\346\226\207 Big5+ \346\270\254\350\251\246 \303\251\303\206 \342\230\203 NI--41\n' \
  > "$work/text.utf8"
iconv -f UTF-8 -t UCS-2BE "$work/text.utf8" > "$work/text.ucs2" || exit 1

failures=0
checked=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# sweep NAME ARGS...: converts with ARGS and -o, once per allocation.
sweep() {
  name=$1
  shift
  out="$work/$name.out"
  rm -f "$out"
  "$converter" "$@" -o "$out" 2> "$work/err" || { fail "$name: fails without injection"; cat "$work/err" >&2; return; }
  mv "$out" "$work/$name.expected"
  n=1
  while [ "$n" -le "$max_allocations" ]; do
    printf 'previous output\n' > "$out"
    rm -f "$work/report"
    LD_PRELOAD="$shim" ICV_FAIL_ALLOCATION=$n ICV_FAIL_REPORT="$work/report" \
      "$converter" "$@" -o "$out" > /dev/null 2> "$work/err" < /dev/null
    status=$?
    if [ ! -e "$work/report" ]; then
      [ "$status" -eq 0 ] && cmp -s "$out" "$work/$name.expected" \
        || fail "$name: run past the last allocation ($n) differs"
      echo "$name: $((n - 1)) allocations failed in turn"
      return
    fi
    checked=$((checked + 1))
    if [ "$status" -gt 128 ]; then
      fail "$name: allocation $n: killed by signal $((status - 128)): $(head -c 300 "$work/err")"
    elif [ "$status" -eq 0 ]; then
      cmp -s "$out" "$work/$name.expected" || cmp -s "$out" "$work/$name.alternative" 2> /dev/null \
        || fail "$name: allocation $n: exit 0 with other output"
    else
      grep -q '^big5pconv: ' "$work/err" || fail "$name: allocation $n: exit $status without a message"
      [ "$(cat "$out")" = "previous output" ] || fail "$name: allocation $n: output file changed"
    fi
    n=$((n + 1))
  done
  fail "$name: more than $max_allocations allocations"
}

sweep ucs2be -f UCS-2BE "$work/text.ucs2"
sweep utf8 -f UTF-8 "$work/text.utf8"
sweep utf8_hex -f UTF-8 --missing=hex --illegal=hex --restore=ni "$work/text.utf8"
# The transliteration library is optional to the module: when loading it
# fails, the module converts as without it, writing "?" for a non-identical
# character.
"$converter" -f UTF-8 -o "$work/utf8_translit.alternative" "$work/text.utf8"
sweep utf8_translit -f UTF-8 --missing=translit --module="$translit_module" "$work/text.utf8"
sweep two_inputs -c "$work/text.ucs2" "$work/text.ucs2"

echo "$checked runs with a failed allocation, $failures failed"
[ "$failures" -eq 0 ]
