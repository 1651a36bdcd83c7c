// Inputs for the converter: real text with problem pieces spliced in, in
// UCS-2BE and in UTF-8, each of which its module reads as it is given.
#ifndef TESTS_CONVERTER_TEST_INPUTS_H
#define TESTS_CONVERTER_TEST_INPUTS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace converter_test {

struct encoded_input {
    std::string from_code;  // what -f names
    std::string bytes;      // the input as given
};

// A problem piece, in UCS-2BE and in UTF-8.
struct spice {
    const char *what;
    std::string ucs2be;
    std::string utf8;
};

// Characters non-identical in BIG5+ (some of them known to the transliteration
// fixture), illegal input, and hex escapes, whole and broken.
const std::vector<spice> &spices();

struct input_pair {
    encoded_input ucs2be;
    encoded_input utf8;
};

// About text_bytes of real text, whole lines, with the next spice after
// every `spacing` bytes of it. The UCS-2BE form starts with a byte-order mark.
input_pair spiced_text(size_t text_bytes, size_t spacing);

// Real text alone, for inputs that must convert with no option at all.
input_pair plain_text(size_t text_bytes);

}  // namespace converter_test

#endif  // TESTS_CONVERTER_TEST_INPUTS_H
