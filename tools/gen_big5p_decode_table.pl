#!/usr/bin/perl
# Builds big5p_decode_tab, the BIG5+ to Unicode table, by decoding every
# two-byte code with the "big5plus" encoding of Encode::HanExtra (Debian
# package libencode-hanextra-perl), the source of the Unicode to BIG5+ table,
# and writes its entries, encodings/BIG5+_decode_tab.inc, which
# encodings/BIG5+_decode_tab.cpp includes as the table and
# modules/big5p_run_indexes.cpp as the source of the runs' indexes.
#
# Usage, from the repository root:
#     perl tools/gen_big5p_decode_table.pl [output path]
# Without a path the source goes to standard output. The output depends only on
# the source data, so reruns give the same bytes. Every statistic the table must
# meet, and its relation to the Unicode to BIG5+ table, is checked before
# anything is written; the script dies when one differs.
#
# Exit status: 0 written; 77 when Encode::HanExtra is not installed (the
# regeneration test reports itself skipped); anything else is a failure.

use strict;
use warnings;

use charnames ();
use Compress::Raw::Zlib ();
use Encode ();
use FindBin ();
use lib $FindBin::Bin;

use Big5pSource qw(
    ENCODING_NAME DEBIAN_PACKAGE %FALLBACK
    load_source_encoding source_version forward_table_entries
    is_trail_byte expect expect_hex write_output
);

use constant REGENERATE_COMMAND =>
    'perl tools/gen_big5p_decode_table.pl encodings/BIG5+_decode_tab.inc';

use constant TABLE_LEN        => 21_583;
use constant SERIALISED_BYTES => 172_664;
use constant SERIALISED_CRC32 => 0x170A6085;
use constant FIRST_CODE       => 0x8140;
use constant FIRST_CODE_POINT => 0x8488;
use constant LAST_CODE        => 0xFEA0;
use constant LAST_CODE_POINT  => 0x5318;
use constant LOWEST_CODE_POINT  => 0x00A7;
use constant HIGHEST_CODE_POINT => 0xFFE5;

# Codes per lead byte: 190 (every trail byte 0x40..0x7E, 0x80..0xFE) unless
# listed here.
my @SPARSE_LEADS = (0x84 .. 0x8D, 0xFA .. 0xFE);  # only trail bytes 0x80..0xA0
my %CODES_OF_LEAD = ((map { $_ => 33 } @SPARSE_LEADS), 0xA0 => 188);
use constant FULL_LEAD_CODES => 190;

# Single bytes from 0x80 up that the source decodes alone, as [byte, code
# point]: a quirk of its table, which no BIG5+ text has (the Unicode to BIG5+
# table writes no U+00FF) and the table leaves out, 0xFF starting no character.
my @SOURCE_SINGLE_BYTES = ([0xFF, 0x00FF]);

# Relation to the Unicode to BIG5+ table.
use constant ROUND_TRIPPING_ENTRIES => 21_573;
use constant FALLBACK_READS_AS      => 0x2588;
# Codes that read back although the forward table writes none of them, with the
# code points they read as.
my @READ_BACK_ONLY = (
    [0xA2CC, 0x3038], [0xA2CD, 0x3039], [0xA2CE, 0x303A], [0xC94A, 0xFA0C], [0xDDFC, 0xFA0D],
    [0xF9FA, 0x2554], [0xF9FB, 0x2557], [0xF9FC, 0x255A], [0xF9FD, 0x255D],
);
# Code points two codes read as.
my %SHARED_CODE_POINTS = (
    0x2554 => [0xF9DD, 0xF9FA], 0x2557 => [0xF9DF, 0xF9FB], 0x255A => [0xF9E3, 0xF9FC],
    0x255D => [0xF9E5, 0xF9FD], 0x2588 => [0xA269, 0xF9FE],
);

exit main(@ARGV);

sub main {
    my ($output_path) = @_;
    load_source_encoding();
    my $entries = decoded_codes();
    check_table($entries);
    check_single_bytes();
    my $relation = relation_to_forward_table($entries, forward_table_entries());
    write_output(render_source($entries, $relation), $output_path);
    return 0;
}

# What the source makes of the bytes: the code points of the one character
# they decode to whole, an empty list when they are no character, undef when
# they are the start of one.
sub source_decoding {
    my ($bytes) = @_;
    my $left = $bytes;
    my $text = eval { Encode::decode(ENCODING_NAME, $left, Encode::FB_CROAK) };
    return [] unless defined $text;
    return undef if $text eq '' && $left eq $bytes;
    die sprintf("%s decodes to %d characters\n", unpack('H*', $bytes), length $text)
        unless length $text == 1 && $left eq '';
    return [ord $text];
}

# Every lead byte 0x81..0xFE with every trail byte 0x00..0xFF that the source
# decodes as one character: [code, code point] in ascending code order.
sub decoded_codes {
    my @entries;
    for my $lead (0x81 .. 0xFE) {
        for my $trail (0x00 .. 0xFF) {
            my $decoded = source_decoding(pack 'CC', $lead, $trail);
            die sprintf("%02X%02X is cut short\n", $lead, $trail) unless defined $decoded;
            push @entries, [$lead << 8 | $trail, $decoded->[0]] if @$decoded;
        }
    }
    return \@entries;
}

