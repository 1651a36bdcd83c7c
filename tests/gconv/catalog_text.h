// Real Traditional Chinese text for the adapter's tests: every translation in
// the machine's zh_TW message catalogs, and conversions by glibc's iconv(3).
#ifndef TESTS_GCONV_CATALOG_TEXT_H
#define TESTS_GCONV_CATALOG_TEXT_H

#include <string>

#include "tests/support/catalog_text.h"

namespace gconv_test {

struct sample_text {
    std::string ucs2be;
    std::string utf8;  // the same characters
};

// The msgstr texts of /usr/share/locale/zh_TW/LC_MESSAGES/*.mo, one per line,
// without the characters beyond U+FFFF that UCS-2 cannot hold. Read once.
// Throws std::runtime_error when there are no catalogs to read.
const sample_text &zh_tw_catalog_text();

// The first chars characters of the text, in both forms.
sample_text first_characters(const sample_text &text, size_t chars);

using catalog_text::glibc_convert;

}  // namespace gconv_test

#endif  // TESTS_GCONV_CATALOG_TEXT_H
