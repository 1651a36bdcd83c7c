// Where characters end in the encodings the family's modules read, so that a
// module is never handed a character cut short in the middle of a stream: a
// call that stops there returns no count of what it replaced.
#ifndef CONVERTER_CHARACTER_BOUNDARIES_H
#define CONVERTER_CHARACTER_BOUNDARIES_H

#include <stddef.h>
#include <stdint.h>

#include <span>

namespace big5pconv {

enum class module_source { ucs2be, utf16le, utf16be, utf8, big5plus };

// Whether the form's characters are 16-bit units (a UTF-16 surrogate pair
// two of them), and in which order their bytes come.
bool has_16_bit_units(module_source source);
bool is_little_endian(module_source source);
// The unit at data[i], which holds its two bytes.
uint32_t unit_at(module_source source, std::span<const char> data, size_t i);
// Whether a UTF-16 unit is the first or the second half of a surrogate pair.
bool is_high_surrogate(uint32_t unit);
bool is_low_surrogate(uint32_t unit);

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
// sees the byte after it: the start of an ill-formed UTF-8 sequence, a
// BIG5+ lead byte before an ASCII byte that completes no character, or a
// UTF-16 high surrogate before a unit that is no low one.
bool ends_at_the_next_byte(module_source source, std::span<const char> character);
// The bytes of the characters data starts with that are each illegal
// alone before the next, at most `most`: UTF-16 high surrogates followed by
// another, with which whole_characters() ends no prefix; 0 in other forms.
size_t leading_lone_high_surrogates(module_source source, std::span<const char> data, size_t most);

// A space in the form: it ends any character, completes none and starts no
// escape.
std::span<const char> space_in(module_source source);

// Whether the module takes a UCS-2 unit as illegal input (a surrogate,
// U+FFFE, U+FFFF).
bool is_illegal_ucs2_unit(uint32_t unit);

}  // namespace big5pconv

#endif  // CONVERTER_CHARACTER_BOUNDARIES_H
