#!/usr/bin/env bash
# Regenerates po/big5pconv.pot from the sources and merges it into every
# po/LANG.po, so that translators see new and changed messages (marked fuzzy
# until they are translated again).
set -euo pipefail
po=$(cd "$(dirname "$0")" && pwd)
"$po/make-pot.sh" "$po/big5pconv.pot"
for catalog in "$po"/*.po; do
  msgmerge --quiet --update --backup=none --no-location --sort-output "$catalog" "$po/big5pconv.pot"
done
