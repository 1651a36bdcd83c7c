#!/bin/sh
# big5pconv stopped by a signal in the middle of a large conversion with -o:
# the existing output file keeps its contents, no file is left beside it,
# and the run ends by that signal (or with exit 1 and a "big5pconv: "
# message). SIGKILL included: the output waits in an unnamed file.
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

# waiting_output PID: the size of the unnamed file the run writes its output
# to, once it has one.
waiting_output() {
  for fd in /proc/"$1"/fd/*; do
    case $(readlink "$fd" 2> /dev/null) in
      *'(deleted)') stat -L -c %s "$fd" 2> /dev/null && return ;;
    esac
  done
  echo 0
}

# stop SIGNAL NUMBER: one run, stopped once its waiting output has grown.
stop() {
  signal=$1
  number=$2
  printf 'previous output\n' > "$work/out/result"
  "$converter" -f UTF-8 -o "$work/out/result" "$work/input" 2> "$work/err" &
  pid=$!
  tries=0
  grown=0
  while [ "$tries" -lt 1000 ]; do
    [ "$(waiting_output "$pid")" -gt 65536 ] && grown=1 && break
    sleep 0.01
    tries=$((tries + 1))
  done
  if [ "$grown" -eq 0 ]; then
    fail "$signal: no waiting output appeared"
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
stop KILL 9

[ "$failures" -eq 0 ]
