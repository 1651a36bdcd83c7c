// How the converter tells the encodings it is given apart.
#ifndef CONVERTER_ENCODING_NAMES_H
#define CONVERTER_ENCODING_NAMES_H

#include <string_view>

namespace big5pconv {

constexpr const char BIG5PLUS_NAME[] = "BIG5+";

// BIG5+ under any of its names, in any case.
bool names_big5plus(std::string_view name);

// The Unicode forms a module of the family reads or writes itself; every
// other encoding goes through iconv(3) from or to UTF-8.
enum class unicode_form { utf8, ucs2be, other };

unicode_form form_named(std::string_view name);

}  // namespace big5pconv

#endif  // CONVERTER_ENCODING_NAMES_H
