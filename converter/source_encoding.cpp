/*
 * Supplies an input's encoding from the process locale or from a match of its first bytes against
 * a small table.
 */
#include "converter/source_encoding.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>

namespace big5pconv {

namespace {

bool is_c_locale(const char *name) {
    return name == nullptr || strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0;
}

constexpr byte_order_mark MARKS[] = {
    {"UTF-8", "\xEF\xBB\xBF"},
    {"UTF-16BE", "\xFE\xFF"},
    {"UTF-16LE", "\xFF\xFE"},
};

}  // namespace

std::string locale_charset() {
    if (is_c_locale(setlocale(LC_CTYPE, nullptr))) {
        return "UTF-8";
    }
    return nl_langinfo(CODESET);
}

std::optional<byte_order_mark> byte_order_mark_of(std::span<const char> start) {
    std::string_view bytes(start.data(), start.size());
    // No mark is a prefix of another, so the table's order does not matter; input shorter than a
    // mark does not match it.
    for (const byte_order_mark &mark : MARKS) {
        if (bytes.starts_with(mark.bytes)) {
            return mark;
        }
    }
    return std::nullopt;
}

}  // namespace big5pconv
