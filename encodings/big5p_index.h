// An index over unicode_big5p_tab, built from the table by the compiler: the
// BIG5+ code of every BMP code point, 0 where the table has no entry. One
// two-byte load where a binary search reads up to 15 eight-byte entries; the
// ideographs, most of the table, lie 32 to a cache line. The runs of the
// modules writing BIG5+ have indexes of their own (modules/big5p_unit_bytes.h).
#ifndef ENCODINGS_BIG5P_INDEX_H
#define ENCODINGS_BIG5P_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "encodings/big5p_tab.h"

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

// Defined beside the table.
extern const big5p_key_index unicode_big5p_key_index;

#endif  // ENCODINGS_BIG5P_INDEX_H
