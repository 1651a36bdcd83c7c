// A Unicode code point as a test parameter, printed as U+XXXX.
#ifndef TESTS_SUPPORT_CODE_POINT_H
#define TESTS_SUPPORT_CODE_POINT_H

#include <stdint.h>
#include <stdio.h>

#include <ostream>
#include <string>

namespace icv_test {

struct code_point {
    uint32_t value;

    // Implicit, so that a table of plain values can be a parameter list.
    constexpr code_point(uint32_t v) : value(v) {}
};

// "U0041": a valid part of a test name.
inline std::string test_name_of(code_point c) {
    char name[16];
    snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(c.value));
    return name;
}

inline void PrintTo(code_point c, std::ostream *os) {
    char shown[16];
    snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(c.value));
    *os << shown;
}

}  // namespace icv_test

#endif  // TESTS_SUPPORT_CODE_POINT_H
