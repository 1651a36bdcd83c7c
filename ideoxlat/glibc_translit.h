// glibc's locale transliteration tables as the generator of ideoxlat_tab.cpp
// reads them: the translit_start sections of a locale source file and of the
// files it includes, as localedef reads them.
#ifndef IDEOXLAT_GLIBC_TRANSLIT_H
#define IDEOXLAT_GLIBC_TRANSLIT_H

#include <map>
#include <string>
#include <vector>

namespace glibc_translit {

// The alternatives of one character, in the order glibc tries them.
using alternatives = std::vector<std::u32string>;

// Every single-character source of the locale at locale_path and of the files
// it includes (found beside it), with the alternatives of all its definitions
// in localedef's search order: a file's own entries, then its includes in
// order, depth first; each alternative once. Sources of several characters
// are left out. Exits with a message when a file cannot be read or parsed.
std::map<char32_t, alternatives> load(const std::string &locale_path);

// Adds, after what tables holds, the forms of the table glibc's C and POSIX
// locales have built into the C library, which no file holds: for each BMP
// character, the ASCII form that iconv(3) writes to ASCII//TRANSLIT in the C
// locale, when there is one. Exits with a message when iconv(3) cannot open.
void add_builtin_c_ascii_forms(std::map<char32_t, alternatives> &tables);

}  // namespace glibc_translit

#endif  // IDEOXLAT_GLIBC_TRANSLIT_H
