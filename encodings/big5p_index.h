// An index over the keys of unicode_big5p_tab, built from the table by the
// compiler: for each block of 64 code points, a bitmap of its keys and the
// table index of its first key. A key's entry is that index plus the keys
// before it in the block: one probe where a binary search takes up to 15.
#ifndef ENCODINGS_BIG5P_INDEX_H
#define ENCODINGS_BIG5P_INDEX_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <bit>

#include "encodings/big5p_tab.h"

constexpr uint32_t BIG5P_INDEXED_CODE_POINTS = 0x10000;  // every key is in the BMP
constexpr uint32_t BIG5P_KEY_BLOCK_SIZE = 64;
constexpr size_t BIG5P_KEY_BLOCKS = BIG5P_INDEXED_CODE_POINTS / BIG5P_KEY_BLOCK_SIZE;

struct big5p_key_index {
    std::array<uint64_t, BIG5P_KEY_BLOCKS> keys;         // bit i of block b: b * 64 + i is a key
    std::array<uint16_t, BIG5P_KEY_BLOCKS> first_entry;  // of the block's first key
    bool covers_table;  // the keys ascend strictly, all below U+10000
};

constexpr uint64_t big5p_key_bit(uint32_t code_point) {
    return uint64_t{1} << (code_point % BIG5P_KEY_BLOCK_SIZE);
}

constexpr bool keys_ascend_in_bmp(const big5p_map_entry (&tab)[UNICODE_BIG5P_TAB_LEN]) {
    for (size_t i = 0; i < UNICODE_BIG5P_TAB_LEN; ++i) {
        if (tab[i].key >= BIG5P_INDEXED_CODE_POINTS || (i > 0 && tab[i].key <= tab[i - 1].key)) {
            return false;
        }
    }
    return true;
}

constexpr big5p_key_index make_big5p_key_index(
    const big5p_map_entry (&tab)[UNICODE_BIG5P_TAB_LEN]) {
    big5p_key_index index{};
    index.covers_table = keys_ascend_in_bmp(tab);
    if (!index.covers_table) {
        return index;
    }
    for (const big5p_map_entry &entry : tab) {
        index.keys[entry.key / BIG5P_KEY_BLOCK_SIZE] |= big5p_key_bit(entry.key);
    }
    size_t entries = 0;
    for (size_t block = 0; block < BIG5P_KEY_BLOCKS; ++block) {
        index.first_entry[block] = static_cast<uint16_t>(entries);
        entries += static_cast<size_t>(std::popcount(index.keys[block]));
    }
    return index;
}

static_assert(UNICODE_BIG5P_TAB_LEN <= UINT16_MAX, "entry indexes fit first_entry");

// Defined beside the table.
extern const big5p_key_index unicode_big5p_key_index;

#endif  // ENCODINGS_BIG5P_INDEX_H
