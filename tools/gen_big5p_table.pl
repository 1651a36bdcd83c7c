#!/usr/bin/perl
# Builds unicode_big5p_tab from the "big5plus" encoding of Encode::HanExtra
# (Debian package libencode-hanextra-perl) and writes its entries,
# encodings/BIG5+_tab.inc, which encodings/BIG5+_tab.cpp includes as the table
# and modules/big5p_run_indexes.cpp as the source of the runs' index.
#
# Usage, from the repository root:
#     perl tools/gen_big5p_table.pl [output path]
# Without a path the source goes to standard output. The output depends only on
# the source data, so reruns give the same bytes. Every statistic the table must
# meet is checked before anything is written; the script dies when one differs,
# so a change in the source data cannot slip into the table unnoticed.
#
# Exit status: 0 written; 77 when Encode::HanExtra is not installed (the
# regeneration test reports itself skipped); anything else is a failure.

use strict;
use warnings;

use Compress::Raw::Zlib ();
use FindBin ();
use lib $FindBin::Bin;

use Big5pSource qw(
    ENCODING_NAME DEBIAN_PACKAGE @DROPPED_KEYS %FALLBACK
    load_source_encoding source_version forward_table_entries
    is_trail_byte two_byte_codes expect expect_hex write_output
);

use constant REGENERATE_COMMAND => 'perl tools/gen_big5p_table.pl encodings/BIG5+_tab.inc';

use constant TABLE_LEN             => 21_663;
use constant DISTINCT_VALUE_COUNT  => 21_574;
use constant SERIALISED_BYTES      => 173_304;
use constant SERIALISED_CRC32      => 0xA6CA7F32;
use constant FIRST_KEY             => 0x00A7;
use constant LAST_KEY              => 0xFFE5;
use constant LOWEST_VALUE          => 0x8140;
use constant HIGHEST_VALUE         => 0xFEA0;

# Unicode blocks that hold keys, with the number of keys each must hold.
my @BLOCKS = (
    ['Latin-1 Supplement',              0x0080, 0x00FF, 6],
    ['Spacing Modifier Letters',        0x02B0, 0x02FF, 6],
    ['Greek and Coptic',                0x0370, 0x03FF, 48],
    ['General Punctuation',             0x2000, 0x206F, 13],
    ['Letterlike Symbols',              0x2100, 0x214F, 3],
    ['Number Forms',                    0x2150, 0x218F, 20],
    ['Arrows',                          0x2190, 0x21FF, 8],
    ['Mathematical Operators',          0x2200, 0x22FF, 22],
    ['Control Pictures',                0x2400, 0x243F, 33],
    ['Enclosed Alphanumerics',          0x2460, 0x24FF, 20],
    ['Box Drawing',                     0x2500, 0x257F, 52],
    ['Block Elements',                  0x2580, 0x259F, 17],
    ['Geometric Shapes',                0x25A0, 0x25FF, 15],
    ['Miscellaneous Symbols',           0x2600, 0x26FF, 4],
    ['Dingbats',                        0x2700, 0x27BF, 1],
    ['CJK Symbols and Punctuation',     0x3000, 0x303F, 29],
    ['Hiragana',                        0x3040, 0x309F, 87],
    ['Katakana',                        0x30A0, 0x30FF, 90],
    ['Bopomofo',                        0x3100, 0x312F, 37],
    ['Enclosed CJK Letters and Months', 0x3200, 0x32FF, 1],
    ['CJK Compatibility',               0x3300, 0x33FF, 11],
    ['CJK Unified Ideographs',          0x4E00, 0x9FFF, 20_992],
    ['CJK Compatibility Forms',         0xFE30, 0xFE4F, 27],
    ['Small Form Variants',             0xFE50, 0xFE6F, 25],
    ['Halfwidth and Fullwidth Forms',   0xFF00, 0xFFEF, 96],
);
use constant IDEOGRAPHS_FIRST => 0x4E00;
use constant IDEOGRAPHS_LAST  => 0x9FFF;

# Lead bytes whose codes occur only with the trail bytes 0x80..0xA0, and the
# further codes that are no value of the table.
my @SPARSE_LEADS = (0x84 .. 0x8D, 0xFA .. 0xFE);
my @ABSENT_CODES = (0xA0FD, 0xA0FE, 0xA2CC, 0xA2CD, 0xA2CE, 0xC94A, 0xDDFC,
                    0xF9FA, 0xF9FB, 0xF9FC, 0xF9FD);

