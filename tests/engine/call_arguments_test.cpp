// How _icv_iconv treats null pointers in its arguments: a null descriptor,
// the flush/reset test, and the pointers a conversion call needs.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/call_argument_cases.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Runs _icv_iconv once for each entry of ARGUMENT_CASES, on a fresh set of arguments that the
// entry's shape function has altered. The result, errno and the caller's pointers and counts are
// compared with what the entry states. An ordinary call on the same descriptor must then convert
// one letter, also when the tested call was given a null descriptor instead.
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
    // Saved at once, since the gtest checks that follow may themselves change errno.
    const int error = errno;
    EXPECT_EQ(result, c.result);
    if (c.result == ICV_FAILED) {
        EXPECT_EQ(error, c.error);
    }
    // One letter converts to the single byte 0x41, so the output pointer moves by exactly one;
    // otherwise nothing the caller passed may have moved.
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
