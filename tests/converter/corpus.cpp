/*
 * Converts UTF-8 text to UCS-2BE in a single iconv(3) call, and reports a failure as
 * std::system_error with the byte offset reached.
 */
#include "tests/converter/corpus.h"

#include <iconv.h>

#include <system_error>

namespace converter_test {

std::string utf8_to_ucs2be(const std::string &utf8) {
    iconv_t cd = iconv_open("UCS-2BE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::system_error(errno, std::generic_category(), "iconv_open");
    }
    // Two bytes for each UTF-8 byte are enough: ASCII grows from 1 to 2, a three-byte character
    // shrinks to 2.
    std::string out(utf8.size() * 2, '\0');
    char *in_ptr = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // Saved first because iconv_close may overwrite errno.
    int error = errno;
    iconv_close(cd);
    if (result == static_cast<size_t>(-1)) {
        throw std::system_error(error, std::generic_category(),
                                "UTF-8 to UCS-2BE at byte " + std::to_string(in_ptr - utf8.data()));
    }
    out.resize(out.size() - out_left);
    return out;
}

}  // namespace converter_test
