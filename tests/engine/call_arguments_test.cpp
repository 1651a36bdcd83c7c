// How _icv_iconv treats null pointers in its arguments: a null descriptor,
// the flush/reset test, and the pointers a conversion call needs.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// The caller's values, with each pointer replaceable by null.
struct arguments {
    char in_bytes[2] = {0x00, 0x41};
    char *in = in_bytes;
    size_t in_left = 2;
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
    bool converts;  // whether the input is converted (41 written, all consumed)
};

void PrintTo(const argument_case &c, std::ostream *os) {
    *os << c.name;
}

const argument_case ARGUMENT_CASES[] = {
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

class CallArguments : public testing::TestWithParam<argument_case> {};

TEST_P(CallArguments, AreTreatedAsStated) {
    const argument_case &c = GetParam();
    void *cd = _icv_open();
    ASSERT_NE(cd, icv_open_failure());
    arguments a;
    c.shape(a);
    const arguments before = a;
    errno = 0;
    const size_t result = _icv_iconv(c.null_descriptor ? nullptr : cd, a.inbuf, a.inbytesleft,
                                     a.outbuf, a.outbytesleft);
    const int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.result == ICV_FAILED) {
        EXPECT_EQ(error, c.error);
    }
    if (c.converts) {
        EXPECT_EQ(a.out, a.out_bytes + 1);
        EXPECT_EQ(a.out_bytes[0], 0x41);
        EXPECT_EQ(a.in_left, 0u);
    } else {
        EXPECT_EQ(a.in, before.in);
        EXPECT_EQ(a.in_left, before.in_left);
        EXPECT_EQ(a.out, before.out);
        EXPECT_EQ(a.room, before.room);
    }
    // A rejected call leaves the descriptor usable.
    arguments fresh;
    EXPECT_EQ(_icv_iconv(cd, fresh.inbuf, fresh.inbytesleft, fresh.outbuf, fresh.outbytesleft), 0u);
    EXPECT_EQ(fresh.out_bytes[0], 0x41);
    _icv_close(cd);
}

INSTANTIATE_TEST_SUITE_P(IcvIconv, CallArguments, testing::ValuesIn(ARGUMENT_CASES),
                         [](const testing::TestParamInfo<argument_case> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace icv_test
