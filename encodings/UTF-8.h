// UTF-8: either side of a module.
#ifndef ENCODINGS_UTF_8_H
#define ENCODINGS_UTF_8_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "encodings/unicode_scalar.h"

extern "C" {
ICV_HIDDEN extern const encoding_desc utf8_desc;
}

// For a module's output bound (generic_iconv/output_bound.h), with
// UTF8_MAX_CHAR_BYTES.
constexpr size_t UTF8_UNIT_BYTES = 1;   // the smallest character
constexpr size_t UTF8_ASCII_BYTES = 1;  // below 0x80

// The inc of a UTF-8 character is its scalar value, not its packed bytes:
// the reader decodes to check the value anyway, so inc_to_ucs4 is a copy,
// and escapes take the character's bytes from the input, not from its inc.
int32_t read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc);
int32_t output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft);
int32_t utf8_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int32_t ucs4_to_utf8_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

// The slots of utf8_desc, which is made from them: a loop compiled
// for this table calls them by name.
struct utf8_reading : reading_defaults {
    static constexpr auto read_char = read_utf8_char;
    static constexpr auto inc_to_ucs4 = utf8_inc_to_ucs4;
    // A byte 0x01-0x7F is the character of that code (generic_iconv/fast_loop.h).
    static constexpr bool ascii_bytes = true;
};

struct utf8_writing : writing_defaults {
    static constexpr auto ucs4_to_inc = ucs4_to_utf8_inc;
    static constexpr auto output_char = output_utf8_char;
};

#endif  // ENCODINGS_UTF_8_H
