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
// so that nothing is written past the output it returns.
#ifndef MODULES_UCS4_BIG5P_RUN_H
#define MODULES_UCS4_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "encodings/BIG5+.h"
#include "encodings/UCS-4.h"
#include "encodings/big5p_index.h"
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

struct run {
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
