// Non-identical characters under each non-identical bit, with the fixture
// library behind BEH_NON_ID_TRANSLIT.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/support/translit_fixture.h"

namespace icv_test {
namespace {

using namespace translit_fixture;

// Must hold the longest output of the cases that use it: the full transliteration buffer of
// TRANSLIT_BUF_CHARS characters, or eight escapes of 6 bytes, which make 48.
constexpr size_t AMPLE = 64;
// For the case with seven escaped units: 7 times 12 bytes plus the letters A and B make 86, more
// than AMPLE holds.
constexpr size_t AMPLE_FOR_ESCAPES = 128;
constexpr uint32_t TRANSLIT = BEH_NON_ID_TRANSLIT;

// The escape of U+00E9: byte 00, then byte E9.
bytes e_acute_escape() {
    // Six characters for each source byte, the zero high byte included, so one unit takes 12. The
    // cases with room for 11 and 12 bytes sit on either side of that edge.
    return text("NI--00NI--E9");
}

// On success the result is the number of non-identical characters the call handled, dropped ones
// included. A call that stops for room gives ICV_FAILED instead, so its count is not seen. In the
// case with room 2, the input 0041 AC00 0042 writes "A?" and stops with the 2 bytes of 0042 left;
// the resume writes "B" and returns 0, as AC00 was dealt with before. A character whose output did
// not fit stays in the input whole and is counted by the resume that writes it.
std::vector<scenario> non_identical_cases() {
    // The cases with two bits set fix the order: discard goes before hex escapes, and both go
    // before transliteration. U+00C6 would become "AE" under TRANSLIT alone, but with discard
    // added it leaves nothing and still counts 1. Illegal units are escaped with IL and stay out
    // of the count, so D800 00E9 DFFF 2603 gives 2. Where the library's answer cannot be used, one
    // 3F is written for the source character, even if part of the answer could have been
    // converted.
    return {
        {"default_is_the_replacement", 0, {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1))}},
        {"discard_writes_nothing_and_counts",
         BEH_NON_ID_DISCARD,
         {convert(ucs2({0x00E9}), AMPLE, ok({}, 1))}},
        {"replacement_that_fills_the_room_ends_the_call",
         0,
         {convert(ucs2({0x0041, 0xAC00, 0x0042}), 2, fails(text("A?"), E2BIG, 2)),
          resume(AMPLE, ok(text("B")))}},
        {"discard_counts_every_character",
         BEH_NON_ID_DISCARD,
         {convert(ucs2({0x00E9, 0x00E9}), AMPLE, ok({}, 2))}},
        {"to_hex_escapes_each_source_byte",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x00E9}), AMPLE, ok(e_acute_escape(), 1))}},
        {"to_hex_of_a_unit_with_two_significant_bytes",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x2603}), AMPLE, ok(text("NI--26NI--03"), 1))}},
        {"discard_wins_over_to_hex",
         BEH_NON_ID_TO_HEX | BEH_NON_ID_DISCARD,
         {convert(ucs2({0x00E9}), AMPLE, ok({}, 1))}},
        {"to_hex_wins_over_translit",
         BEH_NON_ID_TO_HEX | TRANSLIT,
         {convert(ucs2({0x00E9}), AMPLE, ok(e_acute_escape(), 1))}},
        {"discard_wins_over_translit",
         BEH_NON_ID_DISCARD | TRANSLIT,
         {convert(ucs2({0x00C6}), AMPLE, ok({}, 1))}},
        {"to_hex_leaves_identical_characters_alone",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x0041, 0x4E00}), AMPLE, ok({0x41, 0xA4, 0x40}))}},
        {"escapes_spell_every_digit_again_and_again_in_one_call",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0xAC01, 0x0041, 0xBCDE, 0xC234, 0xD567, 0x0042, 0xC89F, 0xAC01, 0x00E9}),
                  AMPLE_FOR_ESCAPES,
                  ok(text("NI--ACNI--01ANI--BCNI--DENI--C2NI--34NI--D5NI--67BNI--C8NI--9F"
                          "NI--ACNI--01NI--00NI--E9"),
                     7))}},
        {"escapes_of_illegal_and_non_identical_units_keep_their_prefixes_in_one_call",
         BEH_NON_ID_TO_HEX | BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xD800, 0x00E9, 0xDFFF, 0x2603}), AMPLE,
                  ok(text("IL--D8IL--00NI--00NI--E9IL--DFIL--FFNI--26NI--03"), 2))}},
        {"replacements_between_characters_BIG5P_has",
         0,
         {convert(ucs2({0xAC00, 0x0041, 0xAC01, 0xAC02, 0x4E00, 0xAC03}), AMPLE,
                  ok({0x3F, 0x41, 0x3F, 0x3F, 0xA4, 0x40, 0x3F}, 4))}},
        {"escape_that_does_not_fit_is_not_written_but_counted_again",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x00E9}), 11, fails({}, E2BIG, 2)), resume(12, ok(e_acute_escape(), 1))}},
        {"escape_that_just_fits_is_written",
         BEH_NON_ID_TO_HEX,
         {convert(ucs2({0x00E9}), 12, ok(e_acute_escape(), 1))}},
        {"translit_to_one_value", TRANSLIT, {convert(ucs2({ONE_VALUE}), AMPLE, ok(text("e"), 1))}},
        {"translit_to_two_values",
         TRANSLIT,
         {convert(ucs2({TWO_VALUES}), AMPLE, ok(text("AE"), 1))}},
        {"translit_to_nothing_drops_and_counts",
         TRANSLIT,
         {convert(ucs2({0x0041, TO_NOTHING, 0x0042}), AMPLE, ok(text("AB"), 1))}},
        {"translit_returning_0_gives_the_replacement",
         TRANSLIT,
         {convert(ucs2({DECLINED}), AMPLE, ok({0x3F}, 1))}},
        {"non_identical_translit_value_gives_only_the_replacement",
         TRANSLIT,
         {convert(ucs2({SECOND_NON_ID}), AMPLE, ok({0x3F}, 1))}},
        {"translit_length_not_a_multiple_of_4_gives_the_replacement",
         TRANSLIT,
         {convert(ucs2({UNALIGNED_LENGTH}), AMPLE, ok({0x3F}, 1))}},
        {"translit_length_beyond_the_buffer_gives_the_replacement",
         TRANSLIT,
         {convert(ucs2({OVERLONG_LENGTH}), AMPLE, ok({0x3F}, 1))}},
        {"translit_filling_the_whole_buffer_is_written",
         TRANSLIT,
         {convert(ucs2({FULL_BUFFER}), AMPLE, ok(repeat(text("x"), TRANSLIT_BUF_CHARS), 1))}},
        {"translit_group_that_does_not_fit_is_not_written",
         TRANSLIT,
         {convert(ucs2({FULL_BUFFER}), TRANSLIT_BUF_CHARS - 1, fails({}, E2BIG, 2)),
          resume(TRANSLIT_BUF_CHARS, ok(repeat(text("x"), TRANSLIT_BUF_CHARS), 1))}},
        {"translit_pair_is_never_split",
         TRANSLIT,
         {convert(ucs2({0x0041, TWO_VALUES}), 2, fails(text("A"), E2BIG, 2)),
          resume(2, ok(text("AE"), 1))}},
        {"character_the_library_does_not_know_gives_the_replacement",
         TRANSLIT,
         {convert(ucs2({0x00A0}), AMPLE, ok({0x3F}, 1))}},
        {"translit_counts_every_character",
         TRANSLIT,
         {convert(ucs2({0x00E9, 0x0041, 0x00C6, 0x00C0}), AMPLE, ok(text("eAAE?"), 3))}},
        {"undefined_bits_leave_the_default",
         0x80000000u | 0x00F4u,
         {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1))}},
        {"set_discard_drops_from_the_next_call_on",
         0,
         {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1)), control(CTL_SET_DISCARD, 1),
          convert(ucs2({0x00E9, 0x0041}), AMPLE, ok({0x41}, 1))}},
        {"set_translit_switches_transliteration_on_and_off",
         0,
         {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1)), control(CTL_SET_TRANSLIT, 1),
          convert(ucs2({0x00E9}), AMPLE, ok(text("e"), 1)), control(CTL_SET_TRANSLIT, 0),
          convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1))}},
        {"set_behavior_to_hex_applies_from_the_next_call_on",
         0,
         {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1)),
          control(CTL_SET_BEHAVIOR, BEH_NON_ID_TO_HEX),
          convert(ucs2({0x00E9}), AMPLE, ok(e_acute_escape(), 1))}},
    };
}

