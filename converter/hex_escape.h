// The hex escapes the modules write, for bytes the converter handles itself.
#ifndef CONVERTER_HEX_ESCAPE_H
#define CONVERTER_HEX_ESCAPE_H

#include <span>
#include <string>
#include <string_view>

namespace big5pconv {

constexpr std::string_view ILLEGAL_ESCAPE_PREFIX = "IL--";
constexpr std::string_view NON_IDENTICAL_ESCAPE_PREFIX = "NI--";

// The prefix and two upper-case hexadecimal digits for each byte.
inline std::string hex_escapes(std::string_view prefix, std::span<const char> bytes) {
    constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string escapes;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        escapes += prefix;
        escapes += HEX_DIGITS[byte >> 4];
        escapes += HEX_DIGITS[byte & 0xF];
    }
    return escapes;
}

}  // namespace big5pconv

#endif  // CONVERTER_HEX_ESCAPE_H
