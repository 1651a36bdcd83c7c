#!/bin/sh
# check_install_path.sh <cmake> <strace> <build dir> <prefix> <installed library path> <tree library path>
# Installs the build into a scratch DESTDIR. Every installed module, run
# through the installed converter, must look for the transliteration library
# at the installed path and never at the build tree's. The library must land
# there too, unless the modules were pointed outside the prefix.
set -eu
cmake=$1 strace=$2 build=$3 prefix=$4 library_path=$5 tree_library_path=$6

destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
DESTDIR=$destdir "$cmake" --install "$build" >/dev/null
converter=$destdir$prefix/bin/big5pconv
failed=0

# One run per module of the family: UCS-2BE%BIG5+, UTF-8%BIG5+, BIG5+%UCS-2BE,
# BIG5+%UTF-8.
for pair in "-f UCS-2BE" "-f UTF-8" "-f BIG5+ -t UCS-2BE" "-f BIG5+ -t UTF-8"; do
  # shellcheck disable=SC2086 # the pair's options are words
  "$strace" -f -e trace=%file -o "$destdir/trace" "$converter" $pair </dev/null >/dev/null
  if ! grep -qF "\"$library_path\"" "$destdir/trace"; then
    echo "big5pconv $pair: its module never looked for $library_path"
    failed=1
  fi
  if grep -qF "\"$tree_library_path\"" "$destdir/trace"; then
    echo "big5pconv $pair: its module looked for the build tree's $tree_library_path"
    failed=1
  fi
done

case $library_path in
  "$prefix"/*)
    if [ ! -f "$destdir$library_path" ]; then
      echo "nothing installed at $library_path"
      failed=1
    fi
    ;;
  *) echo "the modules load $library_path, outside the prefix $prefix: not installed by this tree" ;;
esac
exit $failed
