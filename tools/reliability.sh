#!/usr/bin/env bash
# Reliability checks beyond the normal suite, run by CI after ./test.sh:
#   - the whole test suite built by clang with AddressSanitizer and UBSan
#     (build-asan), which is also the check that clang builds the tree;
#   - the thread test built with ThreadSanitizer (build-tsan);
#   - each libFuzzer target: its corpus replayed, then a bounded run on a
#     copy of the corpus (build-fuzz);
#   - big5pconv under valgrind memcheck on the zh_TW message catalogs, with
#     several option sets (build, the tree ./test.sh builds);
#   - the Debian packages (build): built, also after ./convert.sh alone,
#     checked with lintian, installed with dpkg, used through glibc's iconv,
#     the installed big5pconv and the installed Python package, purged, the
#     system compared with what it was (tools/package_check.sh; root or
#     sudo).
# Every step is counted; the last line is "reliability: N passed, M failed".
# Each build is a preset of CMakePresets.json. FUZZ_SECONDS (default 60, 40
# on a machine of two cores or fewer, where CI's budget is tightest)
# bounds each fuzzer's run; CMAKE_BUILD_PARALLEL_LEVEL (default: every CPU)
# the jobs of builds and test runs.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./tools/install-deps.sh || exit 1

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
default_fuzz_seconds=60
[ "$(nproc)" -le 2 ] && default_fuzz_seconds=40
fuzz_seconds=${FUZZ_SECONDS:-$default_fuzz_seconds}
logs="$root/build-reliability/logs"
mkdir -p "$logs"
passed=0
failed=0
summary=()

# step NAME COMMAND...: runs the command with its output in a log, counts it
# and keeps a line for the summary; on failure shows the log's end.
step() {
  local name=$1
  shift
  local log="$logs/$name.log"
  local start=$SECONDS
  echo "== $name"
  if "$@" > "$log" 2>&1; then
    passed=$((passed + 1))
    summary+=("PASS  $name ($((SECONDS - start)) s)$(step_note "$log")")
  else
    failed=$((failed + 1))
    summary+=("FAIL  $name ($((SECONDS - start)) s), log: $log")
    tail -n 60 "$log"
  fi
}

# A step may leave a one-line note for the summary as "note: ..." in its log.
step_note() {
  local note
  note=$(sed -n 's/^note: //p' "$1" | tail -n 1)
  [ -n "$note" ] && printf ': %s' "$note"
}

# build PRESET: configures and builds the preset's targets.
build() {
  cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs"
}

# test_count PRESET: how many tests the test preset runs.
test_count() {
  ctest --preset "$@" -N | sed -n 's/^Total Tests: //p'
}

# ---- AddressSanitizer and UBSan: the whole suite -------------------------

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# Tests that run the system's own iconv program with the build's gconv
# modules cannot run here: a program built without ASan cannot load objects
# built with it. The link-properties check reads the dependencies that the
# ASan runtime adds. Tests that run programs under strace cannot run under
# LeakSanitizer. Debian's python3, built without ASan, cannot import the
# Python package either. The wheel's tests build apart, unsanitized. The
# asan test preset leaves out the five labels; all of them run in the normal
# suite.
asan_tests() {
  local total
  total=$(ctest --test-dir build-asan -N | sed -n 's/^Total Tests: //p')
  local count
  count=$(test_count asan)
  ctest --preset asan -j "$jobs" || return 1
  echo "note: $count of $total tests, $((total - count)) need the system's iconv program, read the link, run under strace, load into python3 or build the wheel"
}

step asan_build build asan
step asan_tests asan_tests

# ---- ThreadSanitizer: descriptors on many threads ------------------------

# The tests labelled threads.
tsan_test() {
  ctest --preset tsan || return 1
  echo "note: tests labelled threads: $(test_count tsan)"
}

step tsan_build build tsan
step tsan_test tsan_test

# ---- libFuzzer ------------------------------------------------------------

# The family fuzzer once per pair of the family (modules/pairs.txt).
fuzzers=(conversion_fuzzer iconvstr_fuzzer codecs_fuzzer)
while read -r pair _; do
  fuzzers+=("family_${pair}_fuzzer")
done < <(grep '^[a-z0-9]' "$root/modules/pairs.txt")

