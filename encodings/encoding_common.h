// Shared by the engine and every encoding, over the engine's ground floor
// (generic_iconv/icv_types.h, the record and the method table): the inc
// built from bytes, the replacement constants and the making of a table.
#ifndef ENCODINGS_ENCODING_COMMON_H
#define ENCODINGS_ENCODING_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/icv_types.h"

// What the reading and writing structs of an encoding leave out: the
// optional slots, null. A struct derives from its side's defaults and names
// the slots it has (make_desc below).
struct side_defaults {
    static constexpr decltype(encoding_desc::init_udata) init_udata = nullptr;
    static constexpr decltype(encoding_desc::save_udata) save_udata = nullptr;
    static constexpr decltype(encoding_desc::restore_udata) restore_udata = nullptr;
};

struct reading_defaults : side_defaults {
    static constexpr decltype(encoding_desc::read_wchar) read_wchar = nullptr;
};

struct writing_defaults : side_defaults {
    static constexpr decltype(encoding_desc::output_wchar) output_wchar = nullptr;
    static constexpr decltype(encoding_desc::output_reset) output_reset = nullptr;
};

// The reading side of a table that only writes.
struct no_reading : reading_defaults {
    static constexpr decltype(encoding_desc::read_char) read_char = nullptr;
    static constexpr decltype(encoding_desc::inc_to_ucs4) inc_to_ucs4 = nullptr;
};

// The writing side of a table that only reads.
struct no_writing : writing_defaults {
    static constexpr decltype(encoding_desc::ucs4_to_inc) ucs4_to_inc = nullptr;
    static constexpr decltype(encoding_desc::output_char) output_char = nullptr;
};

// The inc of a character's bytes.
inline uint32_t mb_to_inc(const unsigned char *mb, size_t len) {
    ICV_ASSERT(len <= 4);
    uint32_t inc = 0;
    for (size_t i = 0; i < len; ++i) {
        inc = (inc << 8) + mb[i];
    }
    return inc;
}

namespace {

// Each unit that includes this header gets its own read-only copy.
constexpr uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                              // "?"
constexpr uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};   // "NI--"
constexpr uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};  // "IL--"

constexpr size_t HEX_PREFIX_CHARS = 4;

// Digit value of "0"-"9", "A"-"F" and "a"-"f"; -1 for every other code.
inline int32_t ascii_hex_to_int(uint32_t code) {
    if (code >= '0' && code <= '9') {
        return static_cast<int32_t>(code - '0');
    }
    if (code >= 'A' && code <= 'F') {
        return static_cast<int32_t>(code - 'A' + 10);
    }
    if (code >= 'a' && code <= 'f') {
        return static_cast<int32_t>(code - 'a' + 10);
    }
    return -1;
}

// An encoding's table made from the structs its fast loops are compiled for
// (generic_iconv/fast_loop.h), so that the slots a table holds and the
// functions a loop calls by name cannot differ. The private data serves both
// sides: a table's init_udata, save_udata and restore_udata are those of the
// side that names them, and two sides that name them name the same.
template <class Reading, class Writing>
constexpr encoding_desc make_desc() {
    static_assert(Reading::init_udata == nullptr || Writing::init_udata == nullptr ||
                      Reading::init_udata == Writing::init_udata,
                  "the sides of a table keep the same private data");
    constexpr auto either = [](auto reading_slot, auto writing_slot) {
        return reading_slot != nullptr ? reading_slot : writing_slot;
    };
    return encoding_desc{
        .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,
        .non_id_chars_len = sizeof(GENERIC_UCS4_NON_ID_CHARS),
        .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        .non_id_prefix_len = sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
        .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        .illegal_prefix_len = sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
        .hex_digit_value = ascii_hex_to_int,
        .init_udata = either(Reading::init_udata, Writing::init_udata),
        .save_udata = either(Reading::save_udata, Writing::save_udata),
        .restore_udata = either(Reading::restore_udata, Writing::restore_udata),
        .read_char = Reading::read_char,
        .read_wchar = Reading::read_wchar,
        .output_char = Writing::output_char,
        .output_wchar = Writing::output_wchar,
        .output_reset = Writing::output_reset,
        .inc_to_ucs4 = Reading::inc_to_ucs4,
        .ucs4_to_inc = Writing::ucs4_to_inc,
    };
}

}  // namespace

#endif  // ENCODINGS_ENCODING_COMMON_H
