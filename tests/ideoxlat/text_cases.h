// Real-looking text with non-identical characters, each with what it should
// read as once transliterated.
#ifndef TESTS_IDEOXLAT_TEXT_CASES_H
#define TESTS_IDEOXLAT_TEXT_CASES_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "loader/icv_loader.h"
#include "tests/support/module_reference.h"

namespace ideoxlat_test {

struct text_case {
    const char *what;
    std::u16string text;
    std::u16string simpler;  // all of it in BIG5+
};

const std::vector<text_case> &real_texts();

// Names the case in test names and failure messages.
void PrintTo(const text_case &c, std::ostream *os);

// The module's reference run over text, given to it in UCS-2BE.
icv_test::module_run convert(const icv::module &m, unsigned behaviour, std::u16string_view text);

}  // namespace ideoxlat_test

#endif  // TESTS_IDEOXLAT_TEXT_CASES_H
