// Helpers shared by the codec tests: byte strings, output buffers and the
// message an assertion failure prints.
#ifndef TESTS_CODECS_CODEC_TEST_SUPPORT_H
#define TESTS_CODECS_CODEC_TEST_SUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "generic_iconv/generic_iconv.h"

namespace codec_test {

using Bytes = std::vector<unsigned char>;

// Preset into inc and UCS-4 cells, so that a cell the code must leave alone
// shows whether it was written.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
constexpr size_t UNTOUCHED_LEN = 0xBAD;
constexpr unsigned char UNTOUCHED_BYTE = 0xEE;

// Extended regex matching the C library's report of a failed assertion on expr.
inline std::string assertion_failure_regex(std::string_view expr) {
    std::string regex = "Assertion `";
    for (char c : expr) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) {
            regex += '\\';
        }
        regex += c;
    }
    return regex + "' failed";
}

// An output buffer of size bytes, none written yet.
inline Bytes untouched_buffer(size_t size) {
    return Bytes(size, UNTOUCHED_BYTE);
}

// The buffer a writer should leave: written first, the rest untouched.
inline Bytes buffer_after_writing(const Bytes &written, size_t size) {
    Bytes buffer = untouched_buffer(size);
    std::copy(written.begin(), written.end(), buffer.begin());
    return buffer;
}

}  // namespace codec_test

#endif  // TESTS_CODECS_CODEC_TEST_SUPPORT_H
