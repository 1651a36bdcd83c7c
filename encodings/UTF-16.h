// UTF-16 in a byte order its name fixes: the source encoding of
// utf16le_desc and utf16be_desc. A surrogate pair reads as one character
// beyond the BMP; anything else is read as UCS-2 reads its units.
#ifndef ENCODINGS_UTF_16_H
#define ENCODINGS_UTF_16_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/UCS-2.h"
#include "encodings/encoding_common.h"

extern "C" {
ICV_HIDDEN extern const encoding_desc utf16le_desc;
ICV_HIDDEN extern const encoding_desc utf16be_desc;
}

constexpr size_t UTF16_UNIT_BYTES = 2;      // a character of the BMP
constexpr size_t UTF16_MAX_CHAR_BYTES = 4;  // a surrogate pair

// No private data: the name fixes the order, and no mark changes it.
template <bool LittleEndian>
int32_t read_utf16_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc);

extern template int32_t read_utf16_char<true>(generic_iconv_state *, const unsigned char *, size_t,
                                              uint32_t *);
extern template int32_t read_utf16_char<false>(generic_iconv_state *, const unsigned char *, size_t,
                                               uint32_t *);

// The reading slots of utf16le_desc and utf16be_desc, which are made from
// them: a loop compiled for one calls its reader by name. The inc is the
// code point, as UCS-2's is.
template <bool LittleEndian>
struct utf16_reading : reading_defaults {
    static constexpr auto read_char = read_utf16_char<LittleEndian>;
    static constexpr auto inc_to_ucs4 = ucs2_inc_to_ucs4;
};

using utf16le_reading = utf16_reading<true>;
using utf16be_reading = utf16_reading<false>;

#endif  // ENCODINGS_UTF_16_H
