// What the tests know of each codec of the family (modules/codecs.txt),
// whichever module reads or writes it: how it spells ASCII and U+4E00, its
// ill-formed units, characters cut short and characters BIG5+ has no code
// for. The tests over the family make each pair's cases from the samples of
// the codecs its row names, so a new pair of known codecs needs none of its
// own; a new codec needs its samples here.
#ifndef TESTS_ENGINE_CODEC_SAMPLES_H
#define TESTS_ENGINE_CODEC_SAMPLES_H

#include <stdint.h>
#include <string.h>

#include <bit>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "modules/family.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

using icv_family::codec;

// Values as UCS-4 in the host's byte order (glibc's internal form).
inline bytes host_ucs4(std::initializer_list<uint32_t> values) {
    bytes b;
    for (uint32_t v : values) {
        unsigned char unit[sizeof v];
        memcpy(unit, &v, sizeof v);
        b.insert(b.end(), unit, unit + sizeof v);
    }
    return b;
}

// ASCII as UCS-4 in the host's byte order.
inline constexpr ascii_form HOST_UCS4_ASCII{sizeof(uint32_t),
                                            std::endian::native == std::endian::little};

// Each two-byte step of a big-endian spelling, in little-endian order.
inline bytes swapped_units(const bytes &big_endian) {
    bytes b = big_endian;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        std::swap(b[i], b[i + 1]);
    }
    return b;
}

inline std::vector<bytes> swapped_units(const std::vector<bytes> &big_endian) {
    std::vector<bytes> all;
    for (const bytes &b : big_endian) {
        all.push_back(swapped_units(b));
    }
    return all;
}

// Ill-formed source input: the units the reader takes as illegal, one after
// another (for UTF-8, its maximal subparts).
struct illegal_piece {
    const char *name;
    std::vector<bytes> units;
    // The last unit is the start of a well-formed character: what follows it
    // makes it ill-formed, so at the end of the input it is cut short instead.
    bool ends_in_a_prefix = false;
    // ASCII after the last unit that the reader takes for itself: the byte
    // that made the unit illegal without joining it.
    const char *read_after = "";
};

// A character BIG5+ has no code for.
struct lacking_char {
    const char *name;
    bytes source;  // in the codec
    const char
        *translit;  // what the fixture gives for it, as ASCII; "?" when it gives nothing usable
};

struct codec_samples {
    ascii_form ascii;  // how an ASCII character is spelt
    bytes ideograph;   // U+4E00
    // U+4E00, U+3000, U+00A7 (the lowest code point of BIG5+ beyond ASCII)
    // and "A": characters every codec has.
    bytes bmp_text;
    bytes mark;       // the byte-order mark read as a source; none for BIG5+
    bytes illegal;    // one illegal unit, EILSEQ as it stands
    bytes cut_short;  // "A", then a character the end of the input cuts short
    // Whole characters of more than one byte, for the end of the input to cut.
    std::vector<bytes> long_chars;
    std::vector<illegal_piece> illegal_pieces;
    std::vector<bytes> cut_starts;  // first bytes of characters
    // Through the transliteration fixture; none in BIG5+ itself.
    std::vector<lacking_char> beyond_big5p;
    // Characters, problem ones among them, that a random text is made of.
    std::vector<bytes> tokens;
    std::vector<bytes> identical;  // characters every codec has, NUL among them
    std::vector<bytes> problems;   // illegal units and byte-order marks
    bool reader_keeps_state;       // the reading table allocates private data
    bool writer_keeps_state;       // the writing table does
    // What a module converting back to the codec writes: the codec, or one
    // that spells its ASCII alike and so writes its escapes back as well.
    codec written_back_as;
};

