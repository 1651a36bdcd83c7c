// The indexes of the runs of the modules writing BIG5+, built by the compiler
// from the entries of unicode_big5p_tab (modules/big5p_run_indexes.cpp):
// each BMP code point's BIG5+ bytes as the runs store them, so that a run
// maps a unit with one load and stores its bytes without a branch on their
// count.
#ifndef MODULES_BIG5P_UNIT_BYTES_H
#define MODULES_BIG5P_UNIT_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "encodings/big5p_index.h"
#include "encodings/big5p_tab.h"
#include "encodings/unicode_scalar.h"

// Each UCS-2 unit's BIG5+ bytes as they lie in memory, read as a
// little-endian 16-bit value: the lead byte low, the trail byte high (so
// from 0x4000 up); ASCII 0x01-0x7F as that byte alone (below 0x100); 0 for
// no code, NUL included.
struct big5p_unit_bytes {
    std::array<uint16_t, BIG5P_INDEXED_CODE_POINTS> bytes;
};

// From the table's entries, whose keys the codec's index checks (strictly
// ascending, in the BMP, above ASCII) where it is built.
constexpr big5p_unit_bytes make_big5p_unit_bytes(
    const big5p_map_entry (&tab)[UNICODE_BIG5P_TAB_LEN]) {
    big5p_unit_bytes unit_bytes{};
    constexpr uint32_t FIRST_NON_ASCII = 0x80;
    for (uint32_t unit = 1; unit < FIRST_NON_ASCII; ++unit) {
        unit_bytes.bytes[unit] = static_cast<uint16_t>(unit);
    }
    for (const big5p_map_entry &entry : tab) {
        const uint32_t code = entry.value;
        unit_bytes.bytes[entry.key] = static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8));
    }
    return unit_bytes;
}

// The same, indexed by the unit's two bytes as they lie in UCS-2BE input,
// read as a little-endian 16-bit value (its high byte low): the UCS-2BE run
// looks a unit up without swapping its bytes.
constexpr big5p_unit_bytes make_big5p_unit_bytes_by_loaded_unit(const big5p_unit_bytes &by_unit) {
    big5p_unit_bytes by_loaded{};
    for (uint32_t unit = 0; unit < BIG5P_INDEXED_CODE_POINTS; ++unit) {
        const uint32_t loaded = (unit >> 8) | ((unit & 0xFF) << 8);
        by_loaded.bytes[loaded] = by_unit.bytes[unit];
    }
    return by_loaded;
}

// Whether no bytes are stored for a unit the UCS-2 reader rejects or reads
// as no character, nor for NUL: the runs convert a unit with bytes without
// the reader, and the UTF-8, UTF-16 and UCS-4 readers reject or read as no
// character the same values.
constexpr bool stores_no_bytes_for_non_characters(const big5p_unit_bytes &unit_bytes) {
    for (uint32_t unit = UNICODE_FIRST_SURROGATE; unit <= UNICODE_LAST_SURROGATE; ++unit) {
        if (unit_bytes.bytes[unit] != 0) {
            return false;
        }
    }
    return unit_bytes.bytes[0] == 0 && unit_bytes.bytes[UNICODE_BYTE_ORDER_MARK] == 0 &&
           unit_bytes.bytes[UNICODE_FIRST_BMP_NONCHARACTER] == 0 &&
           unit_bytes.bytes[UNICODE_FIRST_BMP_NONCHARACTER + 1] == 0;
}

// Defined in modules/big5p_run_indexes.cpp.
extern const big5p_unit_bytes unicode_big5p_unit_bytes;
extern const big5p_unit_bytes unicode_big5p_unit_bytes_by_loaded_unit;

#endif  // MODULES_BIG5P_UNIT_BYTES_H
