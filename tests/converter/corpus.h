// Real text in the module's input encoding.
#ifndef TESTS_CONVERTER_CORPUS_H
#define TESTS_CONVERTER_CORPUS_H

#include <string>

namespace converter_test {

// Through glibc's iconv(3). Throws when the text does not convert.
std::string utf8_to_ucs2be(const std::string &utf8);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_CORPUS_H
