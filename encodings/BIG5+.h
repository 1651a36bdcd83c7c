// BIG5+ (Big5 Plus): the target encoding.
#ifndef ENCODINGS_BIG5P_H
#define ENCODINGS_BIG5P_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"

extern "C" {
ICV_EXPORT extern const encoding_desc big5p_desc;
}

constexpr unsigned char MSB = 0x80;
constexpr size_t BIG5P_ASCII_BYTES = 1;  // below MSB
constexpr size_t BIG5P_CODE_BYTES = 2;   // a lead byte and a trail byte

int32_t read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc);
int32_t output_big5p_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft);
int32_t big5p_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int32_t ucs4_to_big5p_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

// The writing slots of big5p_desc, which is initialised from them: a loop
// compiled for this table calls them by name.
struct big5p_writing {
    static constexpr auto ucs4_to_inc = ucs4_to_big5p_inc;
    static constexpr auto output_char = output_big5p_char;
};

// Bytes of one UCS-4 value into mb (room for MAX_INC_BYTES); their count, or 0.
size_t ucs4_to_big5p(unsigned char *mb, uint32_t ucs4);
// UCS-4 value of len BIG5+ bytes into *ucs4 and *ucs4_len; 4, or 0.
int32_t big5p_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, const unsigned char *mb, size_t len);

#endif  // ENCODINGS_BIG5P_H
