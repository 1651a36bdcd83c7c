// Real text for the tests: the translations in the machine's message
// catalogs (GNU .mo files), and conversions by glibc's iconv(3).
#ifndef TESTS_SUPPORT_CATALOG_TEXT_H
#define TESTS_SUPPORT_CATALOG_TEXT_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace catalog_text {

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

}  // namespace catalog_text

#endif  // TESTS_SUPPORT_CATALOG_TEXT_H
