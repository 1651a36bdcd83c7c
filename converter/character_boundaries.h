// Where characters end in the encodings the family's modules read, so that a
// module is never handed a character cut short in the middle of a stream: a
// call that stops there returns no count of what it replaced.
#ifndef CONVERTER_CHARACTER_BOUNDARIES_H
#define CONVERTER_CHARACTER_BOUNDARIES_H

#include <stddef.h>

#include <span>

namespace big5pconv {

enum class module_source { ucs2be, utf8, big5plus };

// The most bytes a character of any of them takes.
constexpr size_t LONGEST_CHARACTER_BYTES = 4;

// The length of the longest prefix of data, which starts at a character,
// that ends where a character ends. Bytes the module takes for illegal
// input count as characters, as the module counts them.
size_t whole_characters(module_source source, std::span<const char> data);

// The length of the run of ASCII characters data starts with.
size_t ascii_run(module_source source, std::span<const char> data);

// The length of the one character data starts with, as the module takes it;
// 0 when the end of data cuts it short.
size_t first_character(module_source source, std::span<const char> data);

// Whether that character is one the module takes as illegal only when it
// sees the byte after it: the start of an ill-formed UTF-8 sequence, or a
// BIG5+ lead byte before an ASCII byte that completes no character.
bool ends_at_the_next_byte(module_source source, std::span<const char> character);

// The length of the whole UCS-2BE units data starts with before the first
// the module takes as illegal input (a surrogate, U+FFFE, U+FFFF).
size_t ucs2_units_before_illegal(std::span<const char> data);

}  // namespace big5pconv

#endif  // CONVERTER_CHARACTER_BOUNDARIES_H