# Every committed input once: the seeds and the inputs of faults found.
fuzz_replay() {
  local fuzzer=$1
  local inputs=("$root/fuzz/corpus/$fuzzer"/*)
  "$root/build-fuzz/fuzz/$fuzzer" "${inputs[@]}" || return 1
  echo "note: ${#inputs[@]} inputs"
}

fuzz_run() {
  local fuzzer=$1
  local work="$root/build-fuzz/corpus-work/$fuzzer"
  local artifacts="$root/build-fuzz/artifacts"
  local output="$root/build-fuzz/$fuzzer.out"
  rm -rf "$work"
  mkdir -p "$work" "$artifacts"
  cp "$root/fuzz/corpus/$fuzzer"/* "$work/"
  local status=0
  "$root/build-fuzz/fuzz/$fuzzer" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$fuzzer-" "$work" > "$output" 2>&1 || status=$?
  cat "$output"
  [ "$status" -eq 0 ] || return 1
  local executions
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output")
  echo "note: $executions executions in $fuzz_seconds s, corpus grew to $(ls "$work" | wc -l) inputs"
}

step fuzz_build build fuzz
for f in "${fuzzers[@]}"; do
  step "fuzz_${f%_fuzzer}_replay" fuzz_replay "$f"
  step "fuzz_${f%_fuzzer}" fuzz_run "$f"
done

# ---- valgrind memcheck on real text ---------------------------------------

texts="$root/build-reliability/texts"

# The translations of the zh_TW message catalogs, as UTF-8 and as UCS-2BE.
make_texts() {
  mkdir -p "$texts"
  local mo
  for mo in /usr/share/locale/zh_TW/LC_MESSAGES/*.mo; do
    msgunfmt "$mo" 2> /dev/null || return 1
  done > "$texts/catalogs.po"
  # A megabyte, cut at the end of a line.
  head -c 1048576 "$texts/catalogs.po" | sed '$d' > "$texts/catalogs.utf8"
  iconv -c -f UTF-8 -t UCS-2BE "$texts/catalogs.utf8" > "$texts/catalogs.ucs2"
  iconv -f UTF-8 -t UTF-16LE "$texts/catalogs.utf8" > "$texts/catalogs.utf16le"
  head -c 100001 "$texts/catalogs.ucs2" > "$texts/cut.ucs2"
  [ -s "$texts/catalogs.utf8" ] && echo "note: $(wc -c < "$texts/catalogs.utf8") bytes of UTF-8"
}

memcheck=(valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect
          --track-fds=no -q)

# memcheck_run STATUS ARGS...: big5pconv under memcheck exits with STATUS,
# reports no error and leaks nothing; a successful run writes what it
# writes without valgrind.
memcheck_run() {
  local want=$1
  shift
  local conv="$root/build/bin/big5pconv"
  local status=0
  "${memcheck[@]}" "$conv" "$@" > "$texts/memcheck.out" < "$texts/catalogs.utf8" || status=$?
  if [ "$status" -ne "$want" ]; then
    echo "big5pconv $* under memcheck: exit $status, expected $want"
    return 1
  fi
  if [ "$want" -eq 0 ]; then
    "$conv" "$@" > "$texts/plain.out" < "$texts/catalogs.utf8" &&
      cmp "$texts/memcheck.out" "$texts/plain.out"
  fi
}

memcheck_runs() {
  local t="$texts"
  local translit="$root/build/tests/support/module_translit_utf8_big5p.so"
  memcheck_run 0 -f UTF-8 "$t/catalogs.utf8" &&
    memcheck_run 0 -f UTF-8 -c -v "$t/catalogs.utf8" &&
    memcheck_run 0 -f UTF-8 --missing=hex --illegal=hex "$t/catalogs.utf8" &&
    memcheck_run 0 -f UTF-8 --missing=translit --module="$translit" "$t/catalogs.utf8" &&
    memcheck_run 0 -f UCS-2BE --restore=both --buffer-size=1000 "$t/catalogs.ucs2" "$t/catalogs.ucs2" &&
    memcheck_run 0 -f UTF-8 &&
    memcheck_run 0 -f UTF-8 -o "$t/written.big5" "$t/catalogs.utf8" &&
    memcheck_run 0 -f UTF-16LE --illegal=hex "$t/catalogs.utf16le" &&
    memcheck_run 0 -f BIG5+ -t UTF-8 "$t/written.big5" &&
    memcheck_run 0 -f BIG5PLUS -t ASCII --missing=hex -v "$t/written.big5" &&
    memcheck_run 1 -f UCS-2BE "$t/cut.ucs2" &&
    memcheck_run 1 -f UTF-8 "$t/catalogs.utf8" "$t/no-such-file" &&
    memcheck_run 1 -f UTF-8 -o /dev/full "$t/catalogs.utf8" || return 1
  echo "note: 13 runs, no error, no leak"
}

step valgrind_build build default
step valgrind_texts make_texts
step valgrind_memcheck memcheck_runs

# ---- The Debian packages ----------------------------------------------------

step package_check ./tools/package_check.sh

# ---- Summary ---------------------------------------------------------------

echo
echo "Reliability summary ($SECONDS s):"
printf '  %s\n' "${summary[@]}"
echo "reliability: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
