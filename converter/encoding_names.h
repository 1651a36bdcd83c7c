// How the converter tells the encodings it is given apart.
#ifndef CONVERTER_ENCODING_NAMES_H
#define CONVERTER_ENCODING_NAMES_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/character_boundaries.h"
#include "modules/family.h"

namespace big5pconv {

constexpr const char BIG5PLUS_NAME[] = "BIG5+";

// BIG5+ under any of its names, in any case.
bool names_big5plus(std::string_view name);

// The converter's form of a codec of the family; none for glibc's internal
// form, which only the gconv adapter's modules read or write.
std::optional<module_source> source_of(icv_family::codec side);

// The codec an encoding's name stands for when a module of the family reads
// or writes it itself: the name a row of the family's table gives it, in any
// case, or glibc's spelling of a UTF form without its hyphen (UTF8, UTF16LE).
// None for BIG5+ and for every other encoding, which goes through iconv(3).
std::optional<icv_family::codec> codec_named(std::string_view name);

// Every name codec_named() knows, in the order of the family's table.
std::vector<std::string> module_encoding_names();

// UTF-16 without a byte order in its name (UTF-16, UTF16): a byte-order
// mark starting an input gives the order, else the one glibc reads.
bool names_utf16_with_mark(std::string_view name);

}  // namespace big5pconv

#endif  // CONVERTER_ENCODING_NAMES_H
