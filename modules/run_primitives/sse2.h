// The runs' primitives with SSE2, which every x86-64 processor has: the
// ASCII prefix copy (the lanes a run copies as they are, and one 16-byte
// store of a prefix that changes no byte past it), the escape starts as
// lanes, and the byte swap of 16-bit lanes. The plain forms are scalar.h.
#ifndef MODULES_RUN_PRIMITIVES_SSE2_H
#define MODULES_RUN_PRIMITIVES_SSE2_H

#include <stddef.h>
#include <stdint.h>

#include <bit>

#include "encodings/BIG5+.h"
#include "generic_iconv/engine_call.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace run_primitives::sse2 {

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

// The bytes of `bytes` up to the first lane not set in `copied` (a lane of
// all ones a byte copied, of zeros one not), stored as store_prefix does;
// their count.
[[gnu::always_inline]] inline size_t store_copied_prefix(unsigned char *out, __m128i bytes,
                                                         __m128i copied) {
    // The 16th bit and those above it are clear in the mask: 16 at most.
    const auto count =
        static_cast<size_t>(std::countr_zero(~static_cast<uint32_t>(_mm_movemask_epi8(copied))));
    store_prefix(out, bytes, count);
    return count;
}

// Whether every lane of `copied` is set.
[[gnu::always_inline]] inline bool all_copied(__m128i copied) {
    constexpr int ALL_LANES = 0xFFFF;
    return _mm_movemask_epi8(copied) == ALL_LANES;
}

// An escape start as the value of a lane to compare with, for ASCII starts;
// any other start (or none) as NUL, which no copy takes anyway.
[[gnu::always_inline]] inline uint32_t ascii_start(uint32_t inc) {
    return inc < MSB ? inc : 0;
}

// The escape starts as lanes to compare with.
struct escape_lanes {
    __m128i illegal;
    __m128i non_id;

    // The kinds of lane: bytes, or 16-bit units as a little-endian load
    // holds them, little-endian or big-endian (the unit's high byte low).
    enum class of { bytes, little_endian_units, big_endian_units };

    escape_lanes(__m128i illegal_lane, __m128i non_id_lane)
        : illegal(illegal_lane), non_id(non_id_lane) {}

    escape_lanes(const generic_engine::escape_starts &starts, of kind)
        : illegal(lane(starts.illegal, kind)), non_id(lane(starts.non_id, kind)) {}

    static __m128i lane(uint32_t inc, of kind) {
        switch (kind) {
            case of::bytes:
                return _mm_set1_epi8(static_cast<char>(ascii_start(inc)));
            case of::little_endian_units:
                return _mm_set1_epi16(static_cast<short>(ascii_start(inc)));
            case of::big_endian_units:
                break;
        }
        return _mm_set1_epi16(static_cast<short>(ascii_start(inc) << 8));
    }
};

// The lanes of the bytes a run copies as they are: 0x01-0x7F and, with
// `restoring`, no escape start.
template <bool restoring>
[[gnu::always_inline]] inline __m128i copied_ascii_bytes(__m128i bytes,
                                                         const escape_lanes &escapes) {
    // 0x01-0x7F are the bytes greater than 0 as signed bytes.
    __m128i copied = _mm_cmpgt_epi8(bytes, _mm_setzero_si128());
    if constexpr (restoring) {
        const __m128i at_starts = _mm_or_si128(_mm_cmpeq_epi8(bytes, escapes.illegal),
                                               _mm_cmpeq_epi8(bytes, escapes.non_id));
        copied = _mm_andnot_si128(at_starts, copied);
    }
    return copied;
}

// Whether every one of 16 bytes is one a run copies as it is, as
// copied_ascii_bytes tells, as one test; with `restoring`, the escape starts'
// lanes made where the test is made, once for many 16 bytes (the runs
// reading BIG5+ make one for each of their blocks): made for every 16 bytes,
// or once a call, the restoring loops of BIG5+%UCS-2BE and BIG5+%UTF-8 kept
// a pointer in memory (0.4 to 0.7 instructions a character more). A form of
// its own: the runs reading BIG5+ built on copied_ascii_bytes count one
// instruction fewer a block, but laid out so that BIG5+ to UTF-8 ran 20%
// slower on ASCII.
template <bool restoring>
struct whole_block_test;

template <>
struct whole_block_test<false> {
    explicit whole_block_test(const generic_engine::escape_starts & /*starts*/) {}

    // The 16 bytes at `in` as `block`, and whether it copies them.
    [[gnu::always_inline]] bool load(const unsigned char *in, __m128i &block) const {
        block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        return copies(block);
    }

    [[gnu::always_inline]] bool copies(__m128i bytes) const {
        const __m128i stops = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
        // A byte from 0x80 up has its top bit set already.
        return _mm_movemask_epi8(_mm_or_si128(stops, bytes)) == 0;
    }
};

template <>
struct whole_block_test<true> {
    escape_lanes escapes;

    explicit whole_block_test(const generic_engine::escape_starts &starts)
        : escapes(starts, escape_lanes::of::bytes) {}

    // The 16 bytes at `in` as `block`, and whether it copies them.
    [[gnu::always_inline]] bool load(const unsigned char *in, __m128i &block) const {
        block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        return copies(block);
    }

    [[gnu::always_inline]] bool copies(__m128i bytes) const {
        __m128i stops = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, escapes.illegal));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, escapes.non_id));
        return _mm_movemask_epi8(_mm_or_si128(stops, bytes)) == 0;
    }
};

// The same as copied_ascii_bytes for 16-bit units as a little-endian load
// holds them (escape_lanes::of::little_endian_units or big_endian_units):
// the units 0x0001-0x007F other than, with `restoring`, escape starts.
template <bool little_endian, bool restoring>
[[gnu::always_inline]] inline __m128i copied_ascii_units(__m128i units,
                                                         const escape_lanes &escapes) {
    // An ASCII unit's high byte and the top bit of its low byte are clear:
    // a big-endian one loads as the lane 0x0100-0x7F00, a little-endian one
    // as 0x0001-0x007F.
    constexpr auto NON_ASCII_BITS = static_cast<short>(little_endian ? 0xFF80 : 0x80FF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii =
        _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(NON_ASCII_BITS)), zero);
    __m128i stops = _mm_cmpeq_epi16(units, zero);
    if constexpr (restoring) {
        stops = _mm_or_si128(stops, _mm_or_si128(_mm_cmpeq_epi16(units, escapes.illegal),
                                                 _mm_cmpeq_epi16(units, escapes.non_id)));
    }
    return _mm_andnot_si128(stops, ascii);
}

// Each 16-bit lane's two bytes swapped.
[[gnu::always_inline]] inline __m128i swap_lane_bytes(__m128i units) {
    return _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
}

// The top bits of the eight bytes at `in`, bit i for byte i.
[[gnu::always_inline]] inline uint32_t top_bits_of_eight(const unsigned char *in) {
    return static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in))));
}

}  // namespace run_primitives::sse2

#endif  // __SSE2__

#endif  // MODULES_RUN_PRIMITIVES_SSE2_H
