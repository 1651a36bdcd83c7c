#!/usr/bin/env bash
# Writes the template of big5pconv's messages (the strings the sources mark
# with _(), N_() and ngettext()) to the file given, default po/big5pconv.pot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/po/big5pconv.pot}
cd "$root"
xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ \
  --add-comments=TRANSLATORS: --package-name=big5pconv --msgid-bugs-address="the big5pconv developers" \
  --no-location --sort-output --output="$out" converter/*.cpp converter/*.h