inline std::vector<illegal_piece> utf8_illegal_pieces() {
    return {
        {"overlong_C0_AF", {{0xC0}, {0xAF}}},
        {"overlong_C1_BF", {{0xC1}, {0xBF}}},
        {"overlong_E0_80_AF", {{0xE0}, {0x80}, {0xAF}}},
        {"overlong_E0_9F_BF", {{0xE0}, {0x9F}, {0xBF}}},
        {"overlong_F0_80_80_AF", {{0xF0}, {0x80}, {0x80}, {0xAF}}},
        {"overlong_F0_8F_BF_BF", {{0xF0}, {0x8F}, {0xBF}, {0xBF}}},
        {"surrogate_ED_A0_80", {{0xED}, {0xA0}, {0x80}}},
        {"surrogate_ED_BF_BF", {{0xED}, {0xBF}, {0xBF}}},
        {"surrogate_pair_of_U1F600", {{0xED}, {0xA0}, {0xBD}, {0xED}, {0xB8}, {0x80}}},
        {"beyond_10FFFF_F4_90_80_80", {{0xF4}, {0x90}, {0x80}, {0x80}}},
        {"beyond_10FFFF_F4_BF_BF_BF", {{0xF4}, {0xBF}, {0xBF}, {0xBF}}},
        {"beyond_10FFFF_F5_80_80_80", {{0xF5}, {0x80}, {0x80}, {0x80}}},
        {"beyond_10FFFF_F7_BF_BF_BF", {{0xF7}, {0xBF}, {0xBF}, {0xBF}}},
        {"five_byte_form_F8_88_80_80_80", {{0xF8}, {0x88}, {0x80}, {0x80}, {0x80}}},
        {"six_byte_form_FC_84_80_80_80_80", {{0xFC}, {0x84}, {0x80}, {0x80}, {0x80}, {0x80}}},
        {"lead_FE", {{0xFE}}},
        {"lead_FF", {{0xFF}}},
        {"stray_continuation_80", {{0x80}}},
        {"stray_continuation_BF", {{0xBF}}},
        {"stray_continuations_80_BF_80", {{0x80}, {0xBF}, {0x80}}},
        {"cut_C3_then_ASCII", {{0xC3}}, true},
        {"cut_E4_then_ASCII", {{0xE4}}, true},
        {"cut_E4_B8_then_ASCII", {{0xE4, 0xB8}}, true},
        {"cut_E0_A0_then_ASCII", {{0xE0, 0xA0}}, true},
        {"cut_ED_9F_then_ASCII", {{0xED, 0x9F}}, true},
        {"cut_F0_9F_98_then_ASCII", {{0xF0, 0x9F, 0x98}}, true},
        {"cut_F4_8F_BF_then_ASCII", {{0xF4, 0x8F, 0xBF}}, true},
        {"cut_mark_EF_BB_then_ASCII", {{0xEF, 0xBB}}, true},
        {"cut_F0_9F_then_cut_C3", {{0xF0, 0x9F}, {0xC3}}, true},
        {"cut_E4_B8_twice", {{0xE4, 0xB8}, {0xE4, 0xB8}}, true},
    };
}

inline std::vector<illegal_piece> big5p_illegal_pieces() {
    return {
        {"bad_lead_80", {{0x80}}},
        {"bad_leads_80_80", {{0x80}, {0x80}}},
        {"bad_lead_FF", {{0xFF}}},
        {"bad_leads_FF_80", {{0xFF}, {0x80}}},
        // A byte from 0x80 up that completes no character is taken with its
        // lead byte as one unit; an ASCII one is read for itself after it.
        {"bad_trail_FF", {{0xA4, 0xFF}}},
        {"no_character_84A1", {{0x84, 0xA1}}},
        {"no_character_A0FE", {{0xA0, 0xFE}}},
        {"bad_trail_0A", {{0xA4}}, false, "\n"},
        {"bad_trail_20", {{0xA4}}, false, " "},
        {"bad_trail_3F", {{0xA4}}, false, "?"},
        {"no_character_A47F", {{0xA4}}, false, "\x7F"},
        {"no_character_8440", {{0x84}}, false, "@"},
        {"no_character_FA7E", {{0xFA}}, false, "~"},
        {"bad_trail_after_bad_lead", {{0x80}, {0xFE}}, false, "1"},
    };
}

inline std::vector<illegal_piece> ucs2be_illegal_pieces() {
    return {
        {"lone_surrogate_D800", {{0xD8, 0x00}}},
        {"lone_surrogate_DBFF", {{0xDB, 0xFF}}},
        {"lone_surrogate_DC00", {{0xDC, 0x00}}},
        {"lone_surrogate_DFFF", {{0xDF, 0xFF}}},
        {"surrogate_pair_of_U1F600", {{0xD8, 0x3D}, {0xDE, 0x00}}},
        {"unit_FFFE", {{0xFF, 0xFE}}},
        {"unit_FFFF", {{0xFF, 0xFF}}},
    };
}

inline std::vector<illegal_piece> ucs4_illegal_pieces() {
    return {
        {"lone_surrogate_D800", {host_ucs4({0xD800})}},
        {"lone_surrogate_DFFF", {host_ucs4({0xDFFF})}},
        {"surrogate_pair_of_U1F600", {host_ucs4({0xD83D}), host_ucs4({0xDE00})}},
        {"beyond_10FFFF_110000", {host_ucs4({0x110000})}},
        {"beyond_10FFFF_7FFFFFFF", {host_ucs4({0x7FFFFFFF})}},
        {"all_bits_FFFFFFFF", {host_ucs4({0xFFFFFFFF})}},
        {"beyond_10FFFF_twice", {host_ucs4({0x110000}), host_ucs4({0x80000000})}},
    };
}

