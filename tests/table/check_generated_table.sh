#!/bin/sh
# Regenerates a BIG5+ table and compares it byte for byte with the committed
# source. Exits 77 (skipped) when Perl or Encode::HanExtra is missing.
# Usage: check_generated_table.sh <perl> <generator> <committed source> <scratch file>
set -u
SKIPPED=77
perl=$1 generator=$2 committed=$3 generated=$4

if ! command -v "$perl" >/dev/null 2>&1; then
    echo "skipped: no perl interpreter"
    exit $SKIPPED
fi

"$perl" "$generator" "$generated"
status=$?
if [ $status -eq $SKIPPED ]; then
    echo "skipped: the generator's source data is not installed"
    exit $SKIPPED
fi
if [ $status -ne 0 ]; then
    echo "generator failed with status $status"
    exit 1
fi

if ! cmp -s "$committed" "$generated"; then
    echo "$committed differs from what $generator writes now:"
    diff -u "$committed" "$generated" | head -n 40
    exit 1
fi
echo "$committed matches its generator"
