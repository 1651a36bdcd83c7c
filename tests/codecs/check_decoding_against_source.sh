#!/bin/sh
# Compares what BIG5+ as a source makes of every single byte and every lead
# byte with every byte after it with what Encode::HanExtra's big5plus makes of
# them, but the byte 0xFF. Exits 77 (skipped) when Perl or Encode::HanExtra
# is missing.
# Usage: check_decoding_against_source.sh <perl> <dump program> <scratch dir>
set -u
SKIPPED=77
perl=$1 dump=$2 scratch=$3

if ! command -v "$perl" >/dev/null 2>&1; then
    echo "skipped: no perl interpreter"
    exit $SKIPPED
fi
mkdir -p "$scratch" || exit 1

# Encode::decode with FB_CROAK: a croak is illegal input, bytes left undecoded
# with nothing decoded a character cut short. The byte 0xFF alone, which
# Encode::HanExtra's table decodes as U+00FF and nothing encodes back, starts
# no BIG5+ character: the codec takes it as illegal.
"$perl" -e '
    use strict;
    use warnings;
    use Encode ();
    exit 77 unless eval { require Encode::HanExtra; 1 };
    sub decoding {
        my ($bytes) = @_;
        return "illegal" if $bytes eq "\xFF";
        my $left = $bytes;
        my $text = eval { Encode::decode("big5plus", $left, Encode::FB_CROAK) };
        return "illegal" unless defined $text;
        return "incomplete" if $text eq "" && $left eq $bytes;
        return "more than one character" unless length $text == 1 && $left eq "";
        return sprintf "U+%04X", ord $text;
    }
    my @units = ((map { [$_] } 0x00 .. 0xFF),
                 map { my $lead = $_; map { [$lead, $_] } 0x00 .. 0xFF } 0x81 .. 0xFE);
    for my $unit (@units) {
        printf "%s %s\n", join("", map { sprintf "%02X", $_ } @$unit), decoding(pack "C*", @$unit);
    }
' >"$scratch/source.txt"
status=$?
if [ $status -eq $SKIPPED ]; then
    echo "skipped: Encode::HanExtra is not installed"
    exit $SKIPPED
fi
if [ $status -ne 0 ]; then
    echo "perl failed with status $status"
    exit 1
fi

if ! "$dump" >"$scratch/codec.txt"; then
    echo "$dump failed"
    exit 1
fi

if ! cmp -s "$scratch/source.txt" "$scratch/codec.txt"; then
    echo "the codec decodes differently from Encode::HanExtra (- source, + codec):"
    diff -u "$scratch/source.txt" "$scratch/codec.txt" | head -n 40
    exit 1
fi
echo "$(wc -l <"$scratch/codec.txt") units decode as Encode::HanExtra decodes them"
