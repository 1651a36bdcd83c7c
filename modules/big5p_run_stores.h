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
#include "modules/big5p_unit_bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace big5p_run {

// 0 for ASCII (below 0x100), 1 for a code (its trail byte from 0x40 up puts
// it at 0x4000 or more): the bytes past one, as arithmetic, since a branch
// here would mispredict at every change between ASCII and ideographs.
[[gnu::always_inline]] inline size_t second_byte_count(uint32_t stored) {
    constexpr uint32_t CARRY_FROM_TRAIL_BYTE = 0xFF00;
    return (stored + CARRY_FROM_TRAIL_BYTE) >> 16;
}

// 1 for ASCII, 2 for a code.
[[gnu::always_inline]] inline size_t byte_count(uint32_t stored) {
    return BIG5P_ASCII_BYTES + second_byte_count(stored);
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

#if defined(__SSE2__)
constexpr size_t VECTOR_BYTES = 16;

// A mask of the first `count` bytes of 16: 16 bytes from PREFIX_MASKS + 16 -
// count.
alignas(32) inline constexpr unsigned char PREFIX_MASKS[2 * VECTOR_BYTES] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The first `count` of `bytes` at `out`, as one 16-byte store: the bytes of
// the room it covers past them are stored again as they were read, so that
// none changes.
[[gnu::always_inline]] inline void store_prefix(unsigned char *out, __m128i bytes, size_t count) {
    auto *const room = reinterpret_cast<__m128i *>(out);
    const __m128i keep =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(PREFIX_MASKS + VECTOR_BYTES - count));
    const __m128i before = _mm_loadu_si128(room);
    _mm_storeu_si128(room,
                     _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, before)));
}
#endif

}  // namespace big5p_run

#endif  // MODULES_BIG5P_RUN_STORES_H
