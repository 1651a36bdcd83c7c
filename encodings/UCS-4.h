// UCS-4 in the host's byte order, one 32-bit unit a character: glibc's
// internal form (INTERNAL), in which its gconv steps pass characters on.
// Either side of a module.
#ifndef ENCODINGS_UCS_4_H
#define ENCODINGS_UCS_4_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"

extern "C" {
ICV_HIDDEN extern const encoding_desc ucs4_desc;
}

constexpr size_t UCS4_UNIT_BYTES = 4;  // every character is one unit

// The inc of a unit is its scalar value; escapes spell the unit's four
// bytes from the input, in the host's order.
int32_t read_ucs4_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc);
int32_t output_ucs4_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft);
int32_t ucs4_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int32_t ucs4_to_ucs4_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

// The slots of ucs4_desc, which is made from them: a loop compiled for this
// table calls them by name.
struct ucs4_reading : reading_defaults {
    static constexpr auto read_char = read_ucs4_char;
    static constexpr auto inc_to_ucs4 = ucs4_inc_to_ucs4;
};

struct ucs4_writing : writing_defaults {
    static constexpr auto ucs4_to_inc = ucs4_to_ucs4_inc;
    static constexpr auto output_char = output_ucs4_char;
};

#endif  // ENCODINGS_UCS_4_H