// UTF-16's units as UCS-2BE spells them; utf16le_illegal_pieces swaps each
// unit's bytes.
inline std::vector<illegal_piece> utf16be_illegal_pieces() {
    return {
        {"lone_low_surrogate_DC00", {{0xDC, 0x00}}},
        {"lone_low_surrogate_DFFF", {{0xDF, 0xFF}}},
        {"low_before_high_of_U1F600", {{0xDE, 0x00}, {0xD8, 0x3D}}, true},
        {"lone_high_surrogate_D800_then_ASCII", {{0xD8, 0x00}}, true},
        {"lone_high_surrogate_DBFF_then_ASCII", {{0xDB, 0xFF}}, true},
        {"two_high_surrogates", {{0xD8, 0x3D}, {0xD8, 0x3D}}, true},
        {"unit_FFFE", {{0xFF, 0xFE}}},
        {"unit_FFFF", {{0xFF, 0xFF}}},
    };
}

inline std::vector<illegal_piece> utf16le_illegal_pieces() {
    std::vector<illegal_piece> pieces = utf16be_illegal_pieces();
    for (illegal_piece &piece : pieces) {
        piece.units = swapped_units(piece.units);
    }
    return pieces;
}

// Through the fixture: U+00E9 is "e", U+00C6 "AE", U+2603 nothing, U+00C0
// declined; it knows no other code.
inline std::vector<lacking_char> utf8_lacking_chars() {
    return {
        {"U00E9", {0xC3, 0xA9}, "e"},
        {"U00C6", {0xC3, 0x86}, "AE"},
        {"U00C0", {0xC3, 0x80}, "?"},
        {"U2603", {0xE2, 0x98, 0x83}, ""},
        {"UAC00", {0xEA, 0xB0, 0x80}, "?"},
        {"UFFFF", {0xEF, 0xBF, 0xBF}, "?"},
        {"U21D53", {0xF0, 0xA1, 0xB5, 0x93}, "?"},
        {"U1F600", {0xF0, 0x9F, 0x98, 0x80}, "?"},
        {"U10FFFF", {0xF4, 0x8F, 0xBF, 0xBF}, "?"},
    };
}

// The characters of utf8_lacking_chars, beyond the BMP included.
inline std::vector<lacking_char> ucs4_lacking_chars() {
    return {
        {"U00E9", host_ucs4({0xE9}), "e"},       {"U00C6", host_ucs4({0xC6}), "AE"},
        {"U00C0", host_ucs4({0xC0}), "?"},       {"U2603", host_ucs4({0x2603}), ""},
        {"UAC00", host_ucs4({0xAC00}), "?"},     {"UFFFF", host_ucs4({0xFFFF}), "?"},
        {"U21D53", host_ucs4({0x21D53}), "?"},   {"U1F600", host_ucs4({0x1F600}), "?"},
        {"U10FFFF", host_ucs4({0x10FFFF}), "?"},
    };
}

inline std::vector<lacking_char> ucs2be_lacking_chars() {
    return {
        {"U00E9", {0x00, 0xE9}, "e"}, {"U00C6", {0x00, 0xC6}, "AE"}, {"U00C0", {0x00, 0xC0}, "?"},
        {"U2603", {0x26, 0x03}, ""},  {"UAC00", {0xAC, 0x00}, "?"},
    };
}

// Beyond the BMP as surrogate pairs, lacking as they are from UTF-8.
inline std::vector<lacking_char> utf16be_lacking_chars() {
    std::vector<lacking_char> chars = ucs2be_lacking_chars();
    chars.push_back({"U21D53", {0xD8, 0x47, 0xDD, 0x53}, "?"});
    chars.push_back({"U1F600", {0xD8, 0x3D, 0xDE, 0x00}, "?"});
    chars.push_back({"U10000", {0xD8, 0x00, 0xDC, 0x00}, "?"});
    chars.push_back({"U10FFFF", {0xDB, 0xFF, 0xDF, 0xFF}, "?"});
    return chars;
}

inline std::vector<lacking_char> utf16le_lacking_chars() {
    std::vector<lacking_char> chars = utf16be_lacking_chars();
    for (lacking_char &c : chars) {
        c.source = swapped_units(c.source);
    }
    return chars;
}

