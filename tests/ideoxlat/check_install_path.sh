#!/bin/sh
# check_install_path.sh <cmake> <build dir> <prefix> <module's library path>
# Installs the build into a scratch DESTDIR and checks that the library lands
# where the module, as configured, loads it from. Skipped (77) when the
# module was pointed somewhere outside the prefix.
set -eu
cmake=$1 build=$2 prefix=$3 library_path=$4

case $library_path in
  "$prefix"/*) ;;
  *) echo "the module loads $library_path, outside the prefix $prefix"; exit 77 ;;
esac

destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
DESTDIR=$destdir "$cmake" --install "$build" >/dev/null
if [ ! -f "$destdir$library_path" ]; then
  echo "nothing installed at $library_path"
  exit 1
fi
