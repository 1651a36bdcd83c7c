#!/bin/sh
# big5pconv stopped by a signal in the middle of a large conversion with -o:
# the existing output file keeps its contents, no temporary file is left
# beside it, and the run ends by that signal (or with exit 1 and a
# "big5pconv: " message).
# Usage: converter_signals.sh BIG5PCONV
set -u
converter=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# 96 MiB of UTF-8 Traditional Chinese, decoded one character at a time: a
# run long enough to be caught in the middle.
printf '\344\270\255\346\226\207 Big5+ \346\270\254\350\251\246 \303\251\n' > "$work/line"
yes "$(cat "$work/line")" | head -c 100663296 > "$work/input"
mkdir "$work/out"

# stop SIGNAL NUMBER: one run, stopped once its temporary output has grown.
stop() {
  signal=$1
  number=$2
  printf 'previous output\n' > "$work/out/result"
  "$converter" -f UTF-8 -o "$work/out/result" "$work/input" 2> "$work/err" &
  pid=$!
  tries=0
  while [ "$tries" -lt 1000 ]; do
    temporary=$(find "$work/out" -type f ! -name result -size +64k | head -n 1)
    [ -n "$temporary" ] && break
    sleep 0.01
    tries=$((tries + 1))
  done
  if [ -z "$temporary" ]; then
    fail "$signal: no temporary output appeared"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid"
    return
  fi
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  if [ "$status" -eq $((128 + number)) ]; then
    :
  elif [ "$status" -eq 1 ]; then
    grep -q '^big5pconv: ' "$work/err" || fail "$signal: exit 1 without a message"
  else
    fail "$signal: exit status $status"
  fi
  [ "$(cat "$work/out/result")" = "previous output" ] || fail "$signal: the output file changed"
  left=$(find "$work/out" -type f ! -name result)
  [ -z "$left" ] || fail "$signal: left $left behind"
  rm -f "$work/out"/*
  echo "$signal: exit status $status, output file untouched"
}

stop TERM 15
stop INT 2
stop HUP 1

[ "$failures" -eq 0 ]
