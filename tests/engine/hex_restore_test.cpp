// Restoring "IL--xx" and "NI--xx" escapes found in the input, within one call
// and with the characters of a sequence held from one call to the next.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Enough for every case that is not about room; the longest output here is the 12 bytes of an
// escape pair left as it is.
constexpr size_t AMPLE = 64;
// Behaviour words for a descriptor. This bit makes only the NI prefix special: with it alone,
// IL--41 comes out as the same six characters.
constexpr uint32_t NI = BEH_NON_ID_FROM_HEX;
// The counterpart for the IL prefix. The two can be combined with a bitwise or, and then either
// prefix may start a sequence, even one that begins inside a failed match of the other.
constexpr uint32_t IL = BEH_ILLEGAL_FROM_HEX;

std::vector<scenario> hex_restore_cases() {
    return {
        {"two_escapes_restore_a_big5p_character",
         NI,
         {convert(ucs2_text("NI--A4NI--40"), AMPLE, ok({0xA4, 0x40}))}},
        {"lower_case_digits_are_restored",
         NI,
         {convert(ucs2_text("NI--a4NI--40"), AMPLE, ok({0xA4, 0x40}))}},
        {"mixed_case_digits_are_restored", IL, {convert(ucs2_text("IL--fF"), AMPLE, ok({0xFF}))}},
        {"byte_00_is_restored", NI, {convert(ucs2_text("NI--00"), AMPLE, ok({0x00}))}},
        {"escape_of_a_non_identical_character_restores_its_bytes",
         NI,
         {convert(ucs2_text("NI--00NI--E9"), AMPLE, ok({0x00, 0xE9}))}},
        {"other_prefix_is_not_recognised",
         IL,
         {convert(ucs2_text("NI--A4NI--40"), AMPLE, ok(text("NI--A4NI--40")))}},
        {"illegal_prefix_needs_its_own_bit",
         NI,
         {convert(ucs2_text("IL--41"), AMPLE, ok(text("IL--41")))}},
        {"both_bits_restore_both_prefixes",
         IL | NI,
         {convert(ucs2_text("IL--41NI--42"), AMPLE, ok(text("AB")))}},
        {"mismatch_converts_the_first_character_and_looks_again",
         NI,
         {convert(ucs2_text("NNI--41"), AMPLE, ok({0x4E, 0x41}))}},
        {"repeated_prefix_start_then_escape",
         NI,
         {convert(ucs2_text("NINI--41"), AMPLE, ok({0x4E, 0x49, 0x41}))}},
        {"sequence_may_start_inside_a_failed_one",
         IL | NI,
         {convert(ucs2_text("NIL--41"), AMPLE, ok({0x4E, 0x41}))}},
        {"bad_digit_leaves_the_characters_as_they_are",
         IL,
         {convert(ucs2_text("IL--4G"), AMPLE, ok(text("IL--4G")))}},
        {"NUL_in_a_digit_position_ends_the_match",
         NI,
         {convert(join({ucs2_text("NI--4"), ucs2({0x0000})}), AMPLE,
                  ok({0x4E, 0x49, 0x2D, 0x2D, 0x34, 0x00}))}},
        {"restored_byte_is_not_checked_against_big5p",
         NI,
         {convert(ucs2_text("NI--A4"), AMPLE, ok({0xA4}))}},
        {"restored_byte_is_not_counted",
         NI,
         {convert(join({ucs2_text("NI--41"), ucs2({0x00E9})}), AMPLE, ok({0x41, 0x3F}, 1))}},
        {"restore_needs_only_one_byte_of_room", NI, {convert(ucs2_text("NI--41"), 1, ok({0x41}))}},
        {"restore_that_uses_up_the_room_then_E2BIG",
         NI,
         {convert(ucs2_text("NI--41B"), 1, fails({0x41}, E2BIG, 2)), resume(1, ok({0x42}))}},
        {"byte_order_mark_ends_the_match_and_is_skipped",
         NI,
         {convert(join({ucs2_text("NI"), ucs2({0xFEFF}), ucs2_text("--41")}), AMPLE,
                  ok(text("NI--41")))}},
        {"illegal_unit_ends_the_match_and_stops_the_call",
         NI,
         {convert(join({ucs2_text("NI"), ucs2({0xD800}), ucs2_text("--41")}), AMPLE,
                  fails(text("NI"), EILSEQ, 10))}},
        {"illegal_unit_in_a_sequence_is_replaced_under_replace",
         NI | BEH_ILLEGAL_REPLACE,
         {convert(join({ucs2_text("NI"), ucs2({0xD800}), ucs2_text("--41")}), AMPLE,
                  ok(text("NI?--41")))}},
        // A character cut short by the end of the input cannot decide the
        // match yet: what matched is held, and the call ends with EINVAL.
        {"odd_final_byte_holds_the_match_and_ends_with_EINVAL",
         NI,
         {convert(join({ucs2_text("NI-"), {0x00}}), AMPLE, fails({}, EINVAL, 1)),
          flush(AMPLE, ok(text("NI-")))}},
        {"sequence_split_inside_a_unit_completes_in_the_next_call",
         NI,
         {convert(join({ucs2_text("NI-"), {0x00}}), AMPLE, fails({}, EINVAL, 1)),
          convert(join({{0x00, 0x2D}, ucs2_text("41")}), AMPLE, ok({0x41}))}},
        {"to_hex_output_is_not_restored",
         NI | BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x00E9}), AMPLE, ok(text("NI--00NI--E9"), 1))}},
        {"undefined_bits_do_not_disturb_restoration",
         NI | 0x80000000u,
         {convert(ucs2_text("NI--41"), AMPLE, ok({0x41}))}},
        // Held across calls.
        {"sequence_held_at_the_end_of_input_completes_in_the_next_call",
         NI,
         {convert(ucs2_text("NI-"), AMPLE, ok({})), convert(ucs2_text("-41"), AMPLE, ok({0x41}))}},
        {"sequence_fed_one_character_per_call",
         IL,
         {convert(ucs2_text("I"), AMPLE, ok({})), convert(ucs2_text("L"), AMPLE, ok({})),
          convert(ucs2_text("-"), AMPLE, ok({})), convert(ucs2_text("-"), AMPLE, ok({})),
          convert(ucs2_text("7"), AMPLE, ok({})), convert(ucs2_text("e"), AMPLE, ok({0x7E}))}},
        // On a mismatch only the first held character is written; the rest,
        // and the input after them, may still start a sequence, exactly as
        // when all of it comes in one call.
        {"held_characters_are_written_out_on_a_mismatch",
         NI,
         {convert(ucs2_text("NI"), AMPLE, ok({})),
          convert(ucs2_text("NI--41"), AMPLE, ok(text("NIA")))}},
        {"held_character_after_a_mismatch_starts_a_sequence",
         NI | IL,
         {convert(ucs2_text("NI"), AMPLE, ok({})),
          convert(ucs2_text("L--41"), AMPLE, ok(text("NA")))}},
        {"held_characters_left_after_a_mismatch_fit_from_their_own_start",
         NI | IL,
         {convert(ucs2_text("NI--"), AMPLE, ok({})),
          convert(ucs2_text("-41"), AMPLE, ok(text("NI---41")))}},
        {"held_characters_that_do_not_fit_stay_held",
         IL,
         {convert(ucs2_text("IL-"), AMPLE, ok({})),
          convert(ucs2_text("X"), 2, fails(text("IL"), E2BIG, 2)), resume(4, ok(text("-X")))}},
        {"held_character_without_room_stays_held",
         IL,
         {convert(ucs2_text("IL-"), AMPLE, ok({})), convert(ucs2_text("X"), 0, fails({}, E2BIG, 2)),
          resume(4, ok(text("IL-X")))}},
        {"held_characters_written_then_the_next_does_not_fit",
         IL,
         {convert(ucs2_text("IL-"), AMPLE, ok({})),
          convert(ucs2_text("XY"), 3, fails(text("IL-"), E2BIG, 4)),
          resume(AMPLE, ok(text("XY")))}},
        {"held_characters_then_an_illegal_unit",
         NI,
         {convert(ucs2_text("N"), AMPLE, ok({})),
          convert(ucs2({0xD800}), AMPLE, fails(text("N"), EILSEQ, 2))}},
        {"held_characters_then_an_odd_byte_stay_held",
         IL,
         {convert(ucs2_text("IL"), AMPLE, ok({})), convert({0x00}, AMPLE, fails({}, EINVAL, 1)),
          flush(AMPLE, ok(text("IL")))}},
        {"held_characters_stay_while_the_bits_are_cleared",
         IL,
         {convert(ucs2_text("IL-"), AMPLE, ok({})), control(CTL_SET_BEHAVIOR, 0),
          convert(ucs2_text("AB"), AMPLE, ok(text("AB"))), control(CTL_SET_BEHAVIOR, IL),
          convert(ucs2_text("-41"), AMPLE, ok(text("A")))}},
        {"held_characters_count_as_consumed",
         NI,
         {convert(ucs2_text("ANI--4"), AMPLE, ok(text("A"))),
          convert(ucs2_text("2"), AMPLE, ok(text("B")))}},
    };
}

// An illegal unit inside a sequence ends the match before it is reported. For N, I, D800 and then
// --41, the text NI is written and the call fails with EILSEQ and 10 bytes left, which are the 2
// of D800 and the 8 of the four units after it. An odd final byte differs: the characters stay
// held, the call fails with EINVAL, and the byte is left with the caller, who has to pass it again
// together with its second half.
class HexRestore : public testing::TestWithParam<scenario> {};

// Held characters also outlive a change of the behaviour word. With IL- held and the bits cleared,
// AB is written without releasing them; once the bit is set again, -41 completes the old sequence
// and gives A.
TEST_P(HexRestore, WritesTheSpelledBytes) {
    // The steps of a scenario share one descriptor, which is what lets a case observe characters
    // held from one call to the next.
    run_scenario(linked_api(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Escapes, HexRestore, testing::ValuesIn(hex_restore_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