sub check_table {
    my ($entries) = @_;
    expect('table entries', scalar @$entries, TABLE_LEN);
    expect_hex('first code', $entries->[0][0], FIRST_CODE);
    expect_hex('first code point', $entries->[0][1], FIRST_CODE_POINT);
    expect_hex('last code', $entries->[-1][0], LAST_CODE);
    expect_hex('last code point', $entries->[-1][1], LAST_CODE_POINT);
    check_codes($entries);
    check_code_points($entries);
    check_serialised($entries);
}

sub check_codes {
    my ($entries) = @_;
    my %codes_of_lead;
    for my $entry (@$entries) {
        my ($lead, $trail) = ($entry->[0] >> 8, $entry->[0] & 0xFF);
        die sprintf("%04X has trail byte %02X\n", $entry->[0], $trail) unless is_trail_byte($trail);
        $codes_of_lead{$lead}++;
    }
    for my $lead (0x81 .. 0xFE) {
        my $count = $codes_of_lead{$lead} // 0;
        expect(sprintf('codes of lead byte %02X', $lead), $count,
               $CODES_OF_LEAD{$lead} // FULL_LEAD_CODES);
    }
    for my $lead (@SPARSE_LEADS) {
        for my $entry (grep { $_->[0] >> 8 == $lead } @$entries) {
            my $trail = $entry->[0] & 0xFF;
            die sprintf("%04X lies outside trail bytes 80..A0\n", $entry->[0])
                unless $trail >= 0x80 && $trail <= 0xA0;
        }
    }
}

# One BMP code point above ASCII per code, none of them a replacement.
sub check_code_points {
    my ($entries) = @_;
    my @code_points = sort { $a <=> $b } map { $_->[1] } @$entries;
    expect_hex('lowest code point', $code_points[0], LOWEST_CODE_POINT);
    expect_hex('highest code point', $code_points[-1], HIGHEST_CODE_POINT);
    for my $cp (@code_points) {
        die sprintf("a code reads as U+%04X\n", $cp)
            if $cp == 0xFFFD || ($cp >= 0xD800 && $cp <= 0xDFFF);
    }
    my %codes_of;
    push @{ $codes_of{ $_->[1] } }, $_->[0] for @$entries;
    for my $cp (sort { $a <=> $b } keys %codes_of) {
        my $codes = join ' ', map { sprintf '%04X', $_ } @{ $codes_of{$cp} };
        my $expected = join ' ', map { sprintf '%04X', $_ } @{ $SHARED_CODE_POINTS{$cp} // [] };
        next if @{ $codes_of{$cp} } == 1 && !exists $SHARED_CODE_POINTS{$cp};
        die sprintf("U+%04X is read from %s, expected %s\n", $cp, $codes, $expected || 'one code')
            unless $codes eq $expected;
    }
    for my $cp (keys %SHARED_CODE_POINTS) {
        die sprintf("U+%04X is read from no code\n", $cp) unless exists $codes_of{$cp};
    }
}

sub check_serialised {
    my ($entries) = @_;
    my $bytes = join '', map { pack 'VV', @$_ } @$entries;
    expect('serialised bytes', length $bytes, SERIALISED_BYTES);
    expect_hex('serialised CRC-32', Compress::Raw::Zlib::crc32($bytes), SERIALISED_CRC32);
}

# ASCII decodes as itself; of the bytes from 0x80 up, 0x80 is no character,
# the lead bytes wait for a trail byte, and the listed bytes decode alone in
# the source.
sub check_single_bytes {
    for my $byte (0x00 .. 0x7F) {
        my $decoded = source_decoding(chr $byte);
        die sprintf("byte %02X does not decode as itself\n", $byte)
            unless defined $decoded && "@$decoded" eq "$byte";
    }
    my %single = map { $_->[0] => $_->[1] } @SOURCE_SINGLE_BYTES;
    for my $byte (0x80 .. 0xFF) {
        my $decoded = source_decoding(chr $byte);
        my $got = !defined $decoded ? 'a lead byte' : @$decoded ? sprintf('U+%04X', $decoded->[0])
                : 'no character';
        my $want = exists $single{$byte} ? sprintf('U+%04X', $single{$byte})
                 : $byte == 0x80 ? 'no character' : 'a lead byte';
        die sprintf("byte %02X alone is %s, expected %s\n", $byte, $got, $want) unless $got eq $want;
    }
}

# How the table relates to the Unicode to BIG5+ one: the forward entries that
# do not round-trip, the codes only this table has, and the forward table's
# code for each code point.
sub relation_to_forward_table {
    my ($entries, $forward) = @_;
    my %code_point_of = map { @$_ } @$entries;
    my %code_of       = map { @$_ } @$forward;
    my %written       = map { $_->[1] => 1 } @$forward;
    my @not_round_tripping = grep { ($code_point_of{ $_->[1] } // -1) != $_->[0] } @$forward;
    expect('forward entries that round-trip', @$forward - @not_round_tripping,
           ROUND_TRIPPING_ENTRIES);
    expect('forward entries that do not', scalar @not_round_tripping,
           $FALLBACK{last} - $FALLBACK{first} + 1);
    for my $entry (@not_round_tripping) {
        die sprintf("U+%04X does not round-trip\n", $entry->[0])
            unless $entry->[0] >= $FALLBACK{first} && $entry->[0] <= $FALLBACK{last};
    }
    expect_hex('code point of the fallback code', $code_point_of{ $FALLBACK{code} } // 0,
               FALLBACK_READS_AS);
    for my $code (keys %written) {
        die sprintf("the forward table writes %04X, which does not read back\n", $code)
            unless exists $code_point_of{$code};
    }
    my @read_back_only = grep { !$written{ $_->[0] } } @$entries;
    my $got  = join ' ', map { sprintf '%04X:%04X', @$_ } @read_back_only;
    my $want = join ' ', map { sprintf '%04X:%04X', @$_ } @READ_BACK_ONLY;
    die "codes the forward table never writes: $got, expected $want\n" unless $got eq $want;
    return { read_back_only => \@read_back_only, forward_code_of => \%code_of,
             forward_len => scalar @$forward };
}

sub render_source {
    my ($entries, $relation) = @_;
    return join '', render_header($entries, $relation), render_entries($entries);
}

sub code_point_name {
    my ($cp) = @_;
    return charnames::viacode($cp) // sprintf('U+%04X', $cp);
}

sub render_header {
    my ($entries, $relation) = @_;
    my ($debian, $module) = source_version();
    my $fallback_count = $FALLBACK{last} - $FALLBACK{first} + 1;
    my %code_point_of = map { @$_ } @$entries;
    my $fallback_reads_as = $code_point_of{ $FALLBACK{code} };
    my $text = sprintf <<"END", $relation->{forward_len}, $relation->{forward_len} - $fallback_count, $fallback_count, $FALLBACK{first}, $FALLBACK{last}, $FALLBACK{code}, $fallback_reads_as, $relation->{forward_code_of}{$fallback_reads_as};
// The entries of the BIG5+ to Unicode mapping table. Generated by
// tools/gen_big5p_decode_table.pl; do not edit by hand. Regenerate from the
// repository root with:
//     @{[REGENERATE_COMMAND]}
//
// Source: the Perl encoding "@{[ENCODING_NAME]}" of Encode::HanExtra $module, Debian
// package @{[DEBIAN_PACKAGE]} $debian, the source of the Unicode to
// BIG5+ table (BIG5+_tab.inc). Every lead byte 0x81..0xFE with every trail
// byte 0x00..0xFF was decoded with Encode::FB_CROAK; the @{[scalar @$entries]} codes that
// gave one character are the entries. Each gives one code point, in the BMP
// and above ASCII. No code has a trail byte below 0x40, 0x7F or 0xFF; lead
// bytes 0x84..0x8D and 0xFA..0xFE have codes only with trail bytes 0x80..0xA0.
//
// Single bytes: 0x00..0x7F decode as themselves, 0x80 as no character, and
// 0x81..0xFE start a two-byte code. The source also decodes 0xFF alone as
// U+00FF, which the Unicode to BIG5+ table leaves out: a quirk of the source,
// not BIG5+, where 0xFF starts no character. The table has no single bytes.
//
// Against unicode_big5p_tab, the Unicode to BIG5+ table: of its %d entries,
// %d round-trip, their code reading back as their key. The other %d, the
// ideographs U+%04X..U+%04X the charset lacks, are all written as %04X, which
// reads back as U+%04X (itself written as %04X). Every code that table writes
// reads back. These codes read back, but that table writes none of them:
END
    for my $entry (@{ $relation->{read_back_only} }) {
        my ($code, $cp) = @$entry;
        my $forward = $relation->{forward_code_of}{$cp};
        $text .= sprintf "//     %04X U+%04X %-34s %s\n", $code, $cp, code_point_name($cp),
            defined $forward ? sprintf('written as %04X', $forward) : 'not in that table';
    }
    $text .= <<'END';
//
// Entries are sorted by ascending code; a comment marks each lead byte.
// Included between the braces of big5p_decode_tab
// (encodings/BIG5+_decode_tab.cpp) and of the runs' copy
// (modules/big5p_run_indexes.cpp).

END
    return $text;
}

sub render_entries {
    my ($entries) = @_;
    my $text = "// clang-format off\n";
    my $lead = -1;
    for my $entry (@$entries) {
        my ($code, $cp) = @$entry;
        if ($code >> 8 != $lead) {
            $lead = $code >> 8;
            $text .= sprintf "    // lead byte %02X\n", $lead;
        }
        $text .= sprintf "    {0x%04X, 0x%04X},\n", $code, $cp;
    }
    return $text . "// clang-format on\n";
}
