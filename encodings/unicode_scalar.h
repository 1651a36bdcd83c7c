// Unicode's code points as the codecs, the gconv adapter and the Python
// codec treat them: the surrogates, the code points the UCS encodings read
// as no character or none at all, the scalar values, and UTF-8's encoding
// of a scalar value.
#ifndef ENCODINGS_UNICODE_SCALAR_H
#define ENCODINGS_UNICODE_SCALAR_H

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t UNICODE_FIRST_SURROGATE = 0xD800;
constexpr uint32_t UNICODE_LAST_SURROGATE = 0xDFFF;
constexpr uint32_t UNICODE_SURROGATE_COUNT = UNICODE_LAST_SURROGATE - UNICODE_FIRST_SURROGATE + 1;
constexpr uint32_t UNICODE_BYTE_ORDER_MARK = 0xFEFF;
// U+FFFE and U+FFFF, the last two code points of the BMP.
constexpr uint32_t UNICODE_FIRST_BMP_NONCHARACTER = 0xFFFE;
constexpr uint32_t UNICODE_LAST_SCALAR_VALUE = 0x10FFFF;

// One compare: below the first surrogate the difference wraps past the range.
constexpr bool is_surrogate(uint32_t cp) {
    return cp - UNICODE_FIRST_SURROGATE < UNICODE_SURROGATE_COUNT;
}

constexpr bool is_scalar_value(uint32_t cp) {
    return cp <= UNICODE_LAST_SCALAR_VALUE && !is_surrogate(cp);
}

constexpr uint32_t UTF8_ASCII_END = 0x80;
constexpr uint32_t UTF8_TWO_BYTE_END = 0x800;
constexpr uint32_t UTF8_THREE_BYTE_END = 0x10000;
constexpr size_t UTF8_MAX_CHAR_BYTES = 4;  // a character beyond U+FFFF
constexpr unsigned char UTF8_CONTINUATION_TAG = 0x80;
constexpr unsigned char UTF8_CONTINUATION_BITS = 0x3F;
constexpr unsigned UTF8_CONTINUATION_SHIFT = 6;

// The bytes of a scalar value's UTF-8 sequence.
constexpr size_t utf8_length(uint32_t cp) {
    if (cp < UTF8_ASCII_END) {
        return 1;
    }
    if (cp < UTF8_TWO_BYTE_END) {
        return 2;
    }
    return cp < UTF8_THREE_BYTE_END ? 3 : 4;
}

// The sequence of `length` (utf8_length) bytes at out; the lead byte's tag
// has as many high bits set as the sequence has bytes.
constexpr void encode_utf8(uint32_t cp, size_t length, unsigned char *out) {
    for (size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<unsigned char>(UTF8_CONTINUATION_TAG | (cp & UTF8_CONTINUATION_BITS));
        cp >>= UTF8_CONTINUATION_SHIFT;
    }
    const auto lead_tag = static_cast<unsigned char>(length == 1 ? 0 : 0xFF00u >> length);
    out[0] = static_cast<unsigned char>(lead_tag | cp);
}

// The scalar value's sequence at out (room for UTF8_MAX_CHAR_BYTES); its
// length. Each length spelt out, so that each encoding is straight code.
constexpr size_t append_utf8(uint32_t cp, unsigned char *out) {
    if (cp < UTF8_ASCII_END) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < UTF8_TWO_BYTE_END) {
        encode_utf8(cp, 2, out);
        return 2;
    }
    if (cp < UTF8_THREE_BYTE_END) {
        encode_utf8(cp, 3, out);
        return 3;
    }
    encode_utf8(cp, 4, out);
    return 4;
}

#endif  // ENCODINGS_UNICODE_SCALAR_H
