/*
 * Works out an input's encoding from the process locale, from the mark its first bytes form, or,
 * for unmarked UTF-16, from a trial conversion whose answer is kept.
 */
#include "converter/source_encoding.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string.h>

namespace big5pconv {

namespace {

bool is_c_locale(const char *name) {
    return name == nullptr || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

constexpr byte_order_mark UTF16_BE_MARK{"UTF-16BE", "\xFE\xFF"};
constexpr byte_order_mark UTF16_LE_MARK{"UTF-16LE", "\xFF\xFE"};
constexpr byte_order_mark MARKS[] = {{"UTF-8", "\xEF\xBB\xBF"}, UTF16_BE_MARK, UTF16_LE_MARK};

// The result views string literals, so it outlives start. Input shorter than a mark never matches
// it: FE alone gives nullopt.
std::optional<byte_order_mark> mark_among(std::span<const char> start,
                                          std::span<const byte_order_mark> marks) {
    std::string_view bytes(start.data(), start.size());
    for (const byte_order_mark &mark : marks) {
        if (bytes.starts_with(mark.bytes)) {
            return mark;
        }
    }
    return std::nullopt;
}

// Whether glibc reads the unit 41 00 as "A".
bool glibc_reads_utf16_little_endian() {
    iconv_t cd = iconv_open("UTF-8", "UTF-16");
    // Without a converter the answer is false, so utf16_order_without_mark() falls back to
    // UTF-16BE.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    char unit[] = {'A', '\0'};
    char *in = unit;
    size_t in_left = sizeof unit;
    char decoded[4];
    char *out = decoded;
    size_t out_left = sizeof decoded;
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    // Read big-endian, 41 00 is U+4100, three bytes in UTF-8, so a single byte 'A' proves
    // little-endian.
    return result != static_cast<size_t>(-1) && out == decoded + 1 && decoded[0] == 'A';
}

}  // namespace

std::string locale_charset() {
    // A null second argument only queries the locale.
    if (is_c_locale(setlocale(LC_CTYPE, nullptr))) {
        return "UTF-8";
    }
    // Returned as a string because later locale calls may overwrite nl_langinfo's buffer.
    return nl_langinfo(CODESET);
}

std::optional<byte_order_mark> byte_order_mark_of(std::span<const char> start) {
    return mark_among(start, MARKS);
}

std::optional<byte_order_mark> utf16_mark_of(std::span<const char> start) {
    constexpr byte_order_mark UTF16_MARKS[] = {UTF16_BE_MARK, UTF16_LE_MARK};
    return mark_among(start, UTF16_MARKS);
}

std::string utf16_order_without_mark() {
    // Static, so the trial conversion runs once, on the first call.
    static const bool little_endian = glibc_reads_utf16_little_endian();
    return little_endian ? UTF16_LE_MARK.encoding : UTF16_BE_MARK.encoding;
}

}  // namespace big5pconv
