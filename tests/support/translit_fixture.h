// The transliteration library the tests load in place of the system's: a
// fixed behaviour per code, each one a case the engine has to get right.
#ifndef TESTS_SUPPORT_TRANSLIT_FIXTURE_H
#define TESTS_SUPPORT_TRANSLIT_FIXTURE_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "generic_iconv/translit.h"

namespace translit_fixture {

// Codes with a behaviour of their own; every other code gets result 0.
constexpr uint32_t ONE_VALUE = 0x00E9;         // "e"
constexpr uint32_t TWO_VALUES = 0x00C6;        // "AE"
constexpr uint32_t TO_NOTHING = 0x2603;        // success with length 0
constexpr uint32_t DECLINED = 0x00C0;          // result 0
constexpr uint32_t SECOND_NON_ID = 0x00E8;     // "e", then U+00E9, non-identical
constexpr uint32_t UNALIGNED_LENGTH = 0x00EA;  // "ee" written, length 6 stored
constexpr uint32_t OVERLONG_LENGTH = 0x00EB;   // a full buffer, length 4 beyond it stored
constexpr uint32_t FULL_BUFFER = 0x00EC;       // TRANSLIT_BUF_BYTES of "x"
// A full buffer of U+4E00, two bytes each in BIG5+: the longest output one
// character can have.
constexpr uint32_t FULL_BUFFER_OF_CODES = 0x00ED;

using values = std::array<uint32_t, TRANSLIT_BUF_CHARS>;

// What transliterate does for one code. With result 0 it writes nothing and
// leaves the length cell alone.
struct behaviour {
    uint32_t code;
    int result;         // returned
    size_t stored_len;  // stored through the length pointer, in bytes
    size_t written;     // values written to the buffer, never beyond its capacity
    values buffer;      // the first `written` of them
};

constexpr values values_of(std::initializer_list<uint32_t> list) {
    values v{};
    std::copy(list.begin(), list.end(), v.begin());
    return v;
}

constexpr values all_of(uint32_t value) {
    values v{};
    v.fill(value);
    return v;
}

constexpr behaviour BEHAVIOURS[] = {
    {ONE_VALUE, 1, 4, 1, values_of({'e'})},
    {TWO_VALUES, 1, 8, 2, values_of({'A', 'E'})},
    {TO_NOTHING, 1, 0, 0, values_of({})},
    {DECLINED, 0, 0, 0, values_of({})},
    {SECOND_NON_ID, 1, 8, 2, values_of({'e', 0x00E9})},
    {UNALIGNED_LENGTH, 1, 6, 2, values_of({'e', 'e'})},
    {OVERLONG_LENGTH, 1, TRANSLIT_BUF_BYTES + 4, TRANSLIT_BUF_CHARS, all_of('x')},
    {FULL_BUFFER, 1, TRANSLIT_BUF_BYTES, TRANSLIT_BUF_CHARS, all_of('x')},
    {FULL_BUFFER_OF_CODES, 1, TRANSLIT_BUF_BYTES, TRANSLIT_BUF_CHARS, all_of(0x4E00)},
};

constexpr bool keeps_within_buffer() {
    return std::all_of(std::begin(BEHAVIOURS), std::end(BEHAVIOURS),
                       [](const behaviour &b) { return b.written <= TRANSLIT_BUF_CHARS; });
}
static_assert(keeps_within_buffer(), "the fixture never writes beyond the engine's buffer");

// The behaviour for a code, or null for the codes that get result 0.
constexpr const behaviour *find_behaviour(uint32_t code) {
    for (const behaviour &b : BEHAVIOURS) {
        if (b.code == code) {
            return &b;
        }
    }
    return nullptr;
}

// Names to dlsym when the fixture is reached through a handle.
constexpr const char *CALLS_SYMBOL = "translit_fixture_calls";
constexpr const char *RESET_CALLS_SYMBOL = "translit_fixture_reset_calls";

}  // namespace translit_fixture

extern "C" {

// The call contract of generic_iconv/translit.h, with the behaviours above.
__attribute__((visibility("default"))) int transliterate(uint32_t *out, size_t *out_len,
                                                         const uint32_t *ucs4, size_t ucs4_len);
// Calls of transliterate since the library was loaded or the count was reset.
__attribute__((visibility("default"))) int translit_fixture_calls(void);
__attribute__((visibility("default"))) void translit_fixture_reset_calls(void);

using translit_fixture_calls_fn = int (*)(void);
using translit_fixture_reset_calls_fn = void (*)(void);

}  // extern "C"

#endif  // TESTS_SUPPORT_TRANSLIT_FIXTURE_H
