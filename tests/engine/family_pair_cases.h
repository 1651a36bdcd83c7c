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

// A pair's cases from the samples of its codecs. The modules reading BIG5+
// meet no character their target lacks.
inline family_pair family_pair_of(const family_module &m) {
    const codec_samples &source = samples_of(m.reads);
    const codec_samples &target = samples_of(m.writes);
    const family_variant *back = variant_between(m.writes, source.written_back_as);
    return {m,
            back != nullptr ? back->translit_path : nullptr,
            source.illegal_pieces,
            source.cut_starts,
            m.writes == codec::big5p ? source.beyond_big5p : std::vector<lacking_char>{},
            source.ideograph,
            target.ideograph,
            source.mark};
}

inline const std::vector<family_pair> &family_pairs() {
    static const std::vector<family_pair> pairs = [] {
        std::vector<family_pair> all;
        for (const family_module &m : FAMILY_MODULES) {
            all.push_back(family_pair_of(m));
        }
        return all;
    }();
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
