#include "converter/character_boundaries.h"

#include <stdint.h>
#include <string.h>

#include "encodings/BIG5+.h"
#include "encodings/unicode_scalar.h"

namespace big5pconv {

namespace {

uint8_t byte_at(std::span<const char> data, size_t i) {
    return static_cast<uint8_t>(data[i]);
}

constexpr size_t UNIT_BYTES = 2;
constexpr size_t SURROGATE_PAIR_BYTES = 4;

size_t whole_ucs2_units(std::span<const char> data) {
    return data.size() & ~size_t{1};
}

// A high surrogate ends a character only with the unit after it, which the
// module must see in the same call: the units end before the high
// surrogates that end them.
size_t whole_utf16_units(module_source source, std::span<const char> data) {
    size_t whole = whole_ucs2_units(data);
    while (whole >= UNIT_BYTES && is_high_surrogate(unit_at(source, data, whole - UNIT_BYTES))) {
        whole -= UNIT_BYTES;
    }
    return whole;
}

// A surrogate pair, or one unit: a high surrogate without a low one after it
// is illegal alone, as is a low one; 0 when data ends inside a unit or after
// a high surrogate.
size_t first_utf16_character(module_source source, std::span<const char> data) {
    if (data.size() < UNIT_BYTES) {
        return 0;
    }
    if (!is_high_surrogate(unit_at(source, data, 0))) {
        return UNIT_BYTES;
    }
    if (data.size() < SURROGATE_PAIR_BYTES) {
        return 0;
    }
    return is_low_surrogate(unit_at(source, data, UNIT_BYTES)) ? SURROGATE_PAIR_BYTES : UNIT_BYTES;
}

// How many bytes a sequence that starts with this byte takes; 1 for bytes
// that cannot start one (the module takes them alone).
size_t utf8_sequence_bytes(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 1;
}

bool is_utf8_continuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Only the last sequence can be cut short, and it starts at most three
// bytes from the end.
size_t whole_utf8_sequences(std::span<const char> data) {
    size_t n = data.size();
    for (size_t back = 1; back <= LONGEST_CHARACTER_BYTES && back <= n; ++back) {
        uint8_t b = byte_at(data, n - back);
        if (!is_utf8_continuation(b)) {
            return utf8_sequence_bytes(b) > back ? n - back : n;
        }
    }
    return n;
}

// A byte below the lowest trail byte is never the second byte of a code, so
// characters start after it; from the last one, reading forward finds
// whether the end cuts a code.
size_t whole_big5p_codes(std::span<const char> data) {
    constexpr uint8_t LOWEST_TRAIL_BYTE = 0x40;
    size_t start = data.size();
    while (start > 0 && byte_at(data, start - 1) >= LOWEST_TRAIL_BYTE) {
        --start;
    }
    size_t i = start;
    while (i < data.size()) {
        // A lead byte ends a character with the byte after it, whether the
        // two are one or the lead byte is illegal before an ASCII byte.
        size_t length = is_big5p_lead_byte(byte_at(data, i)) ? 2 : 1;
        if (i + length > data.size()) {
            return i;
        }
        i += length;
    }
    return data.size();
}

constexpr uint8_t ASCII_END = 0x80;

// The bytes the second of a sequence may take after this lead byte: narrower
// where overlong forms, surrogates and values past U+10FFFF would start.
bool fits_after_lead(uint8_t lead, uint8_t second) {
    switch (lead) {
        case 0xE0:
            return second >= 0xA0 && second <= 0xBF;
        case 0xED:
            return second >= 0x80 && second <= 0x9F;
        case 0xF0:
            return second >= 0x90 && second <= 0xBF;
        case 0xF4:
            return second >= 0x80 && second <= 0x8F;
        default:
            return is_utf8_continuation(second);
    }
}

// A well-formed sequence, or the maximal subpart of an ill-formed one, which
// the module takes as one illegal sequence; 0 when data ends inside it.
size_t first_utf8_sequence(std::span<const char> data) {
    uint8_t lead = byte_at(data, 0);
    size_t length = utf8_sequence_bytes(lead);
    for (size_t i = 1; i < length; ++i) {
        if (i >= data.size()) {
            return 0;
        }
        uint8_t b = byte_at(data, i);
        if (i == 1 ? !fits_after_lead(lead, b) : !is_utf8_continuation(b)) {
            return i;
        }
    }
    return length;
}

// A lead byte and the byte after it, but for an ASCII byte that completes no
// character: the module takes the lead byte alone, as illegal input.
size_t first_big5p_character(std::span<const char> data) {
    uint8_t first = byte_at(data, 0);
    if (!is_big5p_lead_byte(first)) {
        return 1;
    }
    if (data.size() < 2) {
        return 0;
    }
    uint8_t second = byte_at(data, 1);
    return second < ASCII_END && !big5p_ascii_trail_completes(first, second) ? 1 : 2;
}

size_t ascii_bytes(std::span<const char> data) {
    size_t n = 0;
    while (n < data.size() && byte_at(data, n) < ASCII_END) {
        ++n;
    }
    return n;
}

size_t ascii_units(module_source source, std::span<const char> data) {
    size_t n = 0;
    while (n + 1 < data.size() && unit_at(source, data, n) < ASCII_END) {
        n += UNIT_BYTES;
    }
    return n;
}

}  // namespace

bool has_16_bit_units(module_source source) {
    switch (source) {
        case module_source::ucs2be:
        case module_source::utf16le:
        case module_source::utf16be:
            return true;
        case module_source::utf8:
        case module_source::big5plus:
            break;
    }
    return false;
}

bool is_little_endian(module_source source) {
    return source == module_source::utf16le;
}

uint32_t unit_at(module_source source, std::span<const char> data, size_t i) {
    uint32_t first = byte_at(data, i);
    uint32_t second = byte_at(data, i + 1);
    return is_little_endian(source) ? second << 8 | first : first << 8 | second;
}

bool is_high_surrogate(uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

size_t leading_lone_high_surrogates(module_source source, std::span<const char> data, size_t most) {
    if (source != module_source::utf16le && source != module_source::utf16be) {
        return 0;
    }
    size_t n = 0;
    while (n + 2 * UNIT_BYTES <= data.size() && n + UNIT_BYTES <= most &&
           is_high_surrogate(unit_at(source, data, n)) &&
           is_high_surrogate(unit_at(source, data, n + UNIT_BYTES))) {
        n += UNIT_BYTES;
    }
    return n;
}

std::span<const char> space_in(module_source source) {
    static constexpr char SPACE_FIRST[] = {' ', '\0'};
    static constexpr char SPACE_SECOND[] = {'\0', ' '};
    if (!has_16_bit_units(source)) {
        return {SPACE_FIRST, 1};
    }
    return is_little_endian(source) ? std::span<const char>(SPACE_FIRST)
                                    : std::span<const char>(SPACE_SECOND);
}

bool is_illegal_ucs2_unit(uint32_t unit) {
    return is_surrogate(unit) || unit >= UNICODE_FIRST_BMP_NONCHARACTER;
}

size_t ascii_run(module_source source, std::span<const char> data) {
    return has_16_bit_units(source) ? ascii_units(source, data) : ascii_bytes(data);
}

size_t first_character(module_source source, std::span<const char> data) {
    if (data.empty()) {
        return 0;
    }
    switch (source) {
        case module_source::ucs2be:
            return data.size() >= UNIT_BYTES ? UNIT_BYTES : 0;
        case module_source::utf16le:
        case module_source::utf16be:
            return first_utf16_character(source, data);
        case module_source::utf8:
            return first_utf8_sequence(data);
        case module_source::big5plus:
            return first_big5p_character(data);
    }
    return 0;
}

bool ends_at_the_next_byte(module_source source, std::span<const char> character) {
    if (character.empty()) {
        return false;
    }
    switch (source) {
        case module_source::utf8:
            return utf8_sequence_bytes(byte_at(character, 0)) > character.size();
        case module_source::big5plus:
            return character.size() == 1 && is_big5p_lead_byte(byte_at(character, 0));
        case module_source::utf16le:
        case module_source::utf16be:
            return character.size() == UNIT_BYTES &&
                   is_high_surrogate(unit_at(source, character, 0));
        case module_source::ucs2be:
            break;
    }
    return false;
}

size_t whole_characters(module_source source, std::span<const char> data) {
    switch (source) {
        case module_source::ucs2be:
            return whole_ucs2_units(data);
        case module_source::utf16le:
        case module_source::utf16be:
            return whole_utf16_units(source, data);
        case module_source::utf8:
            return whole_utf8_sequences(data);
        case module_source::big5plus:
            return whole_big5p_codes(data);
    }
    return data.size();
}

}  // namespace big5pconv
