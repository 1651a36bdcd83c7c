// What the engine tests about one pair need of each module of the family:
// its source's ill-formed input unit by unit, characters the end of the
// input cuts short, characters its target lacks with what the
// transliteration fixture makes of them, and a character both sides have.
// The outputs each behaviour word calls for are spelled from those bytes
// alone, never by a module.
#ifndef TESTS_ENGINE_FAMILY_PAIR_CASES_H
#define TESTS_ENGINE_FAMILY_PAIR_CASES_H

#include <errno.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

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

// A character the target lacks.
struct lacking_char {
    const char *name;
    bytes source;  // in the source encoding
    const char
        *translit;  // what the fixture gives for it, as ASCII; "?" when it gives nothing usable
};

struct family_pair {
    family_module module;
    const char *back_path;  // the module converting the target back to the source; null if none
    std::vector<illegal_piece> illegal;
    std::vector<bytes> cut_short;  // first bytes of characters
    std::vector<lacking_char> lacking;
    bytes ideograph_in;   // U+4E00 in the source
    bytes ideograph_out;  // U+4E00 in the target
    bytes mark;           // the source's byte-order mark; none for BIG5+
};

inline void PrintTo(const family_pair &p, std::ostream *os) {
    *os << p.module.name;
}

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

// UTF-16's units as UCS-2BE spells them; utf16_units_in swaps each unit's
// bytes for UTF-16LE.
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

// Each two-byte step of a big-endian spelling, in little-endian order.
inline bytes swapped_units(const bytes &big_endian) {
    bytes b = big_endian;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        std::swap(b[i], b[i + 1]);
    }
    return b;
}

