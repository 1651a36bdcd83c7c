// Real Traditional Chinese text: the translations in the machine's zh_TW
// message catalogs.
#ifndef TESTS_CONVERTER_CORPUS_H
#define TESTS_CONVERTER_CORPUS_H

#include <string>
#include <vector>

namespace converter_test {

constexpr const char ZH_TW_CATALOGS[] = "/usr/share/locale/zh_TW/LC_MESSAGES";

// The msgstr texts of one .mo file, if its charset is UTF-8. Throws on a
// malformed file.
std::vector<std::string> catalog_translations(const std::string &mo_path);

// Every translation of every catalog, one per line, in UTF-8; read once.
const std::string &zh_tw_text();

// Through glibc's iconv(3). Throws when the text does not convert.
std::string utf8_to_ucs2be(const std::string &utf8);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_CORPUS_H
