#!/usr/bin/env bash
# Every message the sources mark is translated in every po/LANG.po: none
# missing, none untranslated, none fuzzy, and each compiles with msgfmt's
# format checks.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/po/make-pot.sh" "$work/big5pconv.pot"
count=$(grep -c '^msgid ' "$work/big5pconv.pot")
[ "$count" -gt 20 ] || { echo "the template has only $count messages: is the marking lost?"; exit 1; }
status=0
for catalog in "$root"/po/*.po; do
  # Untranslated and fuzzy entries count as missing.
  if ! msgcmp "$catalog" "$work/big5pconv.pot"; then
    echo "FAIL: $(basename "$catalog") lacks translations"
    status=1
  fi
  statistics=$(msgfmt --check --statistics -o /dev/null "$catalog" 2>&1) || status=1
  echo "$(basename "$catalog"): $statistics"
  case $statistics in
    *fuzzy* | *untranslated*) echo "FAIL: $(basename "$catalog") is incomplete"; status=1 ;;
  esac
done
exit $status
