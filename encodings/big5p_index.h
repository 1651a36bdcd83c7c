// An index over unicode_big5p_tab, built from the table by the compiler: the
// BIG5+ code of every BMP code point, 0 where the table has no entry. One
// two-byte load where a binary search reads up to 15 eight-byte entries; the
// ideographs, most of the table, lie 32 to a cache line.
#ifndef ENCODINGS_BIG5P_INDEX_H
#define ENCODINGS_BIG5P_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "encodings/big5p_tab.h"
#include "encodings/unicode_scalar.h"

constexpr uint32_t BIG5P_INDEXED_CODE_POINTS = 0x10000;  // every key is in the BMP
constexpr uint32_t BIG5P_NO_CODE = 0;                    // no BIG5+ code is below 0x8140

struct big5p_key_index {
    std::array<uint16_t, BIG5P_INDEXED_CODE_POINTS> codes;
    bool covers_table;  // keys ascend strictly, all below U+10000; codes are two bytes
};

constexpr bool is_indexable_entry(const big5p_map_entry &entry) {
    return entry.key < BIG5P_INDEXED_CODE_POINTS && entry.value > UINT8_MAX &&
           entry.value <= UINT16_MAX;
}

constexpr bool is_indexable_table(const big5p_map_entry (&tab)[UNICODE_BIG5P_TAB_LEN]) {
    for (size_t i = 0; i < UNICODE_BIG5P_TAB_LEN; ++i) {
        if (!is_indexable_entry(tab[i]) || (i > 0 && tab[i].key <= tab[i - 1].key)) {
            return false;
        }
    }
    return true;
}

constexpr big5p_key_index make_big5p_key_index(
    const big5p_map_entry (&tab)[UNICODE_BIG5P_TAB_LEN]) {
    big5p_key_index index{};
    index.covers_table = is_indexable_table(tab);
    if (!index.covers_table) {
        return index;
    }
    for (const big5p_map_entry &entry : tab) {
        index.codes[entry.key] = static_cast<uint16_t>(entry.value);
    }
    return index;
}

// Whether the index holds no code for a unit the UCS-2 reader rejects or
// reads as no character, nor for NUL: the fast loops of UCS-2BE%BIG5+ and
// UTF-8%BIG5+ convert an indexed unit or three-byte value without the reader
// (modules/ucs2be_big5p_run.h, modules/utf8_big5p_run.h), and the UTF-8
// reader rejects or reads as no character the same values.
constexpr bool indexes_no_ucs2_non_character(const big5p_key_index &index) {
    for (uint32_t unit = UNICODE_FIRST_SURROGATE; unit <= UNICODE_LAST_SURROGATE; ++unit) {
        if (index.codes[unit] != BIG5P_NO_CODE) {
            return false;
        }
    }
    return index.codes[0] == BIG5P_NO_CODE &&
           index.codes[UNICODE_BYTE_ORDER_MARK] == BIG5P_NO_CODE &&
           index.codes[UNICODE_FIRST_BMP_NONCHARACTER] == BIG5P_NO_CODE &&
           index.codes[UNICODE_FIRST_BMP_NONCHARACTER + 1] == BIG5P_NO_CODE;
}

// Each UCS-2 unit's BIG5+ bytes as they lie in memory, read as a
// little-endian 16-bit value: the lead byte low, the trail byte high (so
// from 0x4000 up); ASCII 0x01-0x7F as that byte alone (below 0x100); 0 for
// no code, NUL included. The fast loops of UCS-2BE%BIG5+ and UTF-8%BIG5+
// store a character's bytes from it without a branch on their count.
struct big5p_unit_bytes {
    std::array<uint16_t, BIG5P_INDEXED_CODE_POINTS> bytes;
};

constexpr big5p_unit_bytes make_big5p_unit_bytes(const big5p_key_index &index) {
    big5p_unit_bytes unit_bytes{};
    constexpr uint32_t FIRST_NON_ASCII = 0x80;
    for (uint32_t unit = 1; unit < FIRST_NON_ASCII; ++unit) {
        unit_bytes.bytes[unit] = static_cast<uint16_t>(unit);
    }
    for (uint32_t unit = FIRST_NON_ASCII; unit < BIG5P_INDEXED_CODE_POINTS; ++unit) {
        const uint32_t code = index.codes[unit];
        unit_bytes.bytes[unit] = static_cast<uint16_t>((code >> 8) | ((code & 0xFF) << 8));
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

// Defined beside the table.
extern const big5p_key_index unicode_big5p_key_index;
extern const big5p_unit_bytes unicode_big5p_unit_bytes;
extern const big5p_unit_bytes unicode_big5p_unit_bytes_by_loaded_unit;

#endif  // ENCODINGS_BIG5P_INDEX_H