inline std::vector<illegal_piece> utf16le_illegal_pieces() {
    std::vector<illegal_piece> pieces = utf16be_illegal_pieces();
    for (illegal_piece &piece : pieces) {
        for (bytes &unit : piece.units) {
            unit = swapped_units(unit);
        }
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

// Every BIG5+ code reads as a character of the BMP, which UTF-8, UCS-2 and
// UCS-4 carry: the modules reading BIG5+ meet no character their target lacks.
inline const std::vector<family_pair> &family_pairs() {
    static const bytes UTF8_IDEOGRAPH = {0xE4, 0xB8, 0x80};
    static const bytes UCS2BE_IDEOGRAPH = {0x4E, 0x00};
    static const bytes BIG5P_IDEOGRAPH = {0xA4, 0x40};
    static const bytes UTF8_MARK = {0xEF, 0xBB, 0xBF};
    static const bytes UCS2BE_MARK = {0xFE, 0xFF};
    static const std::vector<family_pair> pairs = {
        {family_module_named("UCS2BE_BIG5P"),
         ICV_MODULE_TRANSLIT_BIG5P_UCS2BE_PATH,
         ucs2be_illegal_pieces(),
         {{0x00}, {0x4E}, {0xD8}},
         ucs2be_lacking_chars(),
         UCS2BE_IDEOGRAPH,
         BIG5P_IDEOGRAPH,
         UCS2BE_MARK},
        {family_module_named("UTF8_BIG5P"),
         ICV_MODULE_TRANSLIT_BIG5P_UTF8_PATH,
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
         UTF8_IDEOGRAPH,
         BIG5P_IDEOGRAPH,
         UTF8_MARK},
        {family_module_named("BIG5P_UCS2BE"),
         ICV_MODULE_TRANSLIT_PATH,
         big5p_illegal_pieces(),
         {{0xA4}, {0x81}, {0xFE}},
         {},
         BIG5P_IDEOGRAPH,
         UCS2BE_IDEOGRAPH,
         {}},
        {family_module_named("BIG5P_UTF8"),
         ICV_MODULE_TRANSLIT_UTF8_BIG5P_PATH,
         big5p_illegal_pieces(),
         {{0xA4}, {0x81}, {0xFE}},
         {},
         BIG5P_IDEOGRAPH,
         UTF8_IDEOGRAPH,
         {}},
        {family_module_named("UCS4_BIG5P"),
         ICV_MODULE_TRANSLIT_BIG5P_UCS4_PATH,
         ucs4_illegal_pieces(),
         {{0x00}, {0x00, 0x4E}, {0x00, 0x4E, 0x00}, {0x53, 0x1D, 0x02}},
         ucs4_lacking_chars(),
         host_ucs4({0x4E00}),
         BIG5P_IDEOGRAPH,
         host_ucs4({0xFEFF})},
        {family_module_named("BIG5P_UCS4"),
         ICV_MODULE_TRANSLIT_UCS4_BIG5P_PATH,
         big5p_illegal_pieces(),
         {{0xA4}, {0x81}, {0xFE}},
         {},
         BIG5P_IDEOGRAPH,
         host_ucs4({0x4E00}),
         {}},
        // No module writes UTF-16LE: nothing converts its escapes back.
        {family_module_named("UTF16LE_BIG5P"),
         nullptr,
         utf16le_illegal_pieces(),
         {{0x41}, {0x3D, 0xD8}, {0x3D, 0xD8, 0x00}},
         utf16le_lacking_chars(),
         swapped_units(UCS2BE_IDEOGRAPH),
         BIG5P_IDEOGRAPH,
         swapped_units(UCS2BE_MARK)},
        {family_module_named("UTF16BE_BIG5P"),
         ICV_MODULE_TRANSLIT_BIG5P_UCS2BE_PATH,
         utf16be_illegal_pieces(),
         {{0x00}, {0xD8, 0x3D}, {0xD8, 0x3D, 0xDE}},
         utf16be_lacking_chars(),
         UCS2BE_IDEOGRAPH,
         BIG5P_IDEOGRAPH,
         UCS2BE_MARK},
    };
    return pairs;
}

// A generated case's name, kept for the whole run as scenario names are.
inline const char *kept_name(std::string name) {
    static std::deque<std::string> names;
    return names.emplace_back(std::move(name)).c_str();
}

// ---- Outputs, spelled from the bytes -----------------------------------

inline bytes source_text(const family_pair &p, std::string_view ascii) {
    return ascii_in(ascii, p.module.source_ascii_bytes);
}

inline bytes target_text(const family_pair &p, std::string_view ascii) {
    return ascii_in(ascii, p.module.target_ascii_bytes);
}

inline bytes concat(const std::vector<bytes> &parts) {
    bytes b;
    for (const bytes &part : parts) {
        b.insert(b.end(), part.begin(), part.end());
    }
    return b;
}

inline void append(bytes &to, const bytes &more) {
    to.insert(to.end(), more.begin(), more.end());
}

// prefix and two upper-case hexadecimal digits for each byte, as ASCII.
inline std::string escape_text(std::string_view prefix, const bytes &spelled) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : spelled) {
        s += prefix;
        s += DIGITS[c >> 4];
        s += DIGITS[c & 0xF];
    }
    return s;
}

inline bytes target_escapes(const family_pair &p, std::string_view prefix, const bytes &spelled) {
    return target_text(p, escape_text(prefix, spelled));
}

constexpr uint32_t RESTORING = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;
constexpr uint32_t ALL_ILLEGAL_BITS =
    BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;
constexpr uint32_t ALL_NON_ID_BITS = BEH_NON_ID_DISCARD | BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT;

enum class illegal_handling { stop, discard, replace, to_hex };

// A behaviour word and what it makes of an illegal unit: discard wins over
// replace, replace over hex; the non-identical and restoration bits change
// nothing.
struct illegal_option {
    const char *name;
    uint32_t word;
    illegal_handling handling;
};

