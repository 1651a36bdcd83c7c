// UTF-8 codec, strict in both directions: only the well-formed byte sequences
// of the Unicode Standard (Table 3-7) are read, only scalar values written.
// No private data, no shift states.
#include "encodings/UTF-8.h"

#include <errno.h>

#include "generic_iconv/generic_iconv.h"

namespace {

// Bytes that may stand at one position of a well-formed sequence.
struct byte_range {
    unsigned char first;
    unsigned char last;

    bool holds(unsigned char b) const {
        return static_cast<unsigned char>(b - first) <= static_cast<unsigned char>(last - first);
    }
};

constexpr byte_range CONTINUATION = {0x80, 0xBF};

// The second byte is narrower after four lead bytes: that is where overlong
// forms, surrogates and values beyond U+10FFFF would start.
byte_range second_byte_range(unsigned char lead) {
    switch (lead) {
        case 0xE0:
            return {0xA0, 0xBF};
        case 0xED:
            return {0x80, 0x9F};
        case 0xF0:
            return {0x90, 0xBF};
        case 0xF4:
            return {0x80, 0x8F};
        default:
            return CONTINUATION;
    }
}

int32_t ill_formed(generic_iconv_state *st, size_t subpart_len) {
    st->_errno = EILSEQ;
    return static_cast<int32_t>(subpart_len);
}

int32_t incomplete(generic_iconv_state *st) {
    st->_errno = EINVAL;
    return 0;
}

// A sequence of Length bytes whose lead byte is valid. A byte out of its
// range ends an ill-formed sequence made of the bytes before it, its maximal
// subpart; the input ending before one is a sequence cut short.
template <size_t Length>
int32_t read_sequence(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                      uint32_t *inc) {
    const unsigned char lead = inbuf[0];
    uint32_t value = lead & (0x7Fu >> Length);
    for (size_t i = 1; i < Length; ++i) {
        if (inbytesleft <= i) {
            return incomplete(st);
        }
        const byte_range range = i == 1 ? second_byte_range(lead) : CONTINUATION;
        if (!range.holds(inbuf[i])) [[unlikely]] {
            return ill_formed(st, i);
        }
        value = (value << UTF8_CONTINUATION_SHIFT) | (inbuf[i] & UTF8_CONTINUATION_BITS);
    }
    // As the UCS-2 reader does, a mark anywhere carries no character.
    if constexpr (Length == 3) {
        if (value == UNICODE_BYTE_ORDER_MARK) [[unlikely]] {
            *inc = INC_NONE;
            return static_cast<int32_t>(Length);
        }
    }
    *inc = value;
    return static_cast<int32_t>(Length);
}

// A three-byte sequence whose lead byte is valid, in one pass: both
// continuation bytes tested at once and the value's bounds tested on the
// value. Anything else (a byte out of its range, the input cut short, the
// mark) goes through read_sequence, which gives its maximal subpart.
int32_t read_three_bytes(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                         uint32_t *inc) {
    if (inbytesleft >= 3) [[likely]] {
        // The low six bits of a continuation byte, or a value from 0x40 up.
        const uint32_t second = inbuf[1] ^ UTF8_CONTINUATION_TAG;
        const uint32_t third = inbuf[2] ^ UTF8_CONTINUATION_TAG;
        const uint32_t value = ((inbuf[0] & 0x0Fu) << (2 * UTF8_CONTINUATION_SHIFT)) |
                               (second << UTF8_CONTINUATION_SHIFT) | third;
        // Below U+0800 is an overlong form (E0 80-9F), the surrogates are
        // ED A0-BF: the second byte's narrower ranges as bounds on the value.
        const bool well_formed = (second | third) <= UTF8_CONTINUATION_BITS &&
                                 value >= UTF8_TWO_BYTE_END && !is_surrogate(value);
        if (well_formed && value != UNICODE_BYTE_ORDER_MARK) [[likely]] {
            *inc = value;
            return 3;
        }
    }
    return read_sequence<3>(st, inbuf, inbytesleft, inc);
}

}  // namespace

// ASCII first, then the lead bytes of ideographs: one compare each.
int32_t read_utf8_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    const unsigned char lead = inbuf[0];
    if (lead < UTF8_ASCII_END) [[likely]] {
        *inc = lead;
        return 1;
    }
    if (static_cast<unsigned char>(lead - 0xE0) < 0x10) [[likely]] {
        return read_three_bytes(st, inbuf, inbytesleft, inc);
    }
    if (static_cast<unsigned char>(lead - 0xC2) < 0x1E) {
        return read_sequence<2>(st, inbuf, inbytesleft, inc);
    }
    if (static_cast<unsigned char>(lead - 0xF0) < 0x05) {
        return read_sequence<4>(st, inbuf, inbytesleft, inc);
    }
    // A continuation byte, an overlong lead C0 or C1, or F5-FF: alone.
    return ill_formed(st, 1);
}

int32_t output_utf8_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft) {
    const size_t length = utf8_length(inc);
    if (length > outbytesleft) [[unlikely]] {
        st->_errno = E2BIG;
        return 0;
    }
    if (length == 1) [[likely]] {
        outbuf[0] = static_cast<unsigned char>(inc);
        return 1;
    }
    ICV_ASSERT(is_scalar_value(inc));
    encode_utf8(inc, length, outbuf);
    return static_cast<int32_t>(length);
}

// Only what the reader gives: scalar values, no INC_NONE.
int32_t utf8_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (!is_scalar_value(inc)) {
        return 0;
    }
    *ucs4 = inc;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

// Only the first value of the run is mapped: one UCS-4 value gives one inc.
// Every scalar value has one; surrogates and values beyond U+10FFFF none.
int32_t ucs4_to_utf8_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len >= UCS4_SIZE);
    if (!is_scalar_value(*ucs4)) {
        return 0;
    }
    *inc = *ucs4;
    return UCS4_SIZE;
}

extern "C" constinit const encoding_desc utf8_desc = make_desc<utf8_reading, utf8_writing>();
