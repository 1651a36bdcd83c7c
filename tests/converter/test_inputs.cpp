/*
 * Builds pairs of converter inputs that carry the same corpus text in two encodings. Each pair
 * starts from empty_pair, takes whole lines from corpus_lines and grows both forms together
 * through append_text. Spiced text also takes pieces from the table in turn, one entry for both
 * forms, though the two halves of an entry may be different problems.
 */
#include "tests/converter/test_inputs.h"

#include "tests/support/catalog_text.h"

namespace converter_test {

namespace {

std::string bytes_of(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

// Puts a zero byte before each character, so "IL" becomes 00 49 00 4C. This holds for ASCII only:
// a multi-byte UTF-8 character would become one unit per byte.
std::string ascii_as_ucs2be(const std::string &ascii) {
    std::string units;
    for (char c : ascii) {
        units += '\0';
        units += c;
    }
    return units;
}

spice ascii_spice(const char *what, const std::string &text) {
    return {what, ascii_as_ucs2be(text), text};
}

// Whole lines of the corpus, about `bytes` long, taken from its start.
std::vector<std::string> corpus_lines(size_t bytes) {
    const std::string &text = icv_test::zh_tw_utf8();
    std::vector<std::string> lines;
    size_t start = 0;
    // The limit is tested where a line starts, so the last line may run past it: with 40-byte
    // lines and a limit of 100, three lines or 120 bytes are returned.
    while (start < text.size() && start < bytes) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void append_text(input_pair &inputs, const std::string &utf8) {
    inputs.ucs2be.bytes += icv_test::utf8_to_ucs2be(utf8);
    inputs.utf8.bytes += utf8;
}

input_pair empty_pair() {
    input_pair inputs;
    inputs.ucs2be.from_code = "UCS-2BE";
    inputs.utf8.from_code = "UTF-8";
    inputs.ucs2be.bytes = bytes_of({0xFE, 0xFF});
    return inputs;
}

}  // namespace

const std::vector<spice> &spices() {
    // Escapes come before the first illegal piece, so that a run stopping
    // there has restored some.
    static const std::vector<spice> all = {
        {"non-identical U+00E9", bytes_of({0x00, 0xE9}), "\xC3\xA9"},
        ascii_spice("restorable NI escapes of U+4E00", "NI--A4NI--40"),
        {"transliterated to two values U+00C6", bytes_of({0x00, 0xC6}), "\xC3\x86"},
        ascii_spice("restorable IL escape", "IL--41"),
        {"lone surrogate; invalid UTF-8 byte", bytes_of({0xD8, 0x00}), "\xFF"},
        ascii_spice("lower-case NI escapes", "ni--a4ni--40"),
        {"transliterated to a full buffer U+00EC", bytes_of({0x00, 0xEC}), "\xC3\xAC"},
        ascii_spice("escape broken by its digit", "NI--4GIL--"),
        {"noncharacter U+FFFF; character outside the BMP", bytes_of({0xFF, 0xFF}),
         "\xF0\x9F\x98\x80"},
        {"lone low surrogate; UTF-8 cut short by ASCII", bytes_of({0xDC, 0x00}),
         "\xE4\xB8"
         "A"},
        {"zero-width no-break space inside text", bytes_of({0xFE, 0xFF}), "\xEF\xBB\xBF"},
    };
    return all;
}

input_pair spiced_text(size_t text_bytes, size_t spacing) {
    input_pair inputs = empty_pair();
    std::string run;
    size_t next_spice = 0;
    for (const std::string &line : corpus_lines(text_bytes)) {
        run += line;
        // The run is measured in UTF-8 bytes, for both forms, and only after a whole line, so a
        // spice always follows a complete line and never splits a character.
        if (run.size() >= spacing) {
            append_text(inputs, run);
            run.clear();
            // The index wraps round: after the eleventh spice the first comes again.
            const spice &s = spices()[next_spice++ % spices().size()];
            inputs.ucs2be.bytes += s.ucs2be;
            inputs.utf8.bytes += s.utf8;
        }
    }
    // Text left since the last spice is shorter than the spacing and gets none after it.
    append_text(inputs, run);
    return inputs;
}

input_pair plain_text(size_t text_bytes) {
    input_pair inputs = empty_pair();
    std::string run;
    for (const std::string &line : corpus_lines(text_bytes)) {
        run += line;
    }
    append_text(inputs, run);
    return inputs;
}

}  // namespace converter_test
