// The run of UTF-16 units that the fast loops of UTF-16LE%BIG5+ and
// UTF-16BE%BIG5+ convert without the per-character step: units the step
// would read, map to one BIG5+ code and write with no error, converted
// straight from the code index.
//
// The reader has no private data and its byte order is the module's, so a
// unit is such a character exactly when the index holds bytes for it and,
// with restoration on, it is no escape start: the index holds none for NUL,
// the surrogates (lone or paired: a pair's character is beyond the BMP,
// which BIG5+ lacks), U+FEFF, U+FFFE and U+FFFF (checked where the index is
// built). It stops before the first other unit, and before a unit the input
// or the room may not hold, so that the step takes it through the table's
// slots; it writes only a character's own bytes. Eight ASCII units at a
// time are copied with one vector test where the processor has SSE2.
#ifndef MODULES_UTF16_BIG5P_RUN_H
#define MODULES_UTF16_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

#include "encodings/BIG5+.h"
#include "encodings/UTF-16.h"
#include "encodings/unicode_scalar.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_unit_bytes.h"
#include "modules/run_primitives/scalar.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace utf16_big5p {

template <bool LittleEndian>
[[gnu::always_inline]] inline uint32_t load_unit(const unsigned char *in) {
    uint16_t unit;
    memcpy(&unit, in, sizeof(unit));
    if constexpr (LittleEndian != (std::endian::native == std::endian::little)) {
        unit = __builtin_bswap16(unit);
    }
    return unit;
}

#if defined(__SSE2__)
constexpr size_t GROUP_UNITS = 8;

// An escape start as a 16-bit lane to compare with; none as NUL, which is
// never copied anyway.
inline __m128i start_lane(uint32_t inc) {
    return _mm_set1_epi16(static_cast<short>(inc <= UINT16_MAX ? inc : 0));
}

// Whether the eight units at `in` are all ASCII other than NUL (and, with
// `restoring`, other than escape starts); if so, their bytes at `out`.
template <bool LittleEndian, bool restoring>
[[gnu::always_inline]] inline bool copy_eight_ascii(const unsigned char *in, unsigned char *out,
                                                    const generic_engine::escape_starts &starts) {
    __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    if constexpr (!LittleEndian) {
        units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i stops = _mm_or_si128(
        _mm_cmpeq_epi16(units, zero),
        _mm_xor_si128(
            _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero),
            _mm_set1_epi16(-1)));
    if constexpr (restoring) {
        stops =
            _mm_or_si128(stops, _mm_or_si128(_mm_cmpeq_epi16(units, start_lane(starts.illegal)),
                                             _mm_cmpeq_epi16(units, start_lane(starts.non_id))));
    }
    if (_mm_movemask_epi8(stops) != 0) {
        return false;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, zero));
    return true;
}
#endif

template <bool LittleEndian>
struct run {
    // Alternates the ASCII at the input, eight units at a time where it can,
    // and the units that follow it that have a two-byte code: each kind in a
    // loop of its own, so that a branch mispredicts only where the text
    // changes from one kind to the other.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call & /*c*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        const auto holds = [&](size_t units, size_t out_bytes) {
            return static_cast<size_t>(in_end - in) >= units * UTF16_UNIT_BYTES &&
                   static_cast<size_t>(out_end - out) >= out_bytes;
        };
        for (;;) {
            const unsigned char *const stretch_start = in;
#if defined(__SSE2__)
            while (holds(GROUP_UNITS, GROUP_UNITS) &&
                   copy_eight_ascii<LittleEndian, restoring>(in, out, starts)) {
                in += GROUP_UNITS * UTF16_UNIT_BYTES;
                out += GROUP_UNITS;
            }
#endif
            while (holds(1, BIG5P_ASCII_BYTES)) {
                const uint32_t unit = load_unit<LittleEndian>(in);
                if (unit - 1 >= UTF8_ASCII_END - 1 || (restoring && starts.may_start(unit))) {
                    break;
                }
                *out++ = static_cast<unsigned char>(unit);
                in += UTF16_UNIT_BYTES;
            }
            while (holds(1, BIG5P_CODE_BYTES)) {
                const uint32_t unit = load_unit<LittleEndian>(in);
                const uint32_t stored = unicode_big5p_unit_bytes.bytes[unit];
                // Below 0x100 is ASCII, for the loop above; 0 no code.
                if (stored <= UINT8_MAX || (restoring && starts.may_start(unit))) {
                    break;
                }
                run_primitives::store_two(out, stored);
                in += UTF16_UNIT_BYTES;
                out += BIG5P_CODE_BYTES;
            }
            if (in == stretch_start) {
                break;
            }
        }
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace utf16_big5p

#endif  // MODULES_UTF16_BIG5P_RUN_H
