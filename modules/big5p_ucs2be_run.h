// The run of BIG5+ characters that the fast loop of BIG5+%UCS-2BE converts
// without the per-character step: ASCII other than NUL, and a lead byte with
// a trail byte whose code the decode index maps to a UCS-2 character, each
// written as its big-endian unit.
//
// After a written character the step's record holds no error, and neither
// side keeps private data, so such a character is one the step would read,
// map and write with no error exactly when it is also no escape start
// (restoration on). Anything else stops the run before it, for the step to
// take through the slots: NUL, 0x80 and 0xFF (which the source reader takes
// alone), a lead byte the input ends after, a bad trail byte, a code without
// a code point, a code point the UCS-2BE writer does not write, and a
// character the room does not fit. So the run stops where the step would,
// and writes nothing past the output it hands back.
#ifndef MODULES_BIG5P_UCS2BE_RUN_H
#define MODULES_BIG5P_UCS2BE_RUN_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/BIG5+.h"
#include "encodings/big5p_decode_tab.h"
#include "generic_iconv/engine_call.h"

namespace big5p_ucs2be {

constexpr size_t UNIT_BYTES = 2;
constexpr uint32_t FIRST_SURROGATE = 0xD800;
constexpr uint32_t SURROGATE_COUNT = 0x800;
constexpr uint32_t FIRST_NONCHARACTER = 0xFFFE;

// What ucs4_run_to_ucs2_inc maps to itself.
[[gnu::always_inline]] inline bool is_written_unit(uint32_t cp) {
    return cp - FIRST_SURROGATE >= SURROGATE_COUNT && cp < FIRST_NONCHARACTER;
}

struct run {
    template <bool restoring>
    [[gnu::always_inline]] static void convert(const generic_iconv_state * /*st*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        // Room for one more unit while out is below this.
        const unsigned char *const last_unit =
            at.out_left >= UNIT_BYTES ? at.out + at.out_left - UNIT_BYTES + 1 : at.out;
        while (in != in_end && out < last_unit) {
            const uint32_t first = in[0];
            uint32_t unit;
            size_t length;
            if (first - 1 < MSB - 1) {
                if constexpr (restoring) {
                    if (starts.may_start(first)) {
                        break;
                    }
                }
                unit = first;
                length = BIG5P_ASCII_BYTES;
            } else {
                if (!is_big5p_lead_byte(static_cast<unsigned char>(first)) ||
                    in_end - in < static_cast<ptrdiff_t>(BIG5P_CODE_BYTES) ||
                    !is_big5p_trail_byte(in[1])) {
                    break;
                }
                const uint32_t code = first << 8 | in[1];
                if constexpr (restoring) {
                    if (starts.may_start(code)) {
                        break;
                    }
                }
                unit = big5p_decode_code_index.two_byte_codes[big5p_code_slot(code)];
                if (unit == BIG5P_NO_CODE_POINT || !is_written_unit(unit)) {
                    break;
                }
                length = BIG5P_CODE_BYTES;
            }
            out[0] = static_cast<unsigned char>(unit >> 8);
            out[1] = static_cast<unsigned char>(unit);
            out += UNIT_BYTES;
            in += length;
        }
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace big5p_ucs2be

#endif  // MODULES_BIG5P_UCS2BE_RUN_H
