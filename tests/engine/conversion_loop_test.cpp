// The per-character pipeline and every way a conversion call ends, with the
// behaviour word 0.
#include <errno.h>
#include <gtest/gtest.h>

#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Runs a table of conversion scenarios, one parameterized test per row, against the API that
// linked_api() returns. A row holds its name, the behaviour word and the calls to make in order,
// each with the output bytes, the errno and input bytes left or the count of non-identical
// characters it must give. The rows pin how output room, byte order marks, illegal units and cut
// input interact. AMPLE is the room in bytes for rows where space must not be what ends the call.
constexpr size_t AMPLE = 64;

// The last argument of fails() is input bytes left, not characters: 0x0041, 0x4E00 with room 2
// writes 0x41, then A4 40 does not fit in the one byte remaining, so the 2 bytes of 0x4E00 stay.
// The second argument of ok() is the count for that call alone: 0x00E9, 0x0041, 0x00E9 with room 1
// stops after one 0x3F, and the resumed call returns 1, not 2.
std::vector<scenario> conversion_loop_cases() {
    // Rows with two possible endings fix which one wins. With room used up, E2BIG comes before
    // EINVAL for an odd last byte, and even before a byte order mark that would write nothing.
    // After EINVAL the caller passes the leftover byte again: 0x4E is left by the first call and
    // leads the input of the second.
    return {
        {"empty_input_returns_0_and_changes_nothing", 0, {convert({}, 10, ok({}))}},
        {"empty_input_with_room_0_is_no_E2BIG", 0, {convert({}, 0, ok({}))}},
        {"room_0_with_input_left_is_E2BIG_and_consumes_nothing",
         0,
         {convert(ucs2_text("A"), 0, fails({}, E2BIG, 2))}},
        {"ascii_and_cjk_in_one_call",
         0,
         {convert(ucs2({0x0041, 0x4E00}), 10, ok({0x41, 0xA4, 0x40}))}},
        {"cjk_across_the_table",
         0,
         {convert(ucs2({0x00A7, 0x3000, 0x9FA5, 0x9FA6, 0xFFE5}), AMPLE,
                  ok({0xA1, 0xB1, 0xA1, 0x40, 0xF5, 0x8E, 0xF9, 0xFE, 0xA2, 0x44}))}},
        {"two_byte_character_is_never_split", 0, {convert(ucs2({0x4E00}), 1, fails({}, E2BIG, 2))}},
        {"E2BIG_leaves_the_character_unconsumed",
         0,
         {convert(ucs2({0x0041, 0x4E00}), 2, fails({0x41}, E2BIG, 2))}},
        {"input_ending_as_the_room_runs_out_succeeds",
         0,
         {convert(ucs2({0x0041, 0x4E00}), 3, ok({0x41, 0xA4, 0x40}))}},
        {"E2BIG_resume_carries_on_and_counts_only_its_own_characters",
         0,
         {convert(ucs2({0x00E9, 0x0041, 0x00E9}), 1, fails({0x3F}, E2BIG, 4)),
          resume(10, ok({0x41, 0x3F}, 1))}},
        {"E2BIG_after_a_non_identical_character_keeps_it_converted",
         0,
         {convert(ucs2({0x00E9, 0x4E00}), 2, fails({0x3F}, E2BIG, 2)),
          resume(2, ok({0xA4, 0x40}, 0))}},
        {"room_used_up_before_a_byte_order_mark_is_E2BIG",
         0,
         {convert(ucs2({0x0041, 0xFEFF}), 1, fails({0x41}, E2BIG, 2)), resume(1, ok({}))}},
        {"non_identical_is_replaced_and_counted",
         0,
         {convert(ucs2({0x00A0}), AMPLE, ok({0x3F}, 1))}},
        {"each_non_identical_character_counts",
         0,
         {convert(ucs2({0x00A0, 0x00A0}), AMPLE, ok({0x3F, 0x3F}, 2))}},
        {"only_non_identical_characters_count",
         0,
         {convert(ucs2({0x0041, 0x00E9, 0x4E00, 0x00C0, 0x007F, 0x0080}), AMPLE,
                  ok({0x41, 0x3F, 0xA4, 0x40, 0x3F, 0x7F, 0x3F}, 3))}},
        {"FFFD_is_non_identical", 0, {convert(ucs2({0xFFFD}), AMPLE, ok({0x3F}, 1))}},
        {"byte_order_mark_is_consumed_without_output",
         0,
         {convert(ucs2({0xFEFF, 0x0041}), AMPLE, ok({0x41}))}},
        {"byte_order_mark_inside_the_input_is_dropped",
         0,
         {convert(ucs2({0x0041, 0xFEFF, 0x0042}), AMPLE, ok({0x41, 0x42}))}},
        {"byte_order_mark_alone_writes_nothing", 0, {convert(ucs2({0xFEFF}), AMPLE, ok({}))}},
        {"NUL_is_written_as_one_zero_byte", 0, {convert(ucs2({0x0000}), AMPLE, ok({0x00}))}},
        {"NUL_does_not_end_an_ordinary_conversion",
         0,
         {convert(ucs2({0x0041, 0x0000, 0x0042}), AMPLE, ok({0x41, 0x00, 0x42}))}},
        {"surrogate_fails_with_EILSEQ_at_its_first_byte",
         0,
         {convert(ucs2({0xD800}), AMPLE, fails({}, EILSEQ, 2))}},
        {"EILSEQ_keeps_what_was_converted_before",
         0,
         {convert(ucs2({0x0041, 0xD800, 0x0042}), AMPLE, fails({0x41}, EILSEQ, 4))}},
        {"surrogate_pair_stops_at_its_first_half",
         0,
         {convert(ucs2({0xD83D, 0xDE00}), AMPLE, fails({}, EILSEQ, 4))}},
        {"swapped_byte_order_mark_is_illegal",
         0,
         {convert(ucs2({0xFFFE, 0x0041}), AMPLE, fails({}, EILSEQ, 4))}},
        {"FFFF_is_illegal", 0, {convert(ucs2({0x0041, 0xFFFF}), AMPLE, fails({0x41}, EILSEQ, 2))}},
        {"call_after_EILSEQ_meets_the_same_unit_again",
         0,
         {convert(ucs2({0x0041, 0xDC00}), AMPLE, fails({0x41}, EILSEQ, 2)),
          resume(AMPLE, fails({}, EILSEQ, 2))}},
        {"odd_final_byte_is_EINVAL_with_that_byte_left",
         0,
         {convert(join({ucs2({0x0041}), {0x00}}), AMPLE, fails({0x41}, EINVAL, 1))}},
        {"single_byte_is_EINVAL", 0, {convert({0x41}, AMPLE, fails({}, EINVAL, 1))}},
        {"EINVAL_remainder_completed_in_the_next_call",
         0,
         {convert({0x00, 0x41, 0x4E}, AMPLE, fails({0x41}, EINVAL, 1)),
          convert({0x4E, 0x00}, AMPLE, ok({0xA4, 0x40}))}},
        {"odd_final_byte_after_room_ran_out_is_E2BIG",
         0,
         {convert(join({ucs2({0x0041}), {0x00}}), 1, fails({0x41}, E2BIG, 1))}},
    };
}

// Holds no state of its own, so rows share nothing through the fixture.
class ConversionLoop : public testing::TestWithParam<scenario> {};

TEST_P(ConversionLoop, GivesExactlyTheStatedOutcome) {
    run_scenario(linked_api(), GetParam());
}

// ValuesIn copies the rows, so the temporary vector may go away. Googletest needs the generated
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BehaviourWord0, ConversionLoop, testing::ValuesIn(conversion_loop_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
