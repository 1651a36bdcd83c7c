// UCS-4 codec in the host's byte order: a unit is read as its scalar value,
// a scalar value written as one unit. No private data, no byte-order mark
// of its own.
#include "encodings/UCS-4.h"

#include <errno.h>
#include <string.h>

#include "encodings/unicode_scalar.h"
#include "generic_iconv/generic_iconv.h"

int32_t read_ucs4_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < UCS4_UNIT_BYTES) [[unlikely]] {
        st->_errno = EINVAL;
        return 0;
    }
    uint32_t value;
    memcpy(&value, inbuf, sizeof(value));
    // Surrogates and values beyond U+10FFFF are no character of any encoding.
    if (!is_scalar_value(value)) [[unlikely]] {
        st->_errno = EILSEQ;
        return UCS4_UNIT_BYTES;
    }
    // As the UTF-8 and UCS-2 readers do, a mark anywhere carries no character.
    *inc = value == UNICODE_BYTE_ORDER_MARK ? INC_NONE : value;
    return UCS4_UNIT_BYTES;
}

int32_t output_ucs4_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft) {
    if (outbytesleft < UCS4_UNIT_BYTES) [[unlikely]] {
        st->_errno = E2BIG;
        return 0;
    }
    memcpy(outbuf, &inc, sizeof(inc));
    return UCS4_UNIT_BYTES;
}

// Only what the reader gives: scalar values, or INC_NONE for the mark.
int32_t ucs4_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc == INC_NONE) {
        return -1;
    }
    *ucs4 = inc;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

// Only the first value of the run is mapped: one UCS-4 value gives one inc.
int32_t ucs4_to_ucs4_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len >= UCS4_SIZE);
    if (!is_scalar_value(*ucs4)) {
        return 0;
    }
    *inc = *ucs4;
    return UCS4_SIZE;
}

extern "C" constinit const encoding_desc ucs4_desc = make_desc<ucs4_reading, ucs4_writing>();