# Value areas: the customary Big5 area and the three extension areas outside it.
use constant MAIN_AREA_COUNT           => 14_053;
use constant MAIN_AREA_NON_IDEOGRAPHS  => 671;
use constant MAIN_AREA_IDEOGRAPHS      => 13_382;
use constant EXTENSION_KEY_FIRST       => 0x4E02;
use constant EXTENSION_KEY_LAST        => 0x9FA5;
my %EXTENSION_AREA_COUNTS = (low_leads => 4_508, low_trails => 2_937, high_leads => 165);

exit main(@ARGV);

sub main {
    my ($output_path) = @_;
    load_source_encoding();
    my $entries = forward_table_entries();
    check_table($entries);
    write_output(render_source($entries), $output_path);
    return 0;
}

sub check_table {
    my ($entries) = @_;
    check_shape($entries);
    check_values($entries);
    check_blocks($entries);
    check_value_set($entries);
    check_areas($entries);
    check_serialised($entries);
}

sub check_shape {
    my ($entries) = @_;
    expect('table entries', scalar @$entries, TABLE_LEN);
    expect('first key', $entries->[0][0], FIRST_KEY);
    expect('last key', $entries->[-1][0], LAST_KEY);
    for my $i (1 .. $#$entries) {
        die sprintf("keys out of order at U+%04X\n", $entries->[$i][0])
            unless $entries->[ $i - 1 ][0] < $entries->[$i][0];
    }
}

sub check_values {
    my ($entries) = @_;
    for my $entry (@$entries) {
        my ($key, $value) = @$entry;
        my ($lead, $trail) = ($value >> 8, $value & 0xFF);
        die sprintf("U+%04X gives %04X, not a two-byte code\n", $key, $value)
            unless $lead >= 0x81 && $lead <= 0xFE && is_trail_byte($trail);
    }
    my @values = sort { $a <=> $b } map { $_->[1] } @$entries;
    expect('lowest value', $values[0], LOWEST_VALUE);
    expect('highest value', $values[-1], HIGHEST_VALUE);
}

sub check_blocks {
    my ($entries) = @_;
    my $in_blocks = 0;
    for my $block (@BLOCKS) {
        my ($name, $first, $last, $count) = @$block;
        my $found = grep { $_->[0] >= $first && $_->[0] <= $last } @$entries;
        expect("keys in $name", $found, $count);
        $in_blocks += $found;
    }
    expect('keys inside the listed blocks', $in_blocks, TABLE_LEN);
}

sub check_value_set {
    my ($entries) = @_;
    my %keys_of;
    push @{ $keys_of{ $_->[1] } }, $_->[0] for @$entries;
    expect('distinct values', scalar keys %keys_of, DISTINCT_VALUE_COUNT);
    for my $value (keys %keys_of) {
        my $expected = $value == $FALLBACK{code} ? $FALLBACK{last} - $FALLBACK{first} + 1 : 1;
        expect(sprintf('entries giving %04X', $value), scalar @{ $keys_of{$value} }, $expected);
    }
    my %absent = map { $_ => 1 } expected_absent_codes();
    for my $code (two_byte_codes()) {
        my $occurs = exists $keys_of{$code} ? 1 : 0;
        expect(sprintf('occurrence of code %04X', $code), $occurs, $absent{$code} ? 0 : 1);
    }
}