class NonIdentical : public testing::TestWithParam<scenario> {};

TEST_P(NonIdentical, IsHandledAsTheBitsSay) {
    run_scenario(linked_api(), GetParam());
}

// gtest builds test names from the scenario names, so these must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(WithFixtureLibrary, NonIdentical, testing::ValuesIn(non_identical_cases()),
                         scenario_namer{});

// Whether the engine asks the library at all.
struct translit_call_case {
    scenario run;
    // Library calls over the whole scenario, resumes included, not per step.
    int calls;
};

// Without this gtest would print the struct as raw bytes.
void PrintTo(const translit_call_case &c, std::ostream *os) {
    *os << c.run.name;
}

// The library is asked anew after a stop for room: U+00C6 needs 2 bytes, so with room 1 the first
// call asks, writes nothing and leaves the character, and the resume asks again. That makes 2
// library calls for one character, though the resume returns 1. A character the library gives
// nothing usable for, such as U+00C0, costs a call as well.
std::vector<translit_call_case> translit_call_cases() {
    return {
        {{"once_per_non_identical_character",
          TRANSLIT,
          {convert(ucs2({0x00E9, 0x00C0}), AMPLE, ok(text("e?"), 2))}},
         2},
        {{"again_when_the_group_did_not_fit",
          TRANSLIT,
          {convert(ucs2({0x00C6}), 1, fails({}, E2BIG, 2)), resume(2, ok(text("AE"), 1))}},
         2},
        {{"never_without_the_bit", 0, {convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1))}}, 0},
        {{"never_when_to_hex_wins",
          TRANSLIT | BEH_NON_ID_TO_HEX,
          {convert(ucs2({0x00E9}), AMPLE, ok(e_acute_escape(), 1))}},
         0},
        {{"never_when_discard_wins",
          TRANSLIT | BEH_NON_ID_DISCARD,
          {convert(ucs2({0x00E9}), AMPLE, ok({}, 1))}},
         0},
        {{"never_for_identical_characters",
          TRANSLIT,
          {convert(ucs2({0x0041, 0x4E00, 0x0000}), AMPLE, ok({0x41, 0xA4, 0x40, 0x00}))}},
         0},
        {{"never_for_illegal_input",
          TRANSLIT | BEH_ILLEGAL_REPLACE,
          {convert(ucs2({0xD800}), AMPLE, ok({0x3F}))}},
         0},
    };
}

class TransliterationCalls : public testing::TestWithParam<translit_call_case> {};

TEST_P(TransliterationCalls, HappenOnlyWhenTranslitApplies) {
    // The counter runs on from test to test, so only the difference belongs to this scenario.
    const int before = translit_fixture_calls();
    run_scenario(linked_api(), GetParam().run);
    // Reached even if the scenario could not open its descriptor, since a failed ASSERT leaves
    // just the function it stands in.
    EXPECT_EQ(translit_fixture_calls() - before, GetParam().calls);
}

// scenario_namer does not fit here: it reads param.name, and in these cases the name is one level
// down, in run.
INSTANTIATE_TEST_SUITE_P(FixtureLibrary, TransliterationCalls,
                         testing::ValuesIn(translit_call_cases()),
                         [](const testing::TestParamInfo<translit_call_case> &i) {
                             return std::string(i.param.run.name);
                         });

}  // namespace
}  // namespace icv_test
