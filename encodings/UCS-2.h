// UCS-2 in big-endian byte order: the source encoding of ucs2be_desc, and a
// target of its own (ucs2be_target_desc).
#ifndef ENCODINGS_UCS_2_H
#define ENCODINGS_UCS_2_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "encodings/ucs_common.h"

extern "C" {
ICV_EXPORT extern const encoding_desc ucs2be_desc;
// UCS-2BE as a target: made from ucs2be_writing, with no private data. Its reading slots are null;
// a module reading UCS-2BE uses ucs2be_desc, whose reader keeps its byte order in private data.
ICV_HIDDEN extern const encoding_desc ucs2be_target_desc;
}

constexpr size_t UCS2_UNIT_BYTES = 2;  // every character is one unit

int32_t init_unicode_udata(void **udata);
int32_t read_ucs2_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc);
int32_t output_ucs2_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft);
int32_t ucs2_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int32_t ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

// The reading slots of ucs2be_desc, which is made from them: a loop
// compiled for this table calls them by name. The reader keeps its byte
// order in private data.
struct ucs2be_reading : reading_defaults {
    static constexpr auto read_char = read_ucs2_char;
    static constexpr auto inc_to_ucs4 = ucs2_inc_to_ucs4;
    static constexpr auto init_udata = init_unicode_udata;
};

// The writing slots of ucs2be_desc, which no module calls: a mark first, in
// the byte order the private data holds.
struct ucs2_marked_writing : writing_defaults {
    static constexpr auto ucs4_to_inc = ucs4_to_ucs2_inc;
    static constexpr auto output_char = output_ucs2_char;
    static constexpr auto init_udata = init_unicode_udata;
};

// The target's writing slots. The name fixes the byte order, so no mark
// is written, as glibc's iconv writes none for UCS-2BE; only the first value
// of a run is mapped, as transliteration hands the writer the rest of its
// run.
int32_t output_ucs2be_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                           size_t outbytesleft);
int32_t ucs4_run_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

struct ucs2be_writing : writing_defaults {
    static constexpr auto ucs4_to_inc = ucs4_run_to_ucs2_inc;
    static constexpr auto output_char = output_ucs2be_char;
};

void assign_endianness(unicode_udata *u);
void detect_endianness(unicode_udata *u, const unsigned char *inbuf);
void set_endianness(unicode_udata *u, const unsigned char *inbuf);

#endif  // ENCODINGS_UCS_2_H
