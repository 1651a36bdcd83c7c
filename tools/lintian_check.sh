#!/usr/bin/env bash
# Runs lintian on the Debian packages given and fails on any error, or on a
# warning or an informational tag that the "Left" table of
# packaging/lintian-warnings.md does not list with its reason. Tags the packages override (their
# /usr/share/lintian/overrides/ files) are shown, not counted.
# Usage: lintian_check.sh DEB...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
listed="$root/packaging/lintian-warnings.md"
[ $# -gt 0 ] || { echo "usage: lintian_check.sh DEB..." >&2; exit 2; }

# Exit status 2: an error (--fail-on error); 1: lintian itself failed.
status=0
report=$(lintian --allow-root --fail-on error --display-info --show-overrides "$@" 2>&1) || status=$?
printf '%s\n' "$report"
case $status in
  0) failed=0 ;;
  2) echo "lintian: $(grep -c '^E: ' <<< "$report") errors"; failed=1 ;;
  *) echo "lintian failed ($status)"; exit 1 ;;
esac

# "W: package: tag [context]": the tag, once.
for tag in $(sed -n 's/^[WI]: [^ ]*: \([^ ]*\).*/\1/p' <<< "$report" | sort -u); do
  if ! sed -n '/^## Left/,/^## /p' "$listed" | grep -qF "| \`$tag\` |"; then
    echo "lintian: $tag is not listed among the tags left in packaging/lintian-warnings.md"
    failed=1
  fi
done
exit "$failed"
