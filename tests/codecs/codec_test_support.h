// Helpers shared by the codec tests: byte strings, output buffers and the
// message an assertion failure prints.
#ifndef TESTS_CODECS_CODEC_TEST_SUPPORT_H
#define TESTS_CODECS_CODEC_TEST_SUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <ostream>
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

// A reader's case: the bytes, what it returns, stores in _errno and in the
// inc cell.
struct read_case {
    std::string name;
    Bytes input;
    int32_t result;
    int32_t error;
    uint32_t inc;  // UNTOUCHED when the cell must not be written
};

// An inc_to_ucs4 case: the inc, the result, the UCS-4 value and length.
struct inc_to_ucs4_case {
    std::string name;
    uint32_t inc;
    int32_t result;
    uint32_t ucs4;  // UNTOUCHED when no value is stored
    size_t len;     // UNTOUCHED_LEN when no value is stored
};

// Names the case in failure messages.
inline void PrintTo(const read_case &c, std::ostream *os) {
    *os << c.name;
}

inline void PrintTo(const inc_to_ucs4_case &c, std::ostream *os) {
    *os << c.name;
}

}  // namespace codec_test

#endif  // TESTS_CODECS_CODEC_TEST_SUPPORT_H
