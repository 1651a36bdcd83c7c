// The BIG5+ to Unicode tables, and an index over them built by the compiler:
// the code point of every code, 0 where it has none. One two-byte load where
// a binary search of the 21583 entries reads up to 15 of them.
#ifndef ENCODINGS_BIG5P_DECODE_TAB_H
#define ENCODINGS_BIG5P_DECODE_TAB_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "encodings/BIG5+.h"
#include "encodings/big5p_tab.h"

constexpr size_t BIG5P_DECODE_TAB_LEN = 21583;

// Sorted by strictly ascending key, a two-byte code (lead byte * 256 + trail
// byte); value is its code point. No byte alone from 0x80 up is a character.
extern const big5p_map_entry big5p_decode_tab[BIG5P_DECODE_TAB_LEN];

constexpr uint32_t BIG5P_INDEX_FIRST_LEAD = BIG5P_FIRST_LEAD_BYTE;
constexpr uint32_t BIG5P_INDEX_LAST_LEAD = BIG5P_LAST_LEAD_BYTE;
constexpr uint32_t BIG5P_INDEX_FIRST_TRAIL = BIG5P_FIRST_TRAIL_BYTE;
constexpr uint32_t BIG5P_INDEX_LAST_TRAIL = BIG5P_LAST_TRAIL_BYTE;
constexpr uint32_t BIG5P_HIGH_BYTE_FIRST = MSB;  // bytes from here are not ASCII
constexpr uint16_t BIG5P_NO_CODE_POINT = 0;      // every code point in the tables is above ASCII

constexpr size_t BIG5P_TRAIL_BYTES = BIG5P_INDEX_LAST_TRAIL - BIG5P_INDEX_FIRST_TRAIL + 1;
constexpr size_t BIG5P_INDEXED_CODES =
    (BIG5P_INDEX_LAST_LEAD - BIG5P_INDEX_FIRST_LEAD + 1) * BIG5P_TRAIL_BYTES;

constexpr bool is_indexed_lead_byte(uint32_t b) {
    return b >= BIG5P_INDEX_FIRST_LEAD && b <= BIG5P_INDEX_LAST_LEAD;
}

constexpr bool is_indexed_trail_byte(uint32_t b) {
    return b >= BIG5P_INDEX_FIRST_TRAIL && b <= BIG5P_INDEX_LAST_TRAIL;
}

// The slot of a code whose bytes are an indexed lead and trail byte.
constexpr size_t big5p_code_slot(uint32_t code) {
    return ((code >> 8) - BIG5P_INDEX_FIRST_LEAD) * BIG5P_TRAIL_BYTES +
           ((code & 0xFF) - BIG5P_INDEX_FIRST_TRAIL);
}

struct big5p_code_index {
    std::array<uint16_t, BIG5P_INDEXED_CODES> two_byte_codes;  // by big5p_code_slot
    bool covers_table;  // keys ascend strictly and are codes; code points in the BMP above ASCII
};

constexpr bool is_indexable_code_point(uint32_t cp) {
    return cp >= BIG5P_HIGH_BYTE_FIRST && cp <= UINT16_MAX;
}

constexpr bool is_indexable_two_byte_entry(const big5p_map_entry &entry) {
    return entry.key <= UINT16_MAX && is_indexed_lead_byte(entry.key >> 8) &&
           is_indexed_trail_byte(entry.key & 0xFF) && is_indexable_code_point(entry.value);
}

template <size_t N>
constexpr bool keys_ascend_strictly(const big5p_map_entry (&tab)[N]) {
    for (size_t i = 1; i < N; ++i) {
        if (tab[i].key <= tab[i - 1].key) {
            return false;
        }
    }
    return true;
}

constexpr bool is_indexable_table(const big5p_map_entry (&codes)[BIG5P_DECODE_TAB_LEN]) {
    for (const big5p_map_entry &entry : codes) {
        if (!is_indexable_two_byte_entry(entry)) {
            return false;
        }
    }
    return keys_ascend_strictly(codes);
}

constexpr big5p_code_index make_big5p_code_index(
    const big5p_map_entry (&codes)[BIG5P_DECODE_TAB_LEN]) {
    big5p_code_index index{};
    index.covers_table = is_indexable_table(codes);
    if (!index.covers_table) {
        return index;
    }
    for (const big5p_map_entry &entry : codes) {
        index.two_byte_codes[big5p_code_slot(entry.key)] = static_cast<uint16_t>(entry.value);
    }
    return index;
}

// Whether the index has a code point for a lead byte and an ASCII byte exactly
// where big5p_ascii_trail_completes says so, as the readers rely on.
constexpr bool ascii_trails_complete_as_declared(const big5p_code_index &index) {
    for (uint32_t lead = BIG5P_INDEX_FIRST_LEAD; lead <= BIG5P_INDEX_LAST_LEAD; ++lead) {
        for (uint32_t trail = 0; trail < BIG5P_HIGH_BYTE_FIRST; ++trail) {
            const bool has_code_point =
                is_indexed_trail_byte(trail) &&
                index.two_byte_codes[big5p_code_slot(lead << 8 | trail)] != BIG5P_NO_CODE_POINT;
            if (has_code_point != big5p_ascii_trail_completes(static_cast<unsigned char>(lead),
                                                              static_cast<unsigned char>(trail))) {
                return false;
            }
        }
    }
    return true;
}

// Defined beside the tables.
extern const big5p_code_index big5p_decode_code_index;

// The code point of an inc from 0x80 up, a lead byte and a trail byte;
// BIG5P_NO_CODE_POINT for any other.
inline uint32_t big5p_decoded_code_point(uint32_t inc) {
    if (inc > UINT16_MAX || !is_indexed_lead_byte(inc >> 8) || !is_indexed_trail_byte(inc & 0xFF)) {
        return BIG5P_NO_CODE_POINT;
    }
    return big5p_decode_code_index.two_byte_codes[big5p_code_slot(inc)];
}

#endif  // ENCODINGS_BIG5P_DECODE_TAB_H
