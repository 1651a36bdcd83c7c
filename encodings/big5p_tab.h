// The BIG5+ mapping tables: Unicode to BIG5+ codes, and the reverse stub.
#ifndef ENCODINGS_BIG5P_TAB_H
#define ENCODINGS_BIG5P_TAB_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"

extern "C" {

struct big5p_map_entry {
    uint32_t key;
    uint32_t value;
};

constexpr size_t UNICODE_BIG5P_TAB_LEN = 21663;
constexpr size_t BIG5P_UNICODE_TAB_LEN = 1;

// Sorted by strictly ascending key (a code point); value is the BIG5+ code,
// lead byte * 256 + trail byte.
ICV_EXPORT extern const big5p_map_entry unicode_big5p_tab[UNICODE_BIG5P_TAB_LEN];
// The BIG5+ to Unicode direction is not carried: a single entry of zeros.
ICV_EXPORT extern const big5p_map_entry big5p_unicode_tab[BIG5P_UNICODE_TAB_LEN];

}  // extern "C"

static_assert(sizeof(big5p_map_entry) == 8, "two native 32-bit fields");

#endif  // ENCODINGS_BIG5P_TAB_H