inline codec_samples ucs2be_samples() {
    return {
        2,
        {0x4E, 0x00},
        {0x4E, 0x00, 0x30, 0x00, 0x00, 0xA7, 0x00, 0x41},
        {0xFE, 0xFF},
        {0xD8, 0x00},
        {0x00, 0x41, 0x4E},
        {{0x4E, 0x00}},
        ucs2be_illegal_pieces(),
        {{0x00}, {0x4E}, {0xD8}},
        ucs2be_lacking_chars(),
        {{0x00, 0x41},
         {0x4E, 0x00},
         {0x30, 0x00},
         {0x00, 0xE9},
         {0x00, 0xEC},
         {0xAC, 0x00},
         {0xFE, 0xFF},
         {0x00, 0x00},
         {0xD8, 0x00},
         {0xFF, 0xFF},
         {0x9F, 0xA6}},
        {{0x00, 0x41}, {0x4E, 0x00}, {0x30, 0x00}, {0x00, 0x00}, {0x00, 0x4E}, {0x00, 0x49}},
        {{0xD8, 0x00}, {0xFF, 0xFF}, {0xFE, 0xFF}},
        true,
        false,
        codec::ucs2be,
    };
}

inline codec_samples utf8_samples() {
    return {
        1,
        {0xE4, 0xB8, 0x80},
        {0xE4, 0xB8, 0x80, 0xE3, 0x80, 0x80, 0xC2, 0xA7, 0x41},
        {0xEF, 0xBB, 0xBF},
        {0xFF},
        {0x41, 0xE4, 0xB8},
        {{0xE4, 0xB8, 0x80}, {0xF0, 0x9F, 0x98, 0x80}},
        utf8_illegal_pieces(),
        {{0xC3},
         {0xE4},
         {0xE4, 0xB8},
         {0xF0},
         {0xF0, 0x9F},
         {0xF0, 0x9F, 0x98},
         {0xE0, 0xA0},
         {0xED, 0x9F},
         {0xF4, 0x8F, 0xBF}},
        utf8_lacking_chars(),
        {{0x41},
         {0xE4, 0xB8, 0x80},
         {0xE3, 0x80, 0x80},
         {0xC3, 0xA9},
         {0xC3, 0xAC},
         {0xEA, 0xB0, 0x80},
         {0xEF, 0xBB, 0xBF},
         {0x00},
         {0xF0, 0x9F, 0x98, 0x80},
         {0xF0, 0xA1, 0xB5, 0x93},
         {0xC0, 0xAF},
         {0xED, 0xA0, 0x80},
         {0xF4, 0x90, 0x80, 0x80},
         {0x80},
         {0xFF},
         {0xE4, 0xB8}},
        {{0x41}, {0xE4, 0xB8, 0x80}, {0xE3, 0x80, 0x80}, {0x00}, {0x4E}, {0x49}},
        {{0xFF}, {0xC0, 0xAF}, {0xED, 0xA0, 0x80}, {0xEF, 0xBB, 0xBF}, {0xE4, 0xB8}},
        false,
        false,
        codec::utf8,
    };
}

// Surrogate pairs, lone and reversed surrogates, the mark, a cut pair.
inline codec_samples utf16be_samples() {
    return {
        2,
        {0x4E, 0x00},
        {0x4E, 0x00, 0x30, 0x00, 0x00, 0xA7, 0x00, 0x41},
        {0xFE, 0xFF},
        {0xDC, 0x00},
        {0x00, 0x41, 0xD8, 0x3D},
        {{0x4E, 0x00}, {0xD8, 0x3D, 0xDE, 0x00}},
        utf16be_illegal_pieces(),
        {{0x00}, {0xD8, 0x3D}, {0xD8, 0x3D, 0xDE}},
        utf16be_lacking_chars(),
        {{0x00, 0x41},
         {0x4E, 0x00},
         {0x30, 0x00},
         {0x00, 0xE9},
         {0xAC, 0x00},
         {0xFE, 0xFF},
         {0x00, 0x00},
         {0xD8, 0x3D, 0xDE, 0x00},
         {0xD8, 0x47, 0xDD, 0x53},
         {0xDC, 0x00},
         {0xD8, 0x3D},
         {0xFF, 0xFF},
         {0x9F, 0xA6}},
        {{0x00, 0x41}, {0x4E, 0x00}, {0x30, 0x00}, {0x00, 0x00}, {0x00, 0x4E}, {0x00, 0x49}},
        {{0xDC, 0x00}, {0xD8, 0x3D}, {0xFF, 0xFF}, {0xFE, 0xFF}},
        false,
        false,
        codec::ucs2be,
    };
}

