#!/bin/sh
# check_link_properties.sh <library>: the library needs nothing beyond the C
# library, stays loaded once loaded (NODELETE) and exports only transliterate.
set -eu
lib=$1
status=0

needed=$(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
  case $n in
    libc.so.*) ;;
    *) echo "needs $n"; status=1 ;;
  esac
done

if ! readelf -d "$lib" | grep -q 'FLAGS_1.*NODELETE'; then
  echo "not linked with -z nodelete"; status=1
fi

exported=$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "transliterate " ]; then
  echo "exports: $exported"; status=1
fi

exit $status
