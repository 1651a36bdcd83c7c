// BIG5+ read through the engine, by a module binding BIG5+ to BIG5+
// (big5p_to_big5p_module.cpp): codes go through Unicode and back. Illegal
// input is what the behaviour bits say; a lead byte cut by the end of the
// input is incomplete whatever they say.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Output room given to each conversion below. The longest expected output is 14 bytes, "A" with
// two six-byte escapes and "B", so no case stops for lack of room and each result depends on the
// input and the behaviour word alone.
constexpr size_t AMPLE = 64;
// Set together for the cut lead byte, to show that none of the three turns an incomplete character
// into an illegal one.
constexpr uint32_t ALL_ILLEGAL_BITS =
    BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;

std::vector<scenario> big5p_source_cases() {
    // The gap code counts as one unit: stopping before it leaves 3 bytes unread (A0 FE 42), and
    // replacing it writes a single 3F. Only escaping spells its two bytes separately.
    const bytes a_gap_b = {0x41, 0xA0, 0xFE, 0x42};  // A0FE is a code without a character
    // Each scenario holds a name, a behaviour word and its calls in order. The last number of
    // fails is the input left unread, so 41 A4 0A stopping at A4 leaves 2; the second argument of
    // ok is the return value, 2 for two characters replaced by 3F. What follows a bad lead byte
    // decides how much is consumed: in A4 0A 42 the ASCII 0A survives as itself, while in A4 FF 42
    // the FF is escaped along with A4. In the two-call scenarios the second input begins with A4
    // again, because the first call left that byte unread and the caller must present it once
    // more.
    return {
        {"codes_and_ascii_come_back",
         0,
         {convert({0x41, 0xA4, 0x40, 0x81, 0x40, 0xFE, 0xA0, 0x00}, AMPLE,
                  ok({0x41, 0xA4, 0x40, 0x81, 0x40, 0xFE, 0xA0, 0x00}))}},
        {"fallback_code_comes_back_as_the_full_blocks_code",
         0,
         {convert({0xF9, 0xFE}, AMPLE, ok({0xA2, 0x69}))}},
        {"code_read_as_a_code_point_the_target_has_no_code_for_is_non_identical",
         0,
         {convert({0xA2, 0xCC, 0xC9, 0x4A}, AMPLE, ok({0x3F, 0x3F}, 2))}},
        {"code_without_character_stops_with_EILSEQ",
         0,
         {convert(a_gap_b, AMPLE, fails({0x41}, EILSEQ, 3))}},
        {"code_without_character_is_discarded",
         BEH_ILLEGAL_DISCARD,
         {convert(a_gap_b, AMPLE, ok({0x41, 0x42}))}},
        {"code_without_character_is_replaced",
         BEH_ILLEGAL_REPLACE,
         {convert(a_gap_b, AMPLE, ok({0x41, 0x3F, 0x42}))}},
        {"code_without_character_is_escaped_byte_by_byte",
         BEH_ILLEGAL_TO_HEX,
         {convert(a_gap_b, AMPLE, ok(join({text("A"), text("IL--A0IL--FE"), text("B")})))}},
        {"lead_byte_before_7F_is_illegal_alone",
         BEH_ILLEGAL_TO_HEX,
         {convert({0xA4, 0x7F}, AMPLE, ok(join({text("IL--A4"), {0x7F}})))}},
        {"bad_trail_byte_stops_with_EILSEQ_at_the_lead_byte",
         0,
         {convert({0x41, 0xA4, 0x0A}, AMPLE, fails({0x41}, EILSEQ, 2))}},
        {"ascii_after_a_lead_byte_is_read_for_itself",
         BEH_ILLEGAL_TO_HEX,
         {convert({0xA4, 0x0A, 0x42}, AMPLE, ok(join({text("IL--A4"), text("\nB")})))}},
        {"ascii_after_a_lead_byte_is_read_after_a_discarded_one",
         BEH_ILLEGAL_DISCARD,
         {convert({0x84, 0x40, 0xFA, 0x7E}, AMPLE, ok(text("@~")))}},
        {"lead_byte_before_an_escape_is_illegal_alone",
         BEH_ILLEGAL_FROM_HEX | BEH_ILLEGAL_REPLACE,
         {convert(join({{0x84}, text("IL--41")}), AMPLE, ok({0x3F, 0x41}))}},
        {"non_ascii_bad_trail_byte_goes_with_its_lead_byte",
         BEH_ILLEGAL_TO_HEX,
         {convert({0xA4, 0xFF, 0x42}, AMPLE, ok(join({text("IL--A4IL--FF"), text("B")})))}},
        {"byte_FF_is_illegal_alone",
         BEH_ILLEGAL_REPLACE,
         {convert({0xFF, 0x41, 0xFF, 0xA4, 0x40}, AMPLE, ok({0x3F, 0x41, 0x3F, 0xA4, 0x40}))}},
        {"byte_FF_stops_with_EILSEQ", 0, {convert({0x41, 0xFF}, AMPLE, fails({0x41}, EILSEQ, 1))}},
        {"byte_80_is_replaced_alone",
         BEH_ILLEGAL_REPLACE,
         {convert({0x80, 0x40}, AMPLE, ok({0x3F, 0x40}))}},
        {"lead_byte_at_the_end_is_EINVAL_whatever_the_bits",
         ALL_ILLEGAL_BITS,
         {convert({0x41, 0xA4}, AMPLE, fails({0x41}, EINVAL, 1))}},
        {"lead_byte_at_the_end_is_EINVAL_with_no_bits",
         0,
         {convert({0xA4, 0x40, 0xA4}, AMPLE, fails({0xA4, 0x40}, EINVAL, 1))}},
        {"escape_among_codes_is_restored",
         BEH_ILLEGAL_FROM_HEX,
         {convert(join({{0xA4, 0x40}, text("IL--41"), {0xA4, 0x40}}), AMPLE,
                  ok({0xA4, 0x40, 0x41, 0xA4, 0x40}))}},
        {"lookahead_taken_back_at_a_code",
         BEH_ILLEGAL_FROM_HEX,
         {convert(join({text("IL-"), {0xA4, 0x40}}), AMPLE,
                  ok(join({text("IL-"), {0xA4, 0x40}})))}},
        {"code_without_character_after_a_possible_escape_start",
         BEH_ILLEGAL_FROM_HEX | BEH_ILLEGAL_REPLACE,
         {convert({0x49, 0xA0, 0xFE, 0x42}, AMPLE, ok({0x49, 0x3F, 0x42}))}},
        {"cut_code_is_finished_by_the_next_call",
         0,
         {convert({0xA4}, AMPLE, fails({}, EINVAL, 1)),
          convert({0xA4, 0x40}, AMPLE, ok({0xA4, 0x40}))}},
        {"cut_lead_byte_is_illegal_alone_when_the_next_call_brings_ascii",
         BEH_ILLEGAL_REPLACE,
         {convert({0xA4}, AMPLE, fails({}, EINVAL, 1)),
          convert({0xA4, 0x0A}, AMPLE, ok({0x3F, 0x0A}))}},
    };
}

class Big5pSource : public testing::TestWithParam<scenario> {};

// One test per scenario, so a failure names the rule that broke and leaves the other cases
// running.
TEST_P(Big5pSource, ReadsAsTheBitsSay) {
    // The entry points are those of the module linked into this binary, so expected bytes are
    // BIG5+ on both sides. A code may therefore return as a different one, as F9 FE does as A2 69.
    run_scenario(linked_api(), GetParam());
}

// gtest requires generated test names to be unique and made of letters, digits and underscores,
// which the scenario names above keep to.
INSTANTIATE_TEST_SUITE_P(Big5pInput, Big5pSource, testing::ValuesIn(big5p_source_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
