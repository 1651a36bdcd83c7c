// Real text for the tests: the translations in the machine's message
// catalogs (GNU .mo files), the forms the tests feed it in, and conversions
// by glibc's iconv(3).
#ifndef TESTS_SUPPORT_CATALOG_TEXT_H
#define TESTS_SUPPORT_CATALOG_TEXT_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace icv_test {

constexpr const char ZH_TW_CATALOGS[] = "/usr/share/locale/zh_TW/LC_MESSAGES";

// The .mo files of the zh_TW catalogs, sorted; none when the folder is absent.
std::vector<std::filesystem::path> zh_tw_catalogs();

// The translations of one catalog in UTF-8, its header left out; plural forms
// on lines of their own. Throws std::runtime_error on a malformed file.
std::vector<std::string> translations_in_utf8(const std::filesystem::path &mo_path);

// Every translation of every zh_TW catalog, one per line, in UTF-8; read once.
const std::string &zh_tw_utf8();

// in converted by glibc's iconv(3); throws std::system_error on any error.
std::string glibc_convert(std::string_view in, const char *from, const char *to);

// Through glibc's iconv(3). Throws when the text does not convert.
std::string utf8_to_ucs2be(std::string_view utf8);

struct sample_text {
    std::string ucs2be;
    std::string utf8;  // the same characters
};

// zh_tw_utf8() without the characters beyond U+FFFF that UCS-2 cannot hold,
// in both forms. Read once. Throws std::runtime_error when there are no
// catalogs to read.
const sample_text &zh_tw_catalog_text();

// The first chars characters of the text, in both forms.
sample_text first_characters(const sample_text &text, size_t chars);

// Text written in the test's source, in the module's input encoding and in
// UTF-8 (BMP characters only, as such text is).
std::string ucs2be(std::u16string_view text);
std::string utf8(std::u16string_view text);

}  // namespace icv_test

#endif  // TESTS_SUPPORT_CATALOG_TEXT_H
