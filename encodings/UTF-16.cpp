// UTF-16 codec, source side only. Units below the surrogates are characters
// at one compare; U+FEFF carries no character, and U+FFFE and U+FFFF are
// illegal, as in UCS-2. A high surrogate followed by a low one is the
// character beyond the BMP they encode; any other surrogate is an illegal
// unit of two bytes on its own.
#include "encodings/UTF-16.h"

#include <errno.h>
#include <string.h>

#include <bit>

#include "encodings/unicode_scalar.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr uint32_t FIRST_LOW_SURROGATE = 0xDC00;
constexpr uint32_t SURROGATE_HALF_COUNT = 0x400;
constexpr uint32_t FIRST_BEYOND_BMP = 0x10000;
constexpr unsigned SURROGATE_HALF_BITS = 10;

template <bool LittleEndian>
uint32_t unit_at(const unsigned char *bytes) {
    uint16_t unit;
    memcpy(&unit, bytes, sizeof(unit));
    if (LittleEndian != (std::endian::native == std::endian::little)) {
        unit = __builtin_bswap16(unit);
    }
    return unit;
}

bool is_high_surrogate(uint32_t unit) {
    return unit - UNICODE_FIRST_SURROGATE < SURROGATE_HALF_COUNT;
}

bool is_low_surrogate(uint32_t unit) {
    return unit - FIRST_LOW_SURROGATE < SURROGATE_HALF_COUNT;
}

int32_t illegal_unit(generic_iconv_state *st) {
    st->_errno = EILSEQ;
    return static_cast<int32_t>(UTF16_UNIT_BYTES);
}

int32_t incomplete(generic_iconv_state *st) {
    st->_errno = EINVAL;
    return 0;
}

// A high surrogate at inbuf: the pair's character, or the unit alone illegal
// when no low surrogate follows it.
template <bool LittleEndian>
int32_t read_pair(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                  uint32_t high, uint32_t *inc) {
    if (inbytesleft < UTF16_MAX_CHAR_BYTES) {
        return incomplete(st);
    }
    const uint32_t low = unit_at<LittleEndian>(inbuf + UTF16_UNIT_BYTES);
    if (!is_low_surrogate(low)) {
        return illegal_unit(st);
    }
    *inc = FIRST_BEYOND_BMP + ((high - UNICODE_FIRST_SURROGATE) << SURROGATE_HALF_BITS) +
           (low - FIRST_LOW_SURROGATE);
    return static_cast<int32_t>(UTF16_MAX_CHAR_BYTES);
}

}  // namespace

template <bool LittleEndian>
int32_t read_utf16_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < UTF16_UNIT_BYTES) [[unlikely]] {
        return incomplete(st);
    }
    const uint32_t unit = unit_at<LittleEndian>(inbuf);
    if (unit < UNICODE_FIRST_SURROGATE) [[likely]] {
        *inc = unit;
        return static_cast<int32_t>(UTF16_UNIT_BYTES);
    }
    if (is_high_surrogate(unit)) {
        return read_pair<LittleEndian>(st, inbuf, inbytesleft, unit, inc);
    }
    if (is_low_surrogate(unit) || unit >= UNICODE_FIRST_BMP_NONCHARACTER) {
        return illegal_unit(st);
    }
    *inc = unit == UNICODE_BYTE_ORDER_MARK ? INC_NONE : unit;
    return static_cast<int32_t>(UTF16_UNIT_BYTES);
}

template int32_t read_utf16_char<true>(generic_iconv_state *, const unsigned char *, size_t,
                                       uint32_t *);
template int32_t read_utf16_char<false>(generic_iconv_state *, const unsigned char *, size_t,
                                        uint32_t *);

extern "C" constinit const encoding_desc utf16le_desc = make_desc<utf16le_reading, no_writing>();
extern "C" constinit const encoding_desc utf16be_desc = make_desc<utf16be_reading, no_writing>();
