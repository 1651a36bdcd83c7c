// The runs' primitives in plain C++, for every processor: loads of units as
// a little-endian machine holds them, the stores of a character's bytes as
// the runs' indexes hold them, and the escape test of a single unit. The
// vector forms are sse2.h and ssse3.h; a run takes each primitive from the
// widest header its processor has, and these where it has none.
#ifndef MODULES_RUN_PRIMITIVES_SCALAR_H
#define MODULES_RUN_PRIMITIVES_SCALAR_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

#include "encodings/BIG5+.h"
#include "generic_iconv/engine_call.h"

namespace run_primitives {

// A 16-, 32- or 64-bit word with its bytes in the other order.
template <class Word>
[[gnu::always_inline]] inline Word byte_swapped(Word word) {
    static_assert(sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8);
    if constexpr (sizeof(Word) == 2) {
        return __builtin_bswap16(word);
    } else if constexpr (sizeof(Word) == 4) {
        return __builtin_bswap32(word);
    } else {
        return __builtin_bswap64(word);
    }
}

// The bytes at `in` as a little-endian load holds them, the first byte
// lowest, whatever the machine's order.
template <class Word>
[[gnu::always_inline]] inline Word load_little_endian(const unsigned char *in) {
    Word word;
    memcpy(&word, in, sizeof(word));
    if constexpr (std::endian::native == std::endian::big) {
        word = byte_swapped(word);
    }
    return word;
}

// `value` at `out` as a little-endian store lays it out, the lowest byte
// first: the runs' indexes hold a character's bytes so.
template <class Word>
[[gnu::always_inline]] inline void store_little_endian(unsigned char *out, Word value) {
    if constexpr (std::endian::native == std::endian::big) {
        value = byte_swapped(value);
    }
    memcpy(out, &value, sizeof(value));
}

// The two low bytes of a stored value: both bytes of a code, or an ASCII
// byte and the byte after it, which the next character's first byte
// overwrites.
[[gnu::always_inline]] inline void store_two(unsigned char *out, uint32_t stored) {
    auto value = static_cast<uint16_t>(stored);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap16(value);
    }
    memcpy(out, &value, sizeof(value));
}

// A BIG5+ character as the indexes of the runs writing BIG5+ hold it
// (modules/big5p_unit_bytes.h): an ASCII byte below 0x100, a code's lead
// byte low and trail byte high.
namespace big5p_stored {

// Whether the bytes are an ASCII byte: a code's trail byte puts it at
// 0x4000 or more.
[[gnu::always_inline]] inline bool is_ascii(uint32_t stored) {
    return stored <= UINT8_MAX;
}

// 0 for ASCII, 1 for a code: the bytes past one, as arithmetic, since a
// branch here would mispredict at every change between ASCII and
// ideographs.
[[gnu::always_inline]] inline size_t second_byte_count(uint32_t stored) {
    constexpr uint32_t CARRY_FROM_TRAIL_BYTE = 0xFF00;
    return (stored + CARRY_FROM_TRAIL_BYTE) >> 16;
}

// 1 for ASCII, 2 for a code.
[[gnu::always_inline]] inline size_t byte_count(uint32_t stored) {
    return BIG5P_ASCII_BYTES + second_byte_count(stored);
}

// The last character before a stop or the end of a block: its bytes alone.
[[gnu::always_inline]] inline void store_exact(unsigned char *out, uint32_t stored) {
    if (is_ascii(stored)) {
        out[0] = static_cast<unsigned char>(stored);
    } else {
        store_two(out, stored);
    }
}

// Its bytes alone, one at a time, with no store past them; the output past
// the character.
[[gnu::always_inline]] inline unsigned char *store_bytewise(unsigned char *out, uint32_t stored) {
    out[0] = static_cast<unsigned char>(stored);
    if (is_ascii(stored)) {
        return out + BIG5P_ASCII_BYTES;
    }
    out[1] = static_cast<unsigned char>(stored >> 8);
    return out + BIG5P_CODE_BYTES;
}

}  // namespace big5p_stored

// The ASCII prefix copy where no vector copies it: the bytes `copied(i)`
// gives for i = 0, 1, ... up to the first 0 or `count`, at `out`; their
// count.
template <size_t count, class Copied>
[[gnu::always_inline]] inline size_t copy_ascii_prefix(unsigned char *out, Copied copied) {
    size_t n = 0;
    for (; n < count; ++n) {
        const uint32_t byte = copied(n);
        if (byte == 0) {
            break;
        }
        out[n] = static_cast<unsigned char>(byte);
    }
    return n;
}

// The top bits of the eight bytes at `in`, bit i for byte i.
[[gnu::always_inline]] inline uint32_t top_bits_of_eight(const unsigned char *in) {
    const uint64_t bytes = load_little_endian<uint64_t>(in);
    // Each top bit multiplied into its place in the top byte.
    return static_cast<uint32_t>(((bytes & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// Whether a unit stops a run with restoration on: an escape may start at it.
template <bool restoring>
[[gnu::always_inline]] inline bool is_escape_start(uint32_t unit,
                                                   const generic_engine::escape_starts &starts) {
    if constexpr (restoring) {
        return starts.may_start(unit);
    }
    return false;
}

}  // namespace run_primitives

#endif  // MODULES_RUN_PRIMITIVES_SCALAR_H
