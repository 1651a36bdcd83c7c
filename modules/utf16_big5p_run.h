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
// slots; it writes only a character's own bytes.
#ifndef MODULES_UTF16_BIG5P_RUN_H
#define MODULES_UTF16_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <bit>

#include "encodings/BIG5+.h"
#include "encodings/UTF-16.h"
#include "encodings/big5p_index.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_run_stores.h"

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

template <bool LittleEndian>
struct run {
    template <bool restoring>
    [[gnu::always_inline]] static void convert(const generic_iconv_state * /*st*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        size_t in_left = at.in_left;
        size_t out_left = at.out_left;
        while (in_left >= UTF16_UNIT_BYTES && out_left >= BIG5P_CODE_BYTES) {
            const uint32_t unit = load_unit<LittleEndian>(in);
            const uint32_t stored = unicode_big5p_unit_bytes.bytes[unit];
            if (stored == 0) {
                break;
            }
            if constexpr (restoring) {
                if (starts.may_start(unit)) {
                    break;
                }
            }
            big5p_run::store_exact(out, stored);
            const size_t written = big5p_run::byte_count(stored);
            in += UTF16_UNIT_BYTES;
            in_left -= UTF16_UNIT_BYTES;
            out += written;
            out_left -= written;
        }
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace utf16_big5p

#endif  // MODULES_UTF16_BIG5P_RUN_H