// UTF-16BE's samples, each unit's bytes swapped.
inline codec_samples utf16le_samples() {
    const codec_samples be = utf16be_samples();
    return {
        {2, true},
        swapped_units(be.ideograph),
        swapped_units(be.bmp_text),
        swapped_units(be.mark),
        swapped_units(be.illegal),
        swapped_units(be.cut_short),
        swapped_units(be.long_chars),
        utf16le_illegal_pieces(),
        {{0x41}, {0x3D, 0xD8}, {0x3D, 0xD8, 0x00}},
        utf16le_lacking_chars(),
        swapped_units(be.tokens),
        swapped_units(be.identical),
        swapped_units(be.problems),
        false,
        false,
        codec::utf16le,
    };
}

inline codec_samples ucs4_samples() {
    bytes a_then_cut = host_ucs4({0x41});
    a_then_cut.insert(a_then_cut.end(), {0x00, 0x4E, 0x00});
    return {
        HOST_UCS4_ASCII,
        host_ucs4({0x4E00}),
        host_ucs4({0x4E00, 0x3000, 0xA7, 0x41}),
        host_ucs4({0xFEFF}),
        host_ucs4({0xD800}),
        a_then_cut,
        {host_ucs4({0x4E00})},
        ucs4_illegal_pieces(),
        {{0x00}, {0x00, 0x4E}, {0x00, 0x4E, 0x00}, {0x53, 0x1D, 0x02}},
        ucs4_lacking_chars(),
        {host_ucs4({0x41}),
         host_ucs4({0x4E00}),
         host_ucs4({0x3000}),
         host_ucs4({0xE9}),
         host_ucs4({0xEC}),
         host_ucs4({0xAC00}),
         host_ucs4({0xFEFF}),
         host_ucs4({0}),
         host_ucs4({0x1F600}),
         host_ucs4({0x21D53}),
         host_ucs4({0xD800}),
         host_ucs4({0x110000}),
         host_ucs4({0xFFFFFFFF}),
         {0x00, 0x4E}},
        {host_ucs4({0x41}), host_ucs4({0x4E00}), host_ucs4({0x3000}), host_ucs4({0}),
         host_ucs4({0x4E}), host_ucs4({0x49})},
        {host_ucs4({0xD800}), host_ucs4({0x110000}), host_ucs4({0xFEFF}), {0x00, 0x4E}},
        false,
        false,
        codec::ucs4,
    };
}

// A run the BIG5+ readers copy whole.
inline const bytes SIXTEEN_ASCII_BYTES = {'s', 'i', 'x', 't', 'e', 'e', 'n', ' ',
                                          'l', 'e', 't', 't', 'e', 'r', 's', '.'};

// Every BIG5+ code reads as a character of the BMP, which every Unicode form
// carries.
inline codec_samples big5p_samples() {
    return {
        1,
        {0xA4, 0x40},
        {0xA4, 0x40, 0xA1, 0x40, 0xA1, 0xB1, 0x41},
        {},
        {0x80},
        {0x41, 0xA4},
        {{0xA4, 0x40}},
        big5p_illegal_pieces(),
        {{0xA4}, {0x81}, {0xFE}},
        {},
        {{0x41},
         {0xA4, 0x40},
         {0xA1, 0x40},
         {0xF9, 0xFE},
         {0x00},
         {0xA4, 0x20},
         {0x80},
         {0xFF},
         {0xA4},
         {0xA1, 0xB1},
         SIXTEEN_ASCII_BYTES},
        {{0x41}, {0xA4, 0x40}, {0xA1, 0x40}, {0xF9, 0xFE}, {0x00}, {0x4E}},
        {{0x80}, {0xFF}, {0xA4}, {0xA4, 0x20}},
        false,
        false,
        codec::big5p,
    };
}

inline codec_samples samples_made_for(codec c) {
    switch (c) {
        case codec::ucs2be:
            return ucs2be_samples();
        case codec::utf8:
            return utf8_samples();
        case codec::utf16le:
            return utf16le_samples();
        case codec::utf16be:
            return utf16be_samples();
        case codec::ucs4:
            return ucs4_samples();
        case codec::big5p:
            return big5p_samples();
    }
    std::abort();
}

// The samples of c, made once for the whole run.
inline const codec_samples &samples_of(codec c) {
#define ICV_TEST_CODEC_SAMPLES(name) samples_made_for(codec::name),
    static const codec_samples all[] = {ICV_FAMILY_CODECS(ICV_TEST_CODEC_SAMPLES)};
#undef ICV_TEST_CODEC_SAMPLES
    return all[static_cast<size_t>(c)];
}

}  // namespace icv_test

#endif  // TESTS_ENGINE_CODEC_SAMPLES_H
