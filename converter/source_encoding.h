// The encoding of an input when -f does not name one, as iconv(1) finds it:
// the locale's, or the one a byte-order mark names.
#ifndef CONVERTER_SOURCE_ENCODING_H
#define CONVERTER_SOURCE_ENCODING_H

#include <stddef.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace big5pconv {

// The charset of LC_CTYPE as setlocale(LC_ALL, "") set it; UTF-8 under the
// C and POSIX locales, whose ASCII would stop at the first non-ASCII byte.
std::string locale_charset();

struct byte_order_mark {
    const char *encoding;
    std::string_view bytes;
};

// The longest a mark can be: what byte_order_mark_of() needs to see.
constexpr size_t LONGEST_BYTE_ORDER_MARK = 3;

// The mark an input starts with, if any: UTF-8, UTF-16BE or UTF-16LE.
std::optional<byte_order_mark> byte_order_mark_of(std::span<const char> start);

// The longest a UTF-16 mark is.
constexpr size_t UTF16_MARK_BYTES = 2;

// The UTF-16 mark an input starts with, if any: UTF-16BE or UTF-16LE.
std::optional<byte_order_mark> utf16_mark_of(std::span<const char> start);

// UTF-16BE or UTF-16LE: the order glibc's iconv(3) reads UTF-16 in when no
// mark starts it.
std::string utf16_order_without_mark();

}  // namespace big5pconv

#endif  // CONVERTER_SOURCE_ENCODING_H
