#!/usr/bin/env bash
# big5pconv's bash completion, sourced into bash: each command line below,
# completed at its end, must offer the words given (and with "only", no
# others).
# Usage: completion_test.sh COMPLETION_SCRIPT BIG5PCONV
set -u
script=$1
converter=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/file.txt"
mkdir "$work/folder"
# shellcheck source=/dev/null
source "$script"
failed=0

# offers [only] EXPECTED -- WORD...: completing after the last WORD (as bash
# splits the line, "=" a word of its own) offers every EXPECTED word.
offers() {
  local only=0
  [[ $1 == only ]] && { only=1; shift; }
  local expected=()
  while [[ $1 != -- ]]; do expected+=("$1"); shift; done
  shift
  COMP_WORDS=("$converter" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _big5pconv
  local word
  for word in "${expected[@]}"; do
    if ! printf '%s\n' "${COMPREPLY[@]}" | grep -qxF -- "$word"; then
      echo "completing '$*': '$word' not offered (offered: ${COMPREPLY[*]:0:10})"
      failed=1
    fi
  done
  if ((only)) && ((${#COMPREPLY[@]} != ${#expected[@]})); then
    echo "completing '$*': offered ${COMPREPLY[*]:0:10}, expected only ${expected[*]}"
    failed=1
  fi
}

[[ $(complete -p big5pconv) == "complete -F _big5pconv big5pconv" ]] ||
  { echo "big5pconv has no completion"; failed=1; }

offers only --illegal= -- --ill
offers only --verbose --version -- --ver
offers --from-code= --to-code= --list --help -- --
offers only -f -- -f
offers only stop discard replace hex -- --illegal =
offers only stop discard replace hex -- --illegal ''
offers only translit -- --missing = t
offers only stop -- --missing = s
offers only --silent -- --sil
offers only --report --report= -- --rep
offers only "$work/file.txt" -- --report = "$work/fi"
offers only both -- --restore b
offers only il -- --restore=il --restore i
offers only BIG5PLUS -- -f BIG5P
offers BIG5+ BIG5PLUS BIG5-PLUS -- -f BIG5
offers UTF-16LE -- -t UTF-16L
offers only BIG5+//TRANSLIT BIG5+//IGNORE BIG5+//TRANSLIT//IGNORE -- -t BIG5+//
offers only ASCII//IGNORE -- --to-code = ASCII//I
offers only -V -- -V
offers only ISO-8859-15 -- --from-code = ISO-8859-15
offers UCS-2BE -- -c -f UCS-2
offers only "$work/file.txt" -- -o "$work/fi"
offers only "$work/file.txt" -- --module = "$work/fi"
offers only "$work/file.txt" -- -f UTF-8 "$work/fi"
offers only "$work/folder" -- "$work/fo"
offers only -- --buffer-size ''
exit $failed
