// _icv_iconvctl's requests, each with the word it is made on and what it
// leaves in the word and in *arg, whatever the module.
#ifndef TESTS_ENGINE_BEHAVIOUR_CONTROL_CASES_H
#define TESTS_ENGINE_BEHAVIOUR_CONTROL_CASES_H

#include <errno.h>
#include <limits.h>
#include <stdint.h>

#include <ostream>

#include "generic_iconv/icv_contract.h"

namespace icv_test {

// The table pairs a call on a descriptor with everything that may be seen afterwards: the return
// value, errno, the caller's int and the behaviour word. Requests that read must leave the word as
// it was, requests that set must leave the int as it was, and unsupported ones must change
// neither. A parameterised test takes the rows one at a time, using their names for its output.
// UNTOUCHED_ARG differs from every value a reading request stores here, so a store that did not
// happen, or one after a failure, shows up.
inline constexpr int UNTOUCHED_ARG = 0x5A5A;

// Rows fill these fields by position. Five of them in a row are ints, so two swapped values would
// still compile and only change what is tested.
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

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ctl_case;
// otherwise a failure prints the struct's raw bytes.
inline void PrintTo(const ctl_case &c, std::ostream *os) {
    *os << c.name;
}

// Braces reject a constant such as 0x80000001u for an int field as narrowing. The cast keeps the
// bits, giving -2147483647.
constexpr int as_int(uint32_t word) {
    return static_cast<int>(word);
}

// For example, setting discard with 5 on 0x80000001 adds 0x900, giving 0x80000901, while the int
// stays 5: any non-zero value means on, negative ones too. Words made with ~ have every bit but
// those asked about, so a getter that tests a wrong bit returns 1 instead of 0.
inline const ctl_case CTL_CASES[] = {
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

}  // namespace icv_test

#endif  // TESTS_ENGINE_BEHAVIOUR_CONTROL_CASES_H