inline const illegal_option ILLEGAL_OPTIONS[] = {
    {"none", 0, illegal_handling::stop},
    {"discard", BEH_ILLEGAL_DISCARD, illegal_handling::discard},
    {"replace", BEH_ILLEGAL_REPLACE, illegal_handling::replace},
    {"to_hex", BEH_ILLEGAL_TO_HEX, illegal_handling::to_hex},
    {"discard_over_replace_and_to_hex", ALL_ILLEGAL_BITS, illegal_handling::discard},
    {"replace_over_to_hex", BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX, illegal_handling::replace},
    {"non_identical_bits_only", ALL_NON_ID_BITS, illegal_handling::stop},
    {"none_restoring", RESTORING, illegal_handling::stop},
    {"discard_restoring", BEH_ILLEGAL_DISCARD | RESTORING, illegal_handling::discard},
    {"replace_restoring", BEH_ILLEGAL_REPLACE | RESTORING, illegal_handling::replace},
    {"to_hex_restoring", BEH_ILLEGAL_TO_HEX | RESTORING, illegal_handling::to_hex},
};

inline bytes handled_unit(const family_pair &p, const bytes &unit, illegal_handling h) {
    switch (h) {
        case illegal_handling::replace:
            return target_text(p, "?");
        case illegal_handling::to_hex:
            return target_escapes(p, "IL--", unit);
        case illegal_handling::stop:
        case illegal_handling::discard:
            break;
    }
    return {};
}

// ASCII around an ill-formed piece. after may be an escape, restored to
// one byte when BEH_ILLEGAL_FROM_HEX is set.
struct text_frame {
    const char *name;
    const char *before;
    const char *after;  // "": the piece ends the input
    std::optional<unsigned char> after_restored;
};

inline const text_frame TEXT_FRAMES[] = {
    {"between_letters", "A", "B", std::nullopt},
    {"ending_the_input", "A", "", std::nullopt},
    {"between_escape_pieces", "NI", "IL--41", 0x41},
};

// The piece's units and the ASCII read after them.
inline bytes piece_bytes(const family_pair &p, const illegal_piece &piece) {
    return join({concat(piece.units), source_text(p, piece.read_after)});
}

// What a handling bit makes of the piece: each unit handled on its own, then
// the ASCII read after them.
inline bytes handled_piece(const family_pair &p, const illegal_piece &piece, illegal_handling h) {
    bytes out;
    for (const bytes &unit : piece.units) {
        append(out, handled_unit(p, unit, h));
    }
    append(out, target_text(p, piece.read_after));
    return out;
}

inline bytes framed(const family_pair &p, const text_frame &f, const illegal_piece &piece) {
    return join({source_text(p, f.before), piece_bytes(p, piece), source_text(p, f.after)});
}

// What one call with ample room gives for framed(p, f, piece) under o:
// without an option the call stops at the first unit with everything before
// it written; with one each unit is handled on its own. At the end of the
// input a last unit that starts a character is cut short whatever the bits.
inline expected illegal_outcome(const family_pair &p, const text_frame &f,
                                const illegal_piece &piece, const illegal_option &o) {
    const bool cut_at_end = *f.after == '\0' && piece.ends_in_a_prefix;
    const size_t after_bytes = source_text(p, f.after).size();
    bytes out = target_text(p, f.before);
    if (o.handling == illegal_handling::stop) {
        const bool only_a_cut = cut_at_end && piece.units.size() == 1;
        return fails(out, only_a_cut ? EINVAL : EILSEQ, piece_bytes(p, piece).size() + after_bytes);
    }
    if (cut_at_end) {
        for (size_t i = 0; i + 1 < piece.units.size(); ++i) {
            append(out, handled_unit(p, piece.units[i], o.handling));
        }
        return fails(out, EINVAL, piece.units.back().size());
    }
    append(out, handled_piece(p, piece, o.handling));
    if (f.after_restored && (o.word & BEH_ILLEGAL_FROM_HEX) != 0) {
        out.push_back(*f.after_restored);
    } else {
        append(out, target_text(p, f.after));
    }
    return ok(out);
}

}  // namespace icv_test

#endif  // TESTS_ENGINE_FAMILY_PAIR_CASES_H
