// The run of UCS-2BE units that the fast loop of UCS-2BE%BIG5+ converts
// without the per-character step: units the step would read, map to one BIG5+
// code and write with no error, converted straight from the code index.
//
// After a written character the step's record holds no error and the
// reader's byte order is set, so a unit is such a character exactly when it
// is not NUL, not an escape start (restoration on), and either ASCII or
// indexed: the index holds no code for the units the reader rejects or
// reads as no character (surrogates, U+FEFF, U+FFFE, U+FFFF; checked where
// the index is built). The run reads each unit's bytes from the index's
// stored-bytes form (unicode_big5p_unit_bytes). The run stops before the first other unit, and
// before a unit the room may not fit, so that the step takes it through the
// table's slots: it stops where the step would stop, and writes nothing
// past the output it returns.
#ifndef MODULES_UCS2BE_BIG5P_RUN_H
#define MODULES_UCS2BE_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "encodings/BIG5+.h"
#include "encodings/big5p_index.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_run_stores.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ucs2be_big5p {

constexpr size_t UNIT_BYTES = 2;

// Whether the reader reads the units big-endian: the only order the run
// knows. UCS-2BE always does once its order is set.
inline bool reads_big_endian(const generic_iconv_state *st) {
    const auto *u = static_cast<const unicode_udata *>(st->from_enc_udata);
    return u != nullptr && udata_field(u, UDATA_ENDIAN_SET_SHIFT) != 0 &&
           udata_field(u, UDATA_LITTLE_ENDIAN_SHIFT) == 0;
}

#if defined(__SSE2__)
constexpr size_t VECTOR_UNITS = 16;

// An escape start as a loaded 16-bit lane of its big-endian unit, for ASCII
// starts; any other start (or none) as the lane of NUL, which is never
// copied anyway.
inline __m128i start_lane(uint32_t inc) {
    const int lane = inc < MSB ? static_cast<int>(inc << 8) : 0;
    return _mm_set1_epi16(static_cast<short>(lane));
}

// Copies the 16 units at `in` as 16 bytes when every one is ASCII other
// than NUL and, with `restoring`, no escape start; otherwise writes nothing.
template <bool restoring>
[[gnu::always_inline]] inline bool copy_ascii_block(const unsigned char *in, unsigned char *out,
                                                    const generic_engine::escape_starts &starts) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    // A big-endian ASCII unit loads as the lane 0x0100-0x7F00: its low byte
    // (the unit's high byte) and the lane's top bit are clear.
    const __m128i non_ascii_bits = _mm_set1_epi16(static_cast<short>(0x80FF));
    const __m128i zero = _mm_setzero_si128();
    const __m128i non_ascii =
        _mm_or_si128(_mm_and_si128(a, non_ascii_bits), _mm_and_si128(b, non_ascii_bits));
    __m128i stops = _mm_or_si128(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    if constexpr (restoring) {
        const __m128i illegal = start_lane(starts.illegal);
        const __m128i non_id = start_lane(starts.non_id);
        stops = _mm_or_si128(
            stops, _mm_or_si128(_mm_cmpeq_epi16(a, illegal), _mm_cmpeq_epi16(b, illegal)));
        stops = _mm_or_si128(stops,
                             _mm_or_si128(_mm_cmpeq_epi16(a, non_id), _mm_cmpeq_epi16(b, non_id)));
    }
    stops = _mm_or_si128(
        stops, _mm_xor_si128(_mm_cmpeq_epi16(non_ascii, zero), _mm_cmpeq_epi16(zero, zero)));
    if (_mm_movemask_epi8(stops) != 0) {
        return false;
    }
    const __m128i packed = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), packed);
    return true;
}
#endif

// The unit's bytes as unicode_big5p_unit_bytes holds them, or 0 for a unit
// the run does not convert.
template <bool restoring>
[[gnu::always_inline]] inline uint32_t unit_bytes(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
    const uint32_t unit = static_cast<uint32_t>(in[0]) << 8 | in[1];
    if constexpr (restoring) {
        if (starts.may_start(unit)) [[unlikely]] {
            return 0;
        }
    }
    return unicode_big5p_unit_bytes.bytes[unit];
}

using big5p_run::byte_count;
using big5p_run::store_exact;
using big5p_run::store_two;

struct run {
    // Converts the units at the input for as long as each is such a
    // character, in blocks whose every unit fits the room at two bytes a
    // unit, so that no unit needs its own bounds check. Within a block, 16
    // units at a time are first tried as one ASCII copy (SSE2); otherwise
    // they are written one by one, without a branch on their byte counts:
    // each character's two-byte store is made once the next one is known to
    // follow it, and the last one before a stop or the group's end writes
    // its own bytes only, so nothing is left written past the output.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(const generic_iconv_state *st,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        // Where the run would stop at once, as on text the target lacks
        // every other character of, it costs these few tests.
        if (at.in_left < UNIT_BYTES || at.out_left < BIG5P_CODE_BYTES ||
            unit_bytes<restoring>(at.in, starts) == 0 || !reads_big_endian(st)) {
            return;
        }
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        constexpr size_t GROUP_UNITS = 16;
        constexpr size_t GROUP_BYTES = GROUP_UNITS * UNIT_BYTES;
        for (;;) {
            const size_t units = std::min(static_cast<size_t>(in_end - in) / UNIT_BYTES,
                                          static_cast<size_t>(out_end - out) / BIG5P_CODE_BYTES);
            if (units == 0) {
                break;
            }
            const unsigned char *const block_end = in + units * UNIT_BYTES;
            while (in != block_end) {
                // A group's first unit is looked at before the vector: a run
                // that stops at once costs one lookup, and only a group that
                // starts with ASCII is tried as an ASCII copy.
                uint32_t stored = unit_bytes<restoring>(in, starts);
                if (stored == 0) [[unlikely]] {
                    goto stopped;
                }
                const bool whole_group = static_cast<size_t>(block_end - in) >= GROUP_BYTES;
#if defined(__SSE2__)
                static_assert(GROUP_UNITS == VECTOR_UNITS);
                if (whole_group && stored <= UINT8_MAX &&
                    copy_ascii_block<restoring>(in, out, starts)) {
                    in += GROUP_BYTES;
                    out += VECTOR_UNITS;
                    continue;
                }
#endif
                const unsigned char *const group_end = whole_group ? in + GROUP_BYTES : block_end;
                for (;;) {
                    in += UNIT_BYTES;
                    if (in == group_end) {
                        store_exact(out, stored);
                        out += byte_count(stored);
                        break;
                    }
                    const uint32_t next = unit_bytes<restoring>(in, starts);
                    if (next == 0) [[unlikely]] {
                        store_exact(out, stored);
                        out += byte_count(stored);
                        goto stopped;
                    }
                    store_two(out, stored);
                    out += byte_count(stored);
                    stored = next;
                }
            }
        }
    stopped:
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace ucs2be_big5p

#endif  // MODULES_UCS2BE_BIG5P_RUN_H
