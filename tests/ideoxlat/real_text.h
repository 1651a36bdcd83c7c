// Real-looking text with characters BIG5+ lacks, each with what it should
// read as once transliterated, and the encodings the tests feed it in.
#ifndef TESTS_IDEOXLAT_REAL_TEXT_H
#define TESTS_IDEOXLAT_REAL_TEXT_H

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

#include "loader/icv_loader.h"

namespace ideoxlat_test {

struct text_case {
    const char *what;
    std::u16string text;
    std::u16string simpler;  // all of it in BIG5+
};

const std::vector<text_case> &real_texts();

std::string ucs2be(std::u16string_view text);
std::string utf8(std::u16string_view text);

// One descriptor, one conversion call over all of the text.
struct conversion {
    std::string bytes;
    size_t non_identical;
    bool complete;  // no error, all input consumed
};

conversion convert(const icv::module &m, unsigned behaviour, std::u16string_view text);

}  // namespace ideoxlat_test

#endif  // TESTS_IDEOXLAT_REAL_TEXT_H
