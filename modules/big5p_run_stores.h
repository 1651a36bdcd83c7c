// How the runs of the modules writing BIG5+ store a character's bytes as
// unicode_big5p_unit_bytes holds them: one two-byte store and an advance of
// one or two bytes, with no branch on the count.
#ifndef MODULES_BIG5P_RUN_STORES_H
#define MODULES_BIG5P_RUN_STORES_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

#include "encodings/BIG5+.h"

namespace big5p_run {

// 1 for ASCII (below 0x100), 2 for a code (its trail byte from 0x40 up puts
// it at 0x4000 or more), as arithmetic: a branch here would mispredict at
// every change between ASCII and ideographs.
[[gnu::always_inline]] inline size_t byte_count(uint32_t stored) {
    constexpr uint32_t CARRY_FROM_TRAIL_BYTE = 0xFF00;
    return BIG5P_ASCII_BYTES + ((stored + CARRY_FROM_TRAIL_BYTE) >> 16);
}

// Both bytes of a code, or an ASCII byte and the byte after it: the next
// character's first byte overwrites that one.
[[gnu::always_inline]] inline void store_two(unsigned char *out, uint32_t stored) {
    auto value = static_cast<uint16_t>(stored);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap16(value);
    }
    memcpy(out, &value, sizeof(value));
}

// The last character before a stop or the end of a group: its bytes alone.
[[gnu::always_inline]] inline void store_exact(unsigned char *out, uint32_t stored) {
    if (stored > UINT8_MAX) {
        store_two(out, stored);
    } else {
        out[0] = static_cast<unsigned char>(stored);
    }
}

}  // namespace big5p_run

#endif  // MODULES_BIG5P_RUN_STORES_H
