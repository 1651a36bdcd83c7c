// The indexes of the runs of the modules reading BIG5+, built by the
// compiler over the BIG5+ to Unicode index (modules/big5p_run_indexes.cpp):
// what a module reading BIG5+ writes for each character, as the bytes it
// stores. The runs of BIG5+%UTF-8, BIG5+%UCS-2BE and BIG5+%INTERNAL convert
// a character with one load from them (modules/big5p_source_run.h).
//
// A character is looked up by its slot: its first two bytes as a
// little-endian 16-bit load holds them, the first byte low, so that no byte
// is shifted or swapped. An ASCII byte has its slot with every byte after it;
// a byte from 0x80 up with the byte after it, whatever that is. Every slot of
// a lead byte with a trail byte whose code the target writes as one character
// holds its bytes; every other slot holds 0: NUL, 0x80, 0xFF, a lead byte with
// a byte that completes no character (of which the step takes the lead byte
// alone when the byte is ASCII), and code points the target does not take.
#ifndef MODULES_BIG5P_DECODED_BYTES_H
#define MODULES_BIG5P_DECODED_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#include "encodings/big5p_decode_tab.h"
#include "encodings/unicode_scalar.h"

constexpr uint32_t BIG5P_ASCII_SLOTS = BIG5P_HIGH_BYTE_FIRST;
constexpr size_t BIG5P_DECODED_SLOTS = 0x10000;
constexpr uint32_t BIG5P_BYTE_VALUES = 0x100;

// The first byte low, the second high.
constexpr uint32_t big5p_decoded_slot(uint32_t first, uint32_t second) {
    return second << 8 | first;
}

// UTF-8 bytes as they lie in memory, read as a little-endian 32-bit value,
// their count in the top byte; 0 for no character the run writes.
struct big5p_utf8_bytes {
    std::array<uint32_t, BIG5P_DECODED_SLOTS> bytes;
};

// Big-endian UCS-2 as it lies in memory, read as a little-endian 16-bit
// value; 0 for no character the run writes (no character is written 00 00
// but NUL).
struct big5p_ucs2be_bytes {
    std::array<uint16_t, BIG5P_DECODED_SLOTS> bytes;
};

constexpr unsigned UTF8_COUNT_SHIFT = 24;

// The UTF-8 writer writes every scalar value; the code points of the index
// are in the BMP and above ASCII, so two or three bytes.
constexpr uint32_t utf8_stored_bytes(uint32_t cp) {
    if (is_surrogate(cp)) {
        return 0;
    }
    unsigned char bytes[UTF8_MAX_CHAR_BYTES] = {};
    const auto count = static_cast<uint32_t>(append_utf8(cp, bytes));
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | count << UTF8_COUNT_SHIFT;
}

// The UCS-2BE writer takes no surrogate, U+FFFE or U+FFFF.
constexpr uint16_t ucs2be_stored_bytes(uint32_t cp) {
    if (is_surrogate(cp) || cp >= UNICODE_FIRST_BMP_NONCHARACTER) {
        return 0;
    }
    return static_cast<uint16_t>((cp >> 8) | (cp & 0xFF) << 8);
}

// Calls store(slot, code point) for every ASCII byte but NUL and every code
// the index has; the others keep 0.
template <class Store>
constexpr void for_each_decoded_char(const big5p_code_index &index, Store store) {
    for (uint32_t b = 1; b < BIG5P_ASCII_SLOTS; ++b) {
        for (uint32_t next = 0; next < BIG5P_BYTE_VALUES; ++next) {
            store(big5p_decoded_slot(b, next), b);
        }
    }
    for (uint32_t lead = BIG5P_INDEX_FIRST_LEAD; lead <= BIG5P_INDEX_LAST_LEAD; ++lead) {
        for (uint32_t trail = BIG5P_INDEX_FIRST_TRAIL; trail <= BIG5P_INDEX_LAST_TRAIL; ++trail) {
            const uint32_t cp = index.two_byte_codes[big5p_code_slot(lead << 8 | trail)];
            if (cp != BIG5P_NO_CODE_POINT) {
                store(big5p_decoded_slot(lead, trail), cp);
            }
        }
    }
}

constexpr big5p_utf8_bytes make_big5p_utf8_bytes(const big5p_code_index &index) {
    big5p_utf8_bytes stored{};
    for_each_decoded_char(index, [&stored](uint32_t slot, uint32_t cp) {
        stored.bytes[slot] = utf8_stored_bytes(cp);
    });
    return stored;
}

constexpr big5p_ucs2be_bytes make_big5p_ucs2be_bytes(const big5p_code_index &index) {
    big5p_ucs2be_bytes stored{};
    for_each_decoded_char(index, [&stored](uint32_t slot, uint32_t cp) {
        stored.bytes[slot] = ucs2be_stored_bytes(cp);
    });
    return stored;
}

// Defined in modules/big5p_run_indexes.cpp.
extern const big5p_utf8_bytes big5p_decoded_utf8_bytes;
extern const big5p_ucs2be_bytes big5p_decoded_ucs2be_bytes;

#endif  // MODULES_BIG5P_DECODED_BYTES_H