sub check_areas {
    my ($entries) = @_;
    my %count = (main_non_ideographs => 0, main_ideographs => 0);
    for my $entry (@$entries) {
        my ($key, $value) = @$entry;
        my $area = value_area($value);
        if ($area eq 'main') {
            $count{ is_ideograph($key) ? 'main_ideographs' : 'main_non_ideographs' }++;
            next;
        }
        die sprintf("U+%04X gives %04X outside the main area\n", $key, $value)
            unless $key >= EXTENSION_KEY_FIRST && $key <= EXTENSION_KEY_LAST;
        $count{$area}++;
    }
    expect('main area entries', $count{main_non_ideographs} + $count{main_ideographs},
           MAIN_AREA_COUNT);
    expect('main area non-ideographs', $count{main_non_ideographs}, MAIN_AREA_NON_IDEOGRAPHS);
    expect('main area ideographs', $count{main_ideographs}, MAIN_AREA_IDEOGRAPHS);
    expect("$_ area entries", $count{$_} // 0, $EXTENSION_AREA_COUNTS{$_})
        for sort keys %EXTENSION_AREA_COUNTS;
}

sub check_serialised {
    my ($entries) = @_;
    my $bytes = join '', map { pack 'VV', @$_ } @$entries;
    expect('serialised bytes', length $bytes, SERIALISED_BYTES);
    expect_hex('serialised CRC-32', Compress::Raw::Zlib::crc32($bytes), SERIALISED_CRC32);
}

sub is_ideograph {
    my ($cp) = @_;
    return $cp >= IDEOGRAPHS_FIRST && $cp <= IDEOGRAPHS_LAST;
}

sub value_area {
    my ($value) = @_;
    my ($lead, $trail) = ($value >> 8, $value & 0xFF);
    return 'low_leads'  if $lead <= 0xA0;
    return 'high_leads' if $lead >= 0xFA;
    return 'low_trails' if $trail >= 0x80 && $trail <= 0xA0;
    return 'main';
}

sub expected_absent_codes {
    my @codes = @ABSENT_CODES;
    for my $lead (@SPARSE_LEADS) {
        push @codes, map { $lead << 8 | $_ } (0x40 .. 0x7E, 0xA1 .. 0xFE);
    }
    return @codes;
}

sub render_source {
    my ($entries) = @_;
    my %value_of = map { @$_ } @$entries;
    return join '', render_header(\%value_of), render_entries($entries);
}

sub render_header {
    my ($value_of) = @_;
    my ($debian, $module) = source_version();
    my $fallback_count = $FALLBACK{last} - $FALLBACK{first} + 1;
    my $text = <<"END";
// The entries of the Unicode to BIG5+ mapping table. Generated by
// tools/gen_big5p_table.pl; do not edit by hand. Regenerate from the
// repository root with:
//     @{[REGENERATE_COMMAND]}
//
// Source: the Perl encoding "@{[ENCODING_NAME]}" of Encode::HanExtra $module, Debian
// package @{[DEBIAN_PACKAGE]} $debian. Every code point U+0080..U+FFFF,
// surrogates excluded, was encoded with Encode::FB_QUIET; those that gave
// exactly one two-byte code are the entries, except for these deliberate
// differences:
//
// Left out: the table carries one canonical code point per code, and these
// are compatibility or duplicate code points whose canonical equivalents have
// entries of their own. None of their codes is a value of the table.
END
    for my $drop (@DROPPED_KEYS) {
        $text .= sprintf "//     U+%04X %-32s source %04X; U+%04X has %04X\n", $drop->{key},
            $drop->{name}, $drop->{code}, $drop->{canonical}, $value_of->{ $drop->{canonical} };
    }
    $text .= sprintf <<"END", $fallback_count, @FALLBACK{qw(first last code)};
//
// Added: the %d ideographs U+%04X..U+%04X, which the charset lacks, all map
// to %04X, so that every CJK Unified Ideograph U+4E00..U+9FFF has an entry.
//
// Entries are sorted by ascending key; a comment marks each Unicode block.
// Included between the braces of unicode_big5p_tab (encodings/BIG5+_tab.cpp)
// and of the runs' copy (modules/big5p_run_indexes.cpp).

END
    return $text;
}

sub render_entries {
    my ($entries) = @_;
    my $text = "// clang-format off\n";
    my $block = -1;
    for my $entry (@$entries) {
        my ($key, $value) = @$entry;
        my $entry_block = block_index($key);
        if ($entry_block != $block) {
            $block = $entry_block;
            $text .= sprintf "    // U+%04X..U+%04X %s\n", @{ $BLOCKS[$block] }[1, 2, 0];
        }
        $text .= sprintf "    {0x%04X, 0x%04X},\n", $key, $value;
    }
    return $text . "// clang-format on\n";
}

sub block_index {
    my ($cp) = @_;
    for my $i (0 .. $#BLOCKS) {
        return $i if $cp >= $BLOCKS[$i][1] && $cp <= $BLOCKS[$i][2];
    }
    die sprintf("U+%04X lies in no listed block\n", $cp);
}
