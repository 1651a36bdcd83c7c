// Illegal UCS-2 units under each illegal-input bit, alone and together.
#include <errno.h>
#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Roomy enough that these cases cannot stop for room: the longest output expected at this size is
// 24 bytes, two units escaped at 12 bytes each. Cases about E2BIG give their own small room
// instead.
constexpr size_t AMPLE = 64;
// Set together these show the order of precedence: discard beats replace, and replace beats
// to-hex. One case masks discard out again, since a dropped byte-order mark would otherwise look
// the same as a discarded unit.
constexpr uint32_t ALL_ILLEGAL_BITS =
    BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;
// Used with no illegal-input bit beside it, so a lone surrogate must still stop the call with
// EILSEQ.
constexpr uint32_t ALL_NON_ID_BITS = BEH_NON_ID_DISCARD | BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT;

// "A", a lone surrogate, "B".
bytes a_surrogate_b() {
    // Six bytes in all. A call that stops at the surrogate has consumed two, so in_left is 4: the
    // bad unit itself and the B. When an option handles the surrogate, the B in the output proves
    // that conversion carried on.
    return ucs2({0x0041, 0xD800, 0x0042});
}

// In a failing step in_left includes the unit that stopped the call, so resume() meets that unit
// again. An escape takes 6 characters per byte, 12 per unit, and is written whole or not at all:
// room 11 gives E2BIG with no output, room 12 succeeds. With room 1, the A fills the buffer and
// the following D800 is E2BIG even under discard, which would write nothing; the next call
// consumes it. Handled illegal units add nothing to the result, so D800 then 00E9 under replace
// returns 1, for 00E9 alone.
std::vector<scenario> illegal_input_cases() {
    return {
        {"no_bit_stops_with_EILSEQ_at_the_bad_unit",
         0,
         {convert(a_surrogate_b(), AMPLE, fails({0x41}, EILSEQ, 4))}},
        {"discard_drops_the_unit",
         BEH_ILLEGAL_DISCARD,
         {convert(a_surrogate_b(), AMPLE, ok({0x41, 0x42}))}},
        {"replace_writes_the_replacement",
         BEH_ILLEGAL_REPLACE,
         {convert(a_surrogate_b(), AMPLE, ok({0x41, 0x3F, 0x42}))}},
        {"to_hex_escapes_each_byte",
         BEH_ILLEGAL_TO_HEX,
         {convert(a_surrogate_b(), AMPLE, ok(join({text("A"), text("IL--D8IL--00"), text("B")})))}},
        {"discard_wins_over_replace_and_to_hex",
         ALL_ILLEGAL_BITS,
         {convert(a_surrogate_b(), AMPLE, ok({0x41, 0x42}))}},
        {"discard_wins_over_to_hex",
         BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_TO_HEX,
         {convert(a_surrogate_b(), AMPLE, ok({0x41, 0x42}))}},
        {"replace_wins_over_to_hex",
         BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX,
         {convert(a_surrogate_b(), AMPLE, ok({0x41, 0x3F, 0x42}))}},
        {"to_hex_digits_are_upper_case",
         BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xFFFF}), AMPLE, ok(text("IL--FFIL--FF")))}},
        {"to_hex_of_consecutive_units",
         BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xDBFF, 0xDC00}), AMPLE, ok(text("IL--DBIL--FFIL--DCIL--00")))}},
        {"every_illegal_unit_kind_is_replaced",
         BEH_ILLEGAL_REPLACE,
         {convert(ucs2({0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF}), AMPLE,
                  ok(repeat({0x3F}, 6)))}},
        {"escape_that_does_not_fit_is_not_written",
         BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xD800}), 11, fails({}, E2BIG, 2)), resume(12, ok(text("IL--D8IL--00")))}},
        {"escape_that_just_fits_is_written",
         BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xD800}), 12, ok(text("IL--D8IL--00")))}},
        {"replacement_without_room_is_E2BIG_and_retried",
         BEH_ILLEGAL_REPLACE,
         {convert(ucs2({0x0041, 0xD800}), 1, fails({0x41}, E2BIG, 2)), resume(1, ok({0x3F}))}},
        {"discard_after_the_room_ran_out_is_E2BIG_then_consumed",
         BEH_ILLEGAL_DISCARD,
         {convert(ucs2({0x0041, 0xD800}), 1, fails({0x41}, E2BIG, 2)), resume(1, ok({}))}},
        {"byte_order_mark_is_not_illegal_input",
         ALL_ILLEGAL_BITS & ~BEH_ILLEGAL_DISCARD,
         {convert(ucs2({0xFEFF, 0x0041}), AMPLE, ok({0x41}))}},
        {"odd_final_byte_is_EINVAL_whatever_the_bits",
         ALL_ILLEGAL_BITS,
         {convert(join({ucs2({0x0041}), {0xD8}}), AMPLE, fails({0x41}, EINVAL, 1))}},
        {"odd_final_byte_is_EINVAL_under_replace",
         BEH_ILLEGAL_REPLACE,
         {convert(join({ucs2({0x0041}), {0x00}}), AMPLE, fails({0x41}, EINVAL, 1))}},
        {"illegal_input_is_not_counted",
         BEH_ILLEGAL_REPLACE,
         {convert(ucs2({0xD800, 0x00E9}), AMPLE, ok({0x3F, 0x3F}, 1))}},
        {"escaped_illegal_input_is_not_counted",
         BEH_ILLEGAL_TO_HEX,
         {convert(ucs2({0xFFFE}), AMPLE, ok(text("IL--FFIL--FE"), 0))}},
        {"non_identical_bits_do_not_apply_to_illegal_input",
         ALL_NON_ID_BITS,
         {convert(ucs2({0xD800}), AMPLE, fails({}, EILSEQ, 2))}},
        {"undefined_bits_do_not_apply_to_illegal_input",
         0xFFFF0000u | 0x00FCu,
         {convert(ucs2({0x0041, 0xDFFF}), AMPLE, fails({0x41}, EILSEQ, 2))}},
        {"option_set_after_EILSEQ_applies_to_the_retry",
         0,
         {convert(a_surrogate_b(), AMPLE, fails({0x41}, EILSEQ, 4)),
          control(CTL_SET_BEHAVIOR, BEH_ILLEGAL_REPLACE), resume(AMPLE, ok({0x3F, 0x42}))}},
        {"set_discard_drops_illegal_input_from_then_on",
         0,
         {convert(ucs2({0xD800}), AMPLE, fails({}, EILSEQ, 2)), control(CTL_SET_DISCARD, 1),
          resume(AMPLE, ok({}))}},
    };
}

class IllegalInput : public testing::TestWithParam<scenario> {};

TEST_P(IllegalInput, IsHandledAsTheBitsSay) {
    // Each case gets its own descriptor, so behaviour changed by a control step cannot leak into
    // another case.
    run_scenario(linked_api(), GetParam());
}

// The scenario names become test names, so they must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ucs2Units, IllegalInput, testing::ValuesIn(illegal_input_cases()),
                         scenario_namer{});

}  // namespace
}  // namespace icv_test
