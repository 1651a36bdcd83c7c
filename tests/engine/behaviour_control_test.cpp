// _icv_iconvctl: each request's effect on the behaviour word and on *arg.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/behaviour_control_cases.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Control calls run on descriptors of the linked module, first with the table's rows, each on a
// session of its own opened with the row's word. Two further tests pass a null descriptor or a
// null argument with requests 0 to 8, which settles which error comes first. The last group
// converts text under words whose set bits must not alter ordinary conversion, comparing with
// fixed expected output.
class BehaviourControl : public testing::TestWithParam<ctl_case> {};

TEST_P(BehaviourControl, ChangesExactlyWhatTheRequestNames) {
    const ctl_case &c = GetParam();
    session d(linked_api(), c.word);
    ASSERT_TRUE(d.is_open());
    // The row is const and the call writes through the pointer, so it gets a copy.
    int arg = c.arg;
    // Opening the session may leave a value in errno; clearing it ensures that the error checked
    // below comes from this call.
    errno = 0;
    EXPECT_EQ(d.control(c.request, &arg), c.result);
    if (c.result == -1) {
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(arg, c.arg_after);
    EXPECT_EQ(d.behaviour(), c.word_after);
}

INSTANTIATE_TEST_SUITE_P(Requests, BehaviourControl, testing::ValuesIn(CTL_CASES),
                         [](const testing::TestParamInfo<ctl_case> &i) {
                             return std::string(i.param.name);
                         });

TEST(BehaviourControlArguments, NullDescriptorIsEBADFForEveryRequest) {
    // The range takes in 0 and 8, which fail with ENOTSUP on an open descriptor; EBADF here means
    // the descriptor is checked before the request.
    for (int request = 0; request <= 8; ++request) {
        int arg = UNTOUCHED_ARG;
        errno = 0;
        EXPECT_EQ(_icv_iconvctl(nullptr, request, &arg), -1) << "request " << request;
        EXPECT_EQ(errno, EBADF) << "request " << request;
        EXPECT_EQ(arg, UNTOUCHED_ARG) << "request " << request;
    }
}

TEST(BehaviourControlArguments, NullArgIsEINVALAndLeavesTheWord) {
    session d(linked_api(), 0x80000901u);
    ASSERT_TRUE(d.is_open());
    // One session serves all nine requests, so a setter that wrote before checking its argument
    // would be caught by the comparison after the loop. For 0 and 8, EINVAL must win over ENOTSUP.
    for (int request = 0; request <= 8; ++request) {
        errno = 0;
        EXPECT_EQ(d.control(request, nullptr), -1) << "request " << request;
        EXPECT_EQ(errno, EINVAL) << "request " << request;
    }
    EXPECT_EQ(d.behaviour(), 0x80000901u);
}

// Bits that only string conversion or nothing at all reads.
std::vector<scenario> inert_bit_cases() {
    return {
        {"skip_nul_has_no_effect_on_ordinary_conversion",
         BEH_STR_SKIP_NUL,
         {convert(ucs2({0x0041, 0x0000, 0x0042}), 10, ok({0x41, 0x00, 0x42}))}},
        {"undefined_bits_have_no_effect",
         0xFFFF80FCu,
         {convert(ucs2({0x0041, 0x00E9, 0x0000, 0x4E00}), 10,
                  ok({0x41, 0x3F, 0x00, 0xA4, 0x40}, 1)),
          convert(ucs2({0xD800}), 10, fails({}, EILSEQ, 2))}},
    };
}

class InertBits : public testing::TestWithParam<scenario> {};

// No run with word 0 takes place here: the scenarios spell out its results, such as U+00E9
// becoming 0x3F with a count of 1.
TEST_P(InertBits, LeaveConversionAsWithWord0) {
    run_scenario(linked_api(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(BehaviourWord, InertBits, testing::ValuesIn(inert_bit_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
