// _icv_iconvctl: each request's effect on the behaviour word and on *arg.
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr int UNTOUCHED_ARG = 0x5A5A;

struct ctl_case {
    const char *name;
    uint32_t word;  // behaviour word at open
    int request;
    int arg;
    int result;
    int error;  // checked when the result is -1
    int arg_after;
    uint32_t word_after;
};

void PrintTo(const ctl_case &c, std::ostream *os) {
    *os << c.name;
}

constexpr int as_int(uint32_t word) {
    return static_cast<int>(word);
}

const ctl_case CTL_CASES[] = {
    {"get_behavior_gives_the_whole_word_with_undefined_bits", 0x80000001u, CTL_GET_BEHAVIOR,
     UNTOUCHED_ARG, 0, 0, as_int(0x80000001u), 0x80000001u},
    {"get_discard_sees_illegal_discard", BEH_ILLEGAL_DISCARD, CTL_GET_DISCARD, UNTOUCHED_ARG, 0, 0,
     1, BEH_ILLEGAL_DISCARD},
    {"get_discard_sees_non_id_discard", BEH_NON_ID_DISCARD, CTL_GET_DISCARD, UNTOUCHED_ARG, 0, 0, 1,
     BEH_NON_ID_DISCARD},
    {"get_discard_ignores_every_other_bit", ~BEH_DISCARD_PAIR, CTL_GET_DISCARD, UNTOUCHED_ARG, 0, 0,
     0, ~BEH_DISCARD_PAIR},
    {"get_translit_stores_1_not_the_bit", BEH_NON_ID_TRANSLIT, CTL_GET_TRANSLIT, UNTOUCHED_ARG, 0,
     0, 1, BEH_NON_ID_TRANSLIT},
    {"get_translit_ignores_every_other_bit", ~BEH_NON_ID_TRANSLIT, CTL_GET_TRANSLIT, UNTOUCHED_ARG,
     0, 0, 0, ~BEH_NON_ID_TRANSLIT},
    {"set_behavior_stores_all_32_bits", BEH_ILLEGAL_DISCARD, CTL_SET_BEHAVIOR, -1, 0, 0, -1,
     0xFFFFFFFFu},
    {"set_behavior_0_clears_the_word", 0xFFFFFFFFu, CTL_SET_BEHAVIOR, 0, 0, 0, 0, 0},
    {"set_discard_5_sets_exactly_the_pair", 0x80000001u, CTL_SET_DISCARD, 5, 0, 0, 5, 0x80000901u},
    {"set_discard_minus_1_sets_the_pair", 0, CTL_SET_DISCARD, -1, 0, 0, -1, BEH_DISCARD_PAIR},
    {"set_discard_completes_a_half_set_pair", BEH_ILLEGAL_DISCARD, CTL_SET_DISCARD, 1, 0, 0, 1,
     BEH_DISCARD_PAIR},
    {"set_discard_0_clears_both_and_nothing_else", 0xFFFFFFFFu, CTL_SET_DISCARD, 0, 0, 0, 0,
     ~BEH_DISCARD_PAIR},
    {"set_discard_0_clears_illegal_discard", BEH_ILLEGAL_DISCARD, CTL_SET_DISCARD, 0, 0, 0, 0, 0},
    {"set_translit_1_adds_the_bit", BEH_STR_SKIP_NUL, CTL_SET_TRANSLIT, 1, 0, 0, 1,
     BEH_STR_SKIP_NUL | BEH_NON_ID_TRANSLIT},
    {"set_translit_0_removes_the_bit", BEH_STR_SKIP_NUL | BEH_NON_ID_TRANSLIT, CTL_SET_TRANSLIT, 0,
     0, 0, 0, BEH_STR_SKIP_NUL},
    {"set_translit_any_non_zero_value_sets_it", 0, CTL_SET_TRANSLIT, INT_MIN, 0, 0, INT_MIN,
     BEH_NON_ID_TRANSLIT},
    {"get_reserved_is_0", 0xFFFFFFFFu, CTL_GET_RESERVED, UNTOUCHED_ARG, 0, 0, 0, 0xFFFFFFFFu},
    {"request_0_is_not_supported", 0x1234u, 0, UNTOUCHED_ARG, -1, ENOTSUP, UNTOUCHED_ARG, 0x1234u},
    {"request_8_is_not_supported", 0x1234u, 8, UNTOUCHED_ARG, -1, ENOTSUP, UNTOUCHED_ARG, 0x1234u},
    {"request_minus_1_is_not_supported", 0x1234u, -1, UNTOUCHED_ARG, -1, ENOTSUP, UNTOUCHED_ARG,
     0x1234u},
    {"request_INT_MIN_is_not_supported", 0x1234u, INT_MIN, UNTOUCHED_ARG, -1, ENOTSUP,
     UNTOUCHED_ARG, 0x1234u},
    {"request_INT_MAX_is_not_supported", 0x1234u, INT_MAX, UNTOUCHED_ARG, -1, ENOTSUP,
     UNTOUCHED_ARG, 0x1234u},
};

class BehaviourControl : public testing::TestWithParam<ctl_case> {};

TEST_P(BehaviourControl, ChangesExactlyWhatTheRequestNames) {
    const ctl_case &c = GetParam();
    session d(linked_api(), c.word);
    ASSERT_TRUE(d.is_open());
    int arg = c.arg;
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

TEST_P(InertBits, LeaveConversionAsWithWord0) {
    run_scenario(linked_api(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(BehaviourWord, InertBits, testing::ValuesIn(inert_bit_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
