#!/usr/bin/perl
# Writes the benchmark inputs, text of about the same size each, from the
# machine's message catalogs:
#     real.ucs2     the zh_TW translations, as they stand
#     ascii.ucs2    the English originals of the zh_TW catalogs that are pure ASCII
#     cjk.ucs2      only the CJK Unified Ideographs (U+4E00..U+9FFF) of real.ucs2
#     non_id.ucs2   the ko translations: mostly Hangul, non-identical in BIG5+
#     escaped.ucs2  non_id.ucs2 with every non-ASCII character written as the
#                   "NI--" escapes of its two bytes, as hex escaping writes them
#     real.utf8, ascii.utf8, cjk.utf8, non_id.utf8   the texts of real.ucs2,
#                   ascii.ucs2, cjk.ucs2 and non_id.ucs2 as UTF-8
# Each text is repeated whole and cut at a character boundary to the size.
#
# Usage: perl bench/prepare_inputs.pl <output directory> [size in bytes]
# Prints what each input holds. Exit status 1 when a catalog folder is empty.

use strict;
use warnings;

use Encode ();
use File::Path ();

use constant DEFAULT_SIZE   => 50_000_000;
use constant LOCALE_ROOT    => '/usr/share/locale';
use constant MO_MAGIC       => 0x950412de;
use constant CJK_FIRST      => 0x4E00;
use constant CJK_LAST       => 0x9FFF;
use constant ESCAPE_PREFIX  => 'NI--';

# One .mo file as a list of [original, translation] pairs, decoded from the
# catalog's own charset; the header entry is left out and plural forms are
# separate strings.
sub read_catalog {
    my ($path) = @_;
    open my $fh, '<:raw', $path or die "cannot read $path: $!\n";
    local $/;
    my $bytes = <$fh>;
    close $fh;

    my $order = unpack('V', $bytes) == MO_MAGIC ? 'V' : 'N';
    my ($count, $originals, $translations) = unpack("x8 $order$order$order", $bytes);
    my $string = sub {
        my ($table, $index) = @_;
        my ($len, $off) = unpack("x" . ($table + 8 * $index) . " $order$order", $bytes);
        return substr($bytes, $off, $len);
    };

    my @pairs;
    my $charset = 'UTF-8';
    for my $i (0 .. $count - 1) {
        my $original = $string->($originals, $i);
        my $translation = $string->($translations, $i);
        if ($original eq '') {
            $charset = $1 if $translation =~ /charset=([\w.-]+)/;
            next;
        }
        my @orig = split /\0/, $original;
        my @tran = split /\0/, $translation;
        for my $j (0 .. $#tran) {
            push @pairs, [Encode::decode($charset, $orig[$j < @orig ? $j : -1]),
                          Encode::decode($charset, $tran[$j])];
        }
    }
    return @pairs;
}

sub catalog_pairs {
    my ($locale) = @_;
    my @files = sort glob(LOCALE_ROOT . "/$locale/LC_MESSAGES/*.mo");
    die "no catalogs in " . LOCALE_ROOT . "/$locale/LC_MESSAGES\n" unless @files;
    return map { read_catalog($_) } @files;
}

# UCS-2 carries only the BMP; a byte-order mark would be taken as one by
# some converters and as a character by others.
sub ucs2_text {
    my ($text) = @_;
    $text =~ s/[^\x{0}-\x{FFFF}]|[\x{FEFF}\x{FFFE}]//g;
    return $text;
}

sub escaped {
    my ($text) = @_;
    $text =~ s{([^\x{0}-\x{7F}])}{
        join '', map { sprintf('%s%02X', ESCAPE_PREFIX, $_) } unpack('C2', pack('n', ord $1))
    }ge;
    return $text;
}

# The first size bytes of the UTF-8, less a character cut in two.
sub utf8_prefix {
    my ($bytes, $size) = @_;
    $bytes = substr($bytes, 0, $size);
    $bytes =~ s/[\xC0-\xFF][\x80-\xBF]*\z// if $bytes =~ /[\x80-\xFF]\z/
        && $bytes !~ /(?:[\x00-\x7F]|[\xC0-\xDF][\x80-\xBF]|[\xE0-\xEF][\x80-\xBF]{2}|[\xF0-\xF7][\x80-\xBF]{3})\z/;
    return $bytes;
}

sub write_repeated {
    my ($path, $text, $size, $encoding) = @_;
    $encoding //= 'UCS-2BE';
    my $unit = Encode::encode($encoding, $text);
    die "$path: no text\n" if $unit eq '';
    my $bytes = $unit x (int($size / length($unit)) + 1);
    $bytes = $encoding eq 'UTF-8' ? utf8_prefix($bytes, $size) : substr($bytes, 0, $size & ~1);
    open my $fh, '>:raw', $path or die "cannot write $path: $!\n";
    print $fh $bytes or die "cannot write $path: $!\n";
    close $fh or die "cannot write $path: $!\n";
}

sub describe {
    my ($name, $text) = @_;
    my $chars = length $text;
    my $ascii = () = $text =~ /[\x{0}-\x{7F}]/g;
    my $cjk = () = $text =~ /[\x{4E00}-\x{9FFF}]/g;
    printf "%-13s %9d characters repeated: %5.1f%% ASCII, %5.1f%% CJK ideographs, %5.1f%% other\n",
        $name, $chars, 100 * $ascii / $chars, 100 * $cjk / $chars,
        100 * ($chars - $ascii - $cjk) / $chars;
}

my ($out_dir, $size) = @ARGV;
die "usage: $0 <output directory> [size in bytes]\n" unless defined $out_dir;
$size //= DEFAULT_SIZE;
File::Path::make_path($out_dir);

my @zh = catalog_pairs('zh_TW');
my @ko = catalog_pairs('ko');
my %inputs;
$inputs{real} = ucs2_text(join "\n", map { $_->[1] } @zh);
$inputs{ascii} = join "\n", grep { !/[^\x{0}-\x{7F}]/ } map { $_->[0] } @zh;
($inputs{cjk} = $inputs{real}) =~ s/[^\x{4E00}-\x{9FFF}]//g;
$inputs{non_id} = ucs2_text(join "\n", map { $_->[1] } @ko);
$inputs{escaped} = escaped($inputs{non_id});

for my $name (qw(real ascii cjk non_id escaped)) {
    write_repeated("$out_dir/$name.ucs2", $inputs{$name}, $size);
    describe("$name.ucs2", $inputs{$name});
}
for my $name (qw(real ascii cjk non_id)) {
    write_repeated("$out_dir/$name.utf8", $inputs{$name}, $size, 'UTF-8');
    describe("$name.utf8", $inputs{$name});
}
