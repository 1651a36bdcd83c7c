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
// so that nothing is written past the output it returns. After a
// non-identical character that the fast loop finished, it takes the units
// that follow one at a time (big5p_target::after_non_identical).
#ifndef MODULES_UCS4_BIG5P_RUN_H
#define MODULES_UCS4_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-4.h"
#include "encodings/unicode_scalar.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_target_run.h"
#include "modules/big5p_unit_bytes.h"
#include "modules/run_primitives/scalar.h"

namespace ucs4_big5p {

// UCS-4 units in the host's byte order (big5p_target_run.h).
struct units {
    static constexpr size_t BYTES = UCS4_UNIT_BYTES;

    [[gnu::always_inline]] static uint32_t value(const unsigned char *in) {
        uint32_t value;
        memcpy(&value, in, sizeof(value));
        return value;
    }

    template <bool restoring>
    [[gnu::always_inline]] static uint32_t stored(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
        const uint32_t unit = value(in);
        if (unit >= BIG5P_INDEXED_CODE_POINTS) [[unlikely]] {
            return 0;
        }
        if (run_primitives::is_escape_start<restoring>(unit, starts)) [[unlikely]] {
            return 0;
        }
        return unicode_big5p_unit_bytes.bytes[unit];
    }

    // A scalar value other than NUL and the byte-order mark.
    [[gnu::always_inline]] static bool is_read_as_character(uint32_t unit) {
        return unit != 0 && unit != UNICODE_BYTE_ORDER_MARK && is_scalar_value(unit);
    }

    // The reader keeps no private data: its order is the host's.
    static bool reads_as_run_does(const generic_iconv_state * /*st*/) { return true; }
};

struct run : big5p_target::after_non_identical<units> {
    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call & /*c*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        if (at.in_left < units::BYTES || at.out_left < BIG5P_CODE_BYTES ||
            units::stored<restoring>(at.in, starts) == 0) {
            return;
        }
        convert_blocks<restoring>(starts, at);
    }

    // Out of line, so that the loop has the registers to itself.
    template <bool restoring>
    [[gnu::noinline]] static void convert_blocks(const generic_engine::escape_starts &starts,
                                                 generic_engine::cursor &at) {
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        for (;;) {
            const size_t block = big5p_target::block_units<units>(in, in_end, out, out_end);
            if (block == 0) {
                break;
            }
            const unsigned char *const block_end = in + block * units::BYTES;
            const uint32_t pending = units::stored<restoring>(in, starts);
            if (pending == 0 || !big5p_target::convert_to_block_end<units, restoring>(
                                    starts, block_end, pending, in, out)) {
                break;
            }
        }
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace ucs4_big5p

#endif  // MODULES_UCS4_BIG5P_RUN_H
