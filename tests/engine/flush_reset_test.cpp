// Calls without input: a flush writes the characters held from an unfinished
// escape sequence and resets; a reset without an output buffer keeps them.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Room larger than any output expected here, so a case that means to run out of room states its
// own smaller figure.
constexpr size_t AMPLE = 64;
constexpr uint32_t IL = BEH_ILLEGAL_FROM_HEX;

// Leaves I, L and a hyphen held.
step hold_three() {
    // The three characters match the start of an IL--xx sequence, so with the IL bit set the call
    // takes them in and writes nothing. The steps that follow depend on exactly these three being
    // held.
    return convert(ucs2_text("IL-"), AMPLE, ok({}));
}

std::vector<scenario> flush_reset_cases() {
    return {
        {"flush_with_nothing_held_writes_nothing_even_without_room", 0, {flush(0, ok({}))}},
        {"flush_and_reset_of_an_unused_descriptor", IL, {flush(AMPLE, ok({})), reset()}},
        {"flush_writes_held_characters_as_they_are", IL, {hold_three(), flush(3, ok(text("IL-")))}},
        {"flush_leaves_nothing_held",
         IL,
         {hold_three(), flush(AMPLE, ok(text("IL-"))), flush(AMPLE, ok({})),
          convert(ucs2_text("-41"), AMPLE, ok(text("-41")))}},
        {"flush_without_room_for_all_writes_nothing_and_keeps_them",
         IL,
         {hold_three(), flush(2, fails({}, E2BIG, 0)), flush(3, ok(text("IL-")))}},
        {"flush_never_decodes_a_held_sequence",
         BEH_NON_ID_FROM_HEX,
         {convert(ucs2_text("NI--4"), AMPLE, ok({})), flush(4, fails({}, E2BIG, 0)),
          flush(5, ok(text("NI--4")))}},
        {"empty_conversion_call_keeps_held_characters",
         IL,
         {hold_three(), convert({}, AMPLE, ok({})), flush(3, ok(text("IL-")))}},
        {"reset_keeps_held_characters",
         IL,
         {hold_three(), reset(), convert(ucs2_text("-41"), AMPLE, ok(text("A")))}},
        {"flush_after_a_conversion_that_failed_with_E2BIG",
         IL,
         {hold_three(), convert(ucs2_text("XY"), 2, fails(text("IL"), E2BIG, 4)),
          flush(3, ok(text("-"))), resume(AMPLE, ok(text("XY")))}},
        {"flush_writes_held_characters_whatever_the_word_says_now",
         IL,
         {hold_three(), control(CTL_SET_BEHAVIOR, 0), flush(3, ok(text("IL-")))}},
        {"flush_after_EILSEQ_succeeds",
         0,
         {convert(ucs2({0xD800}), AMPLE, fails({}, EILSEQ, 2)), flush(0, ok({}))}},
        {"flush_after_EINVAL_succeeds_and_the_byte_is_read_again",
         0,
         {convert({0x00, 0x41, 0x4E}, AMPLE, fails({0x41}, EINVAL, 1)), flush(AMPLE, ok({})),
          resume(AMPLE, fails({}, EINVAL, 1))}},
        {"conversion_goes_on_normally_after_a_reset",
         0,
         {convert(ucs2({0x0041}), AMPLE, ok({0x41})), reset(),
          convert(ucs2({0xFEFF, 0x4E00}), AMPLE, ok({0xA4, 0x40}))}},
    };
}

// No state is shared between cases, because run_scenario opens a fresh descriptor for each one.
class FlushReset : public testing::TestWithParam<scenario> {};

TEST_P(FlushReset, GivesExactlyTheStatedOutcome) {
    run_scenario(linked_api(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(CallsWithoutInput, FlushReset, testing::ValuesIn(flush_reset_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
