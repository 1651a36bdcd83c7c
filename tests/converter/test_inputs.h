// Inputs for the converter: real text with problem pieces spliced in, in
// the encoding it is given in, with the UCS-2BE units the module must see.
#ifndef TESTS_CONVERTER_TEST_INPUTS_H
#define TESTS_CONVERTER_TEST_INPUTS_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

namespace converter_test {

struct encoded_input {
    std::string from_code;     // what -f names
    std::string bytes;         // the input as given
    std::string module_units;  // UCS-2BE the module is to see for it
    // Where each piece starts in module_units, mapped to where it starts in bytes.
    std::map<size_t, size_t> piece_starts;

    void append(const std::string &given, const std::string &units);
    // The input offset of a piece given by its offset in module_units.
    // Throws when no piece starts there.
    size_t input_offset_of(size_t unit_offset) const;
};

// A problem piece, in UCS-2BE and in UTF-8, with the units the converter
// hands to the module for the UTF-8 form.
struct spice {
    const char *what;
    std::string ucs2be;
    std::string utf8;
    std::string utf8_units;
};

// Characters BIG5+ lacks (some of them known to the transliteration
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
