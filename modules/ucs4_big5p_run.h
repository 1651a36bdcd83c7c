// The run of UCS-4 units (in the host's byte order) that the fast loop of
// INTERNAL%BIG5+ converts without the per-character step: units the step
// would read, map to one BIG5+ code and write with no error, converted
// straight from the code index.
//
// The reader keeps no private data, so after a written character a unit is
// such a character exactly when it is in the BMP, not an escape start
// (restoration on), and has bytes in unicode_big5p_unit_bytes: the index
// holds none for NUL, the surrogates, U+FEFF, U+FFFE and U+FFFF. The run
// stops before the first other unit, so that the step takes it through the
// table's slots, and goes in blocks whose every unit fits the room at two
// bytes a unit; each unit is written once the next is known to follow it,
// so that nothing is written past the output it returns. After a character
// BIG5+ lacks that the fast loop finished, it takes the units that follow
// one at a time (convert_lacking).
#ifndef MODULES_UCS4_BIG5P_RUN_H
#define MODULES_UCS4_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "encodings/BIG5+.h"
#include "encodings/UCS-4.h"
#include "modules/big5p_unit_bytes.h"
#include "encodings/unicode_scalar.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_run_stores.h"

namespace ucs4_big5p {

// The unit's stored bytes (unicode_big5p_unit_bytes), or 0 for a unit the
// run does not convert.
template <bool restoring>
[[gnu::always_inline]] inline uint32_t unit_bytes(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
    uint32_t value;
    memcpy(&value, in, sizeof(value));
    if (value >= BIG5P_INDEXED_CODE_POINTS) [[unlikely]] {
        return 0;
    }
    if constexpr (restoring) {
        if (starts.may_start(value)) [[unlikely]] {
            return 0;
        }
    }
    return unicode_big5p_unit_bytes.bytes[value];
}

// A unit the reader reads as a character: a scalar value other than NUL and
// the byte-order mark. Without stored bytes, one BIG5+ lacks.
[[gnu::always_inline]] inline bool is_read_as_character(uint32_t value) {
    return value != 0 && value != UNICODE_BYTE_ORDER_MARK && is_scalar_value(value);
}

// Units BIG5+ has in a row after which the blocks take over.
constexpr size_t HELD_UNITS_BEFORE_BLOCKS = 16;

// The units at the input one at a time, those BIG5+ lacks written as
// `replacement` (or dropped) and counted; returns the count.
template <bool restoring>
[[gnu::noinline]] size_t convert_lacking_units(const generic_engine::escape_starts &starts,
                                               bool writes, unsigned char replacement,
                                               generic_engine::cursor &at) {
    const unsigned char *in = at.in;
    unsigned char *out = at.out;
    const unsigned char *const in_end = at.in + (at.in_left & ~(UCS4_UNIT_BYTES - 1));
    unsigned char *const out_end = at.out + at.out_left;
    size_t lacking = 0;
    size_t held_in_a_row = 0;
    while (in < in_end && out_end - out >= static_cast<ptrdiff_t>(BIG5P_CODE_BYTES)) {
        uint32_t value;
        memcpy(&value, in, sizeof(value));
        if constexpr (restoring) {
            if (starts.may_start(value)) {
                break;
            }
        }
        const uint32_t stored = unit_bytes<false>(in, starts);
        if (stored != 0) {
            // Only the bytes written change: the output past them is the caller's.
            out[0] = static_cast<unsigned char>(stored);
            if (stored <= UINT8_MAX) {
                ++out;
            } else {
                out[1] = static_cast<unsigned char>(stored >> 8);
                out += BIG5P_CODE_BYTES;
            }
            in += UCS4_UNIT_BYTES;
            if (++held_in_a_row == HELD_UNITS_BEFORE_BLOCKS) {
                break;
            }
            continue;
        }
        if (!is_read_as_character(value)) {
            break;
        }
        held_in_a_row = 0;
        ++lacking;
        if (writes) {
            *out++ = replacement;
        }
        in += UCS4_UNIT_BYTES;
    }
    at.consume(static_cast<size_t>(in - at.in));
    at.produced(static_cast<size_t>(out - at.out));
    return lacking;
}

struct run {
    // After a character BIG5+ lacks that the fast loop finished itself (its
    // group nothing or one ASCII inc), the units that follow one at a time,
    // as UCS-2BE%BIG5+'s run does: on text lacking every other character the
    // blocks would stop at once.
    static constexpr bool converts_lacking = true;

    template <bool restoring>
    [[gnu::always_inline]] static void convert_lacking(
        generic_iconv_state *st, const generic_engine::escape_starts &starts,
        const generic_engine::non_identical_in_loop &handling, generic_engine::cursor &at) {
        using kind = generic_engine::non_identical_in_loop::kind;
        constexpr uint32_t ASCII_END = 0x80;
        if (handling.how == kind::one_inc && handling.inc >= ASCII_END) {
            return;
        }
        if (at.in_left < UCS4_UNIT_BYTES || at.out_left < BIG5P_CODE_BYTES) {
            return;
        }
        st->non_id_count += convert_lacking_units<restoring>(
            starts, handling.how == kind::one_inc, static_cast<unsigned char>(handling.inc), at);
    }

    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call & /*c*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        if (at.in_left < UCS4_UNIT_BYTES || at.out_left < BIG5P_CODE_BYTES ||
            unit_bytes<restoring>(at.in, starts) == 0) {
            return;
        }
        convert_blocks<restoring>(starts, at);
    }

    // Out of line, so that the loop has the registers to itself.
    template <bool restoring>
    [[gnu::noinline]] static void convert_blocks(const generic_engine::escape_starts &starts,
                                                 generic_engine::cursor &at) {
        using big5p_run::byte_count;
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        for (;;) {
            const size_t units = std::min(static_cast<size_t>(in_end - in) / UCS4_UNIT_BYTES,
                                          static_cast<size_t>(out_end - out) / BIG5P_CODE_BYTES);
            if (units == 0) {
                break;
            }
            const unsigned char *const block_end = in + units * UCS4_UNIT_BYTES;
            uint32_t pending = unit_bytes<restoring>(in, starts);
            if (pending == 0) {
                break;
            }
            for (;;) {
                in += UCS4_UNIT_BYTES;
                const uint32_t next = in == block_end ? 0 : unit_bytes<restoring>(in, starts);
                if (next == 0) {
                    big5p_run::store_exact(out, pending);
                    out += byte_count(pending);
                    break;
                }
                big5p_run::store_two(out, pending);
                out += byte_count(pending);
                pending = next;
            }
            if (in != block_end) {
                break;
            }
        }
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace ucs4_big5p

#endif  // MODULES_UCS4_BIG5P_RUN_H
