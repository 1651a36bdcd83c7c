// Prints what BIG5+ as a source makes of every single byte and of every lead
// byte with every byte after it, one unit a line: its bytes in hex, then
// U+XXXX, "illegal" or "incomplete". check_decoding_against_source.sh prints
// Encode::HanExtra's decoding the same way and compares.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "encodings/BIG5+.h"
#include "generic_iconv/generic_iconv.h"

namespace {

// The one character the bytes read as, when they are exactly one.
std::string decoding_of(const std::vector<unsigned char> &bytes) {
    generic_iconv_state st{};
    uint32_t inc = INC_NONE;
    const int32_t read = read_big5p_source_char(&st, bytes.data(), bytes.size(), &inc);
    if (st._errno == EINVAL) {
        return "incomplete";
    }
    if (st._errno != 0) {
        return "illegal";
    }
    if (read != static_cast<int32_t>(bytes.size())) {
        return "more than one character";
    }
    uint32_t ucs4 = 0;
    size_t len = 0;
    if (big5p_source_inc_to_ucs4(&ucs4, &len, inc) <= 0) {
        return "illegal";
    }
    char text[16];
    snprintf(text, sizeof text, "U+%04X", ucs4);
    return text;
}

void print_unit(const std::vector<unsigned char> &bytes) {
    for (unsigned char b : bytes) {
        printf("%02X", b);
    }
    printf(" %s\n", decoding_of(bytes).c_str());
}

}  // namespace

int main() {
    for (unsigned byte = 0x00; byte <= 0xFF; ++byte) {
        print_unit({static_cast<unsigned char>(byte)});
    }
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
            print_unit({static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)});
        }
    }
    return ferror(stdout) ? 1 : 0;
}
