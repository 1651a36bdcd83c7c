// The shapes of _icv_iconv's arguments, with each pointer replaceable by
// null, and what a call given each shape returns, whatever the module.
#ifndef TESTS_ENGINE_CALL_ARGUMENT_CASES_H
#define TESTS_ENGINE_CALL_ARGUMENT_CASES_H

#include <errno.h>
#include <stddef.h>

#include <algorithm>
#include <ostream>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

// The caller's values, with each pointer replaceable by null. The input is
// "A" in the source encoding, UCS-2BE unless given.
struct arguments {
    arguments() : arguments(bytes{0x00, 0x41}) {}
    // At most sizeof(in_bytes): GCC's -O3 cannot see that every letter fits.
    explicit arguments(const bytes &letter_a)
        : in_left(std::min(letter_a.size(), sizeof(in_bytes))) {
        std::copy_n(letter_a.begin(), in_left, in_bytes);
    }

    char in_bytes[4] = {};
    char *in = in_bytes;
    size_t in_left;
    char out_bytes[4] = {};
    char *out = out_bytes;
    size_t room = sizeof(out_bytes);

    char **inbuf = &in;
    size_t *inbytesleft = &in_left;
    char **outbuf = &out;
    size_t *outbytesleft = &room;
};

struct argument_case {
    const char *name;
    bool null_descriptor;
    void (*shape)(arguments &a);
    size_t result;
    int error;      // checked when the result is ICV_FAILED
    bool converts;  // whether the input is converted ("A" written, all consumed)
};

inline void PrintTo(const argument_case &c, std::ostream *os) {
    *os << c.name;
}

inline const argument_case ARGUMENT_CASES[] = {
    {"null_descriptor_in_a_conversion_is_EBADF", true, [](arguments &) {}, ICV_FAILED, EBADF,
     false},
    {"null_descriptor_in_a_flush_is_EBADF", true, [](arguments &a) { a.inbuf = nullptr; },
     ICV_FAILED, EBADF, false},
    {"null_inbytesleft_in_a_conversion_is_EINVAL", false,
     [](arguments &a) { a.inbytesleft = nullptr; }, ICV_FAILED, EINVAL, false},
    {"null_outbuf_in_a_conversion_is_EINVAL", false, [](arguments &a) { a.outbuf = nullptr; },
     ICV_FAILED, EINVAL, false},
    {"null_outbytesleft_in_a_conversion_is_EINVAL", false,
     [](arguments &a) { a.outbytesleft = nullptr; }, ICV_FAILED, EINVAL, false},
    {"null_output_pointer_with_room_is_EINVAL", false, [](arguments &a) { a.out = nullptr; },
     ICV_FAILED, EINVAL, false},
    {"null_output_pointer_without_room_is_E2BIG", false,
     [](arguments &a) {
         a.out = nullptr;
         a.room = 0;
     },
     ICV_FAILED, E2BIG, false},
    {"valid_arguments_convert", false, [](arguments &) {}, 0, 0, true},
    {"null_inbuf_is_a_flush", false, [](arguments &a) { a.inbuf = nullptr; }, 0, 0, false},
    {"null_input_pointer_is_a_flush", false, [](arguments &a) { a.in = nullptr; }, 0, 0, false},
    {"flush_may_have_a_null_inbytesleft", false,
     [](arguments &a) {
         a.inbuf = nullptr;
         a.inbytesleft = nullptr;
     },
     0, 0, false},
    {"reset_may_have_null_outbuf_and_outbytesleft", false,
     [](arguments &a) {
         a.inbuf = nullptr;
         a.outbuf = nullptr;
         a.outbytesleft = nullptr;
     },
     0, 0, false},
    {"reset_may_have_a_null_output_pointer_and_outbytesleft", false,
     [](arguments &a) {
         a.inbuf = nullptr;
         a.out = nullptr;
         a.outbytesleft = nullptr;
     },
     0, 0, false},
    {"flush_with_an_output_buffer_but_null_outbytesleft_is_EINVAL", false,
     [](arguments &a) {
         a.inbuf = nullptr;
         a.outbytesleft = nullptr;
     },
     ICV_FAILED, EINVAL, false},
};

}  // namespace icv_test

#endif  // TESTS_ENGINE_CALL_ARGUMENT_CASES_H
