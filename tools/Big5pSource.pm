# The source data of the BIG5+ tables: the "big5plus" encoding of
# Encode::HanExtra (Debian package libencode-hanextra-perl), and the Unicode
# to BIG5+ table derived from it. Shared by tools/gen_big5p_table.pl and
# tools/gen_big5p_decode_table.pl.
package Big5pSource;

use strict;
use warnings;

use Encode ();
use Exporter qw(import);

our @EXPORT_OK = qw(
    SOURCE_UNAVAILABLE ENCODING_NAME DEBIAN_PACKAGE
    @DROPPED_KEYS %FALLBACK
    load_source_encoding source_version forward_table_entries
    is_trail_byte two_byte_codes expect expect_hex write_output
);

use constant SOURCE_UNAVAILABLE => 77;
use constant ENCODING_NAME      => 'big5plus';
use constant DEBIAN_PACKAGE     => 'libencode-hanextra-perl';

# Code points the source encodes as exactly one two-byte code.
use constant SOURCE_KEY_COUNT => 21_578;

# Code points the source maps but the forward table leaves out. The table
# carries one canonical code point per code; these are compatibility or
# duplicate code points whose canonical equivalents have entries of their own.
our @DROPPED_KEYS = (
    { key => 0x3038, code => 0xA2CC, canonical => 0x5341, name => 'HANGZHOU NUMERAL TEN' },
    { key => 0x3039, code => 0xA2CD, canonical => 0x5344, name => 'HANGZHOU NUMERAL TWENTY' },
    { key => 0x303A, code => 0xA2CE, canonical => 0x5345, name => 'HANGZHOU NUMERAL THIRTY' },
    { key => 0xFA0C, code => 0xC94A, canonical => 0x5140, name => 'CJK COMPATIBILITY IDEOGRAPH-FA0C' },
    { key => 0xFA0D, code => 0xDDFC, canonical => 0x55C0, name => 'CJK COMPATIBILITY IDEOGRAPH-FA0D' },
);

# Ideographs the charset lacks: the forward table maps them all to one code so
# that every CJK Unified Ideograph U+4E00..U+9FFF has an entry.
our %FALLBACK = (first => 0x9FA6, last => 0x9FFF, code => 0xF9FE);

sub load_source_encoding {
    return if eval { require Encode::HanExtra; 1 };
    print STDERR "Encode::HanExtra is not installed (Debian package ", DEBIAN_PACKAGE, ")\n";
    exit SOURCE_UNAVAILABLE;
}

# The Debian package's version and the Perl module's.
sub source_version {
    my $module = $Encode::HanExtra::VERSION // 'unknown';
    my $debian = 'unknown';
    if (open my $query, '-|', 'dpkg-query', '-W', '-f=${Version}', DEBIAN_PACKAGE) {
        my $version = <$query>;
        $debian = $version if close($query) && defined $version && length $version;
    }
    return ($debian, $module);
}

# The Unicode to BIG5+ table, as [key, value] pairs in ascending key order:
# the source's encoding of every code point with the deliberate differences
# applied. Dies when the source differs from what those differences assume.
sub forward_table_entries {
    my $mapping = source_encoding();
    check_source_encoding($mapping);
    return reconcile($mapping);
}

# Every BMP code point from U+0080 up, surrogates excluded, that the source
# encodes as exactly one two-byte code: code point => code.
sub source_encoding {
    my %mapping;
    for my $cp (0x80 .. 0xFFFF) {
        next if $cp >= 0xD800 && $cp <= 0xDFFF;
        my $text  = chr $cp;
        my $bytes = Encode::encode(ENCODING_NAME, $text, Encode::FB_QUIET);
        $mapping{$cp} = unpack 'n', $bytes if length $bytes == 2;
    }
    return \%mapping;
}

sub check_source_encoding {
    my ($mapping) = @_;
    expect('keys in the source', scalar keys %$mapping, SOURCE_KEY_COUNT);
    for my $drop (@DROPPED_KEYS) {
        my $label = sprintf 'source code of U+%04X', $drop->{key};
        expect($label, $mapping->{ $drop->{key} } // -1, $drop->{code});
        die sprintf("U+%04X, canonical for U+%04X, has no code\n", $drop->{canonical}, $drop->{key})
            unless defined $mapping->{ $drop->{canonical} };
    }
    for my $cp ($FALLBACK{first} .. $FALLBACK{last}) {
        die sprintf("the source maps U+%04X; no fallback needed\n", $cp) if exists $mapping->{$cp};
    }
}

sub reconcile {
    my ($mapping) = @_;
    my %table = %$mapping;
    delete $table{ $_->{key} } for @DROPPED_KEYS;
    $table{$_} = $FALLBACK{code} for $FALLBACK{first} .. $FALLBACK{last};
    return [map { [$_, $table{$_}] } sort { $a <=> $b } keys %table];
}

sub is_trail_byte {
    my ($byte) = @_;
    return ($byte >= 0x40 && $byte <= 0x7E) || ($byte >= 0x80 && $byte <= 0xFE);
}

# Every lead byte 0x81..0xFE with every trail byte, in ascending order.
sub two_byte_codes {
    my @codes;
    for my $lead (0x81 .. 0xFE) {
        push @codes, map { $lead << 8 | $_ } grep { is_trail_byte($_) } 0x40 .. 0xFE;
    }
    return @codes;
}

sub expect {
    my ($what, $got, $want) = @_;
    die "$what: $got, expected $want\n" unless $got == $want;
}

sub expect_hex {
    my ($what, $got, $want) = @_;
    die sprintf("%s: %08X, expected %08X\n", $what, $got, $want) unless $got == $want;
}

# The text to path, or to standard output without one.
sub write_output {
    my ($text, $path) = @_;
    my $out = \*STDOUT;
    if (defined $path) {
        open $out, '>', $path or die "cannot write $path: $!\n";
    }
    binmode $out;
    print {$out} $text or die "write failed: $!\n";
    close $out or die "write failed: $!\n" if defined $path;
}

1;
