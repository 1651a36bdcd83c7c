// What a program drew on a terminal: the lines between carriage returns and
// newlines, and how many columns each takes.
#ifndef TESTS_CONVERTER_TERMINAL_TEXT_H
#define TESTS_CONVERTER_TERMINAL_TEXT_H

#include <stddef.h>

#include <string>
#include <vector>

namespace converter_test {

// The pieces of text between \r and \n, empty ones left out.
std::vector<std::string> drawn_lines(const std::string &screen);

// The lines as a terminal shows them once everything is drawn: a carriage
// return goes back to the line's start, where the text after it overwrites
// what was there, byte for byte (enough for ASCII); trailing blanks dropped.
std::vector<std::string> shown_lines(const std::string &screen);

// Columns of UTF-8 text: two for the CJK characters and full-width forms
// (every three-byte character from U+3000 on), one for the others.
size_t columns_of(const std::string &utf8);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_TERMINAL_TEXT_H
