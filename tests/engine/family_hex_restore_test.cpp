// Restoring IL--XX and NI--XX escapes found in each module's own source,
// over every module of the family: the byte the digits spell is written as
// it is, whatever the target; anything that ends a sequence before its sixth
// character leaves the characters to be converted as they are. And the
// escapes a module writes, read back through the module converting the
// other way, give back the source's own bytes.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/family_pair_cases.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// Turns the pairs of family_pairs() into calls on loaded modules and compares output, error and
// unread input with expected values. The first suite builds scripted calls from one pair at a
// time, in that pair's source and target encodings, and plays them on the module with
// run_scenario. The second suite needs two modules: the pair's own module writes problem input as
// escapes, and the module at back_path reads that output with restoring on. convert_fully serves
// both legs, opening a new descriptor for each, so nothing held in one leg can reach the other.
constexpr size_t AMPLE = 512;
constexpr uint32_t NI = BEH_NON_ID_FROM_HEX;
constexpr uint32_t IL = BEH_ILLEGAL_FROM_HEX;

// The restoration cases every module shares, in its source and target.
std::vector<scenario> restore_cases(const family_pair &p) {
    // The same ASCII text is spelled in source units by in and in target units by out, so one
    // table serves modules whose letters take more than one byte on either side.
    const auto in = [&p](std::string_view ascii) { return source_text(p, ascii); };
    const auto out = [&p](std::string_view ascii) { return target_text(p, ascii); };
    // The whole first illegal piece may be several units. Replace writes one "?" per unit, so the
    // case that expects a single "?" has to use first_illegal_unit instead.
    const bytes illegal = concat(p.illegal.front().units);
    const bytes first_illegal_unit = p.illegal.front().units.front();
    // Without its last byte the character is incomplete, which is what leads to EINVAL. This needs
    // an ideograph of at least two bytes, or the cut would be empty.
    const bytes ideograph_cut(p.ideograph_in.begin(), p.ideograph_in.end() - 1);
    // The room in held_characters_that_do_not_fit_stay_held is 2 * t, exactly two target letters.
    // "IL-" is held from the first call, "X" ends the match, "IL" fills the room, and the call
    // fails with "X" unread. The "-" is still held and comes out before "X" on the resume.
    const size_t t = p.module.target_ascii_bytes;
    // Restored bytes are listed raw, as {0x41}, and not through out(), because a restored byte
    // stays one byte even where a target letter takes two. The last argument of fails() is the
    // number of input bytes left unread. In "NNI--41" the second "N" breaks the match begun by the
    // first, so one "N" is written and matching starts again at the second, which then restores
    // 0x41.
    std::vector<scenario> cases = {
        {"two_escapes_restore_a_big5p_character",
         NI,
         {convert(in("NI--A4NI--40"), AMPLE, ok({0xA4, 0x40}))}},
        {"lower_and_mixed_case_digits_are_restored",
         IL,
         {convert(in("IL--a4IL--fF"), AMPLE, ok({0xA4, 0xFF}))}},
        {"byte_00_is_restored", NI, {convert(in("NI--00"), AMPLE, ok({0x00}))}},
        {"escapes_of_the_source_character_restore_its_bytes",
         NI,
         {convert(in(escape_text("NI--", p.ideograph_in)), AMPLE, ok(p.ideograph_in))}},
        {"escapes_of_illegal_input_restore_its_bytes",
         IL,
         {convert(in(escape_text("IL--", illegal)), AMPLE, ok(illegal))}},
        {"escape_between_text",
         IL,
         {convert(in("xIL--41y"), AMPLE, ok(join({out("x"), {0x41}, out("y")})))}},
        {"without_a_bit_nothing_is_restored",
         ALL_ILLEGAL_BITS | ALL_NON_ID_BITS,
         {convert(in("IL--41NI--42"), AMPLE, ok(out("IL--41NI--42")))}},
        {"non_identical_prefix_needs_its_own_bit",
         IL,
         {convert(in("NI--41"), AMPLE, ok(out("NI--41")))}},
        {"illegal_prefix_needs_its_own_bit", NI, {convert(in("IL--41"), AMPLE, ok(out("IL--41")))}},
        {"both_bits_restore_both_prefixes",
         IL | NI,
         {convert(in("IL--41NI--42"), AMPLE, ok({0x41, 0x42}))}},
        {"mismatch_converts_the_first_character_and_looks_again",
         NI,
         {convert(in("NNI--41"), AMPLE, ok(join({out("N"), {0x41}})))}},
        {"sequence_may_start_inside_a_failed_one",
         IL | NI,
         {convert(in("NIL--41"), AMPLE, ok(join({out("N"), {0x41}})))}},
        {"bad_digit_leaves_the_characters", IL, {convert(in("IL--4G"), AMPLE, ok(out("IL--4G")))}},
        {"character_beyond_ASCII_ends_the_match",
         NI,
         {convert(join({in("NI-"), p.ideograph_in, in("-41")}), AMPLE,
                  ok(join({out("NI-"), p.ideograph_out, out("-41")})))}},
        {"illegal_unit_ends_the_match_and_stops_the_call",
         NI,
         {convert(join({in("NI"), illegal, in("--41")}), AMPLE,
                  fails(out("NI"), EILSEQ, illegal.size() + in("--41").size()))}},
        {"illegal_unit_ending_the_match_is_replaced_under_replace",
         NI | BEH_ILLEGAL_REPLACE,
         {convert(join({in("NI"), first_illegal_unit, in("--41")}), AMPLE, ok(out("NI?--41")))}},
        {"character_cut_short_holds_the_match_with_EINVAL",
         NI,
         {convert(join({in("NI-"), ideograph_cut}), AMPLE, fails({}, EINVAL, ideograph_cut.size())),
          flush(AMPLE, ok(out("NI-")))}},
        {"character_cut_short_completes_in_the_next_call",
         NI,
         {convert(join({in("NI-"), ideograph_cut}), AMPLE, fails({}, EINVAL, ideograph_cut.size())),
          convert(join({p.ideograph_in, in("-41")}), AMPLE,
                  ok(join({out("NI-"), p.ideograph_out, out("-41")})))}},
        {"sequence_held_at_the_end_of_input_completes_in_the_next_call",
         NI,
         {convert(in("NI-"), AMPLE, ok({})), convert(in("-41"), AMPLE, ok({0x41}))}},
        {"sequence_fed_one_character_per_call",
         IL,
         {convert(in("I"), AMPLE, ok({})), convert(in("L"), AMPLE, ok({})),
          convert(in("-"), AMPLE, ok({})), convert(in("-"), AMPLE, ok({})),
          convert(in("7"), AMPLE, ok({})), convert(in("e"), AMPLE, ok({0x7E}))}},
        {"held_characters_are_written_out_on_a_mismatch",
         NI,
         {convert(in("NI"), AMPLE, ok({})),
          convert(in("NI--41"), AMPLE, ok(join({out("NI"), {0x41}})))}},
        {"held_characters_that_do_not_fit_stay_held",
         IL,
         {convert(in("IL-"), AMPLE, ok({})),
          convert(in("X"), 2 * t, fails(out("IL"), E2BIG, in("X").size())),
          resume(AMPLE, ok(out("-X")))}},
        {"held_characters_then_an_illegal_unit",
         NI,
         {convert(in("N"), AMPLE, ok({})),
          convert(illegal, AMPLE, fails(out("N"), EILSEQ, illegal.size()))}},
        {"restore_needs_only_one_byte_of_room", NI, {convert(in("NI--41"), 1, ok({0x41}))}},
        {"restore_that_uses_up_the_room_then_E2BIG",
         NI,
         {convert(in("NI--41B"), 1, fails({0x41}, E2BIG, in("B").size())),
          resume(AMPLE, ok(out("B")))}},
    };
    // With an empty mark the input would join up to "NI--41" and restore 0x41, so the expected
    // text would be wrong. Pairs without a mark therefore get no such case.
    if (!p.mark.empty()) {
        cases.push_back(
            {"byte_order_mark_ends_the_match_and_is_skipped",
             NI,
             {convert(join({in("NI"), p.mark, in("--41")}), AMPLE, ok(out("NI--41")))}});
    }
    // front() needs an element, so a pair that lists no non-identical character skips both cases.
    if (!p.non_id.empty()) {
        const non_id_char &c = p.non_id.front();
        const bytes escapes = target_escapes(p, "NI--", c.source);
        // The expected count of 1 belongs to the character written as "?". The restored 0x41
        // before it adds nothing to the result.
        cases.push_back(
            {"restored_byte_is_not_counted",
             NI,
             {convert(join({in("NI--41"), c.source}), AMPLE, ok(join({{0x41}, out("?")}), 1))}});
        // Matching looks at the input and not at what the module writes, so escapes produced under
        // the same word must come out whole.
        cases.push_back({"hex_output_is_not_restored",
                         NI | BEH_NON_ID_TO_HEX,
                         {convert(c.source, AMPLE, ok(escapes, 1))}});
    }
    return cases;
}

std::vector<family_scenario> family_restore_cases() {
    std::vector<family_scenario> cases;
    for (const family_pair &p : family_pairs()) {
        for (scenario &s : restore_cases(p)) {
            // The module is copied into the case and the scenario moved, so a test parameter does
            // not depend on the pair it was built from.
            cases.push_back({p.module, std::move(s)});
        }
    }
    return cases;
}

class FamilyHexRestore : public testing::TestWithParam<family_scenario> {};

TEST_P(FamilyHexRestore, WritesTheSpelledBytes) {
    const family_scenario &s = GetParam();
    const icv_api *api = api_of(s.module);
    // api_of has already recorded a failure when entry points are missing. This assertion ends the
    // test before the null pointer is dereferenced.
    ASSERT_NE(api, nullptr);
    run_scenario(*api, s.calls);
}

// The namer joins module and case name, so case names have to be unique within one module's list.
INSTANTIATE_TEST_SUITE_P(OwnSource, FamilyHexRestore, testing::ValuesIn(family_restore_cases()),
                         family_scenario_namer{});

// Source input with problems in it, between letters, and how many
// non-identical characters are among them.
struct round_trip_case {
    // The address of an element of family_pairs(), which therefore has to outlive the registered
    // tests.
    const family_pair *pair;
    std::string name;
    bytes input;
    // Also the result the escaping call must return: 0 for an illegal piece, 1 for a non-identical
    // character.
    size_t non_id;
};

// GoogleTest prints parameters through this, so a failure shows names and not a dump of the
// struct.
void PrintTo(const round_trip_case &c, std::ostream *os) {
    *os << c.pair->module.name << " " << c.name;
}

std::vector<round_trip_case> round_trip_cases() {
    std::vector<round_trip_case> cases;
    for (const family_pair &p : family_pairs()) {
        // Without a module for the opposite direction there is nothing to read the escapes back.
        if (p.back_path == nullptr) {
            continue;
        }
        // The letters on both sides show that conversion carries on after the problem and that
        // restoring leaves the neighbours alone.
        const bytes a = source_text(p, "A");
        const bytes b = source_text(p, "B");
        for (const illegal_piece &piece : p.illegal) {
            cases.push_back({&p, piece.name, join({a, concat(piece.units), b}), 0});
        }
        for (const non_id_char &c : p.non_id) {
            cases.push_back({&p, c.name, join({a, c.source, b}), 1});
        }
    }
    return cases;
}

// One call with ample room and a flush, which must both succeed.
testing::AssertionResult convert_fully(const icv_api &api, uint32_t word, const bytes &input,
                                       size_t result, bytes &out) {
    session d(api, word);
    const call_result r = d.convert(input, AMPLE);
    // The result has to be the exact count, so a failed call is caught here as well as a miscount.
    // Unread input is an error even when the count is right.
    if (r.result != result || r.in_left != 0) {
        return testing::AssertionFailure() << "result " << r.result << ", errno " << r.error << ", "
                                           << r.in_left << " bytes left";
    }
    // Characters held as the start of an escape may still be waiting when the input ends. The
    // flush writes them out, so its bytes belong to the output.
    const call_result f = d.flush(AMPLE);
    if (f.result != 0) {
        return testing::AssertionFailure() << "flush failed with errno " << f.error;
    }
    // Set on success alone; after a failure the caller's buffer is unchanged.
    out = join({r.written, f.written});
    return testing::AssertionSuccess();
}

class FamilyEscapeRoundTrip : public testing::TestWithParam<round_trip_case> {};

TEST_P(FamilyEscapeRoundTrip, RestoresTheSourceBytes) {
    const round_trip_case &c = GetParam();
    const icv_api *there = api_of(c.pair->module);
    ASSERT_NE(there, nullptr);
    const loaded_module &back = module_at(c.pair->back_path);
    // Checked before back.api() is used, since an incomplete module may lack entry points.
    ASSERT_TRUE(back.complete()) << c.pair->back_path;
    bytes escaped;
    // With both hex bits on, each problem byte becomes six ASCII characters. A non-identical
    // character with source bytes A4 40, for example, is written as NI--A4NI--40 between the two
    // letters.
    ASSERT_TRUE(
        convert_fully(*there, BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX, c.input, c.non_id, escaped));
    bytes restored;
    // The expected result is 0 because restored bytes are not counted, whatever the first leg
    // returned.
    ASSERT_TRUE(convert_fully(back.api(), RESTORING, escaped, 0, restored));
    EXPECT_EQ(hex(restored), hex(c.input)) << "escaped as " << hex(escaped);
}

INSTANTIATE_TEST_SUITE_P(ThroughTheOtherWay, FamilyEscapeRoundTrip,
                         testing::ValuesIn(round_trip_cases()), [](const auto &info) {
                             // Illegal pieces and non-identical characters share this name space,
                             // so their names must differ within a module.
                             return std::string(info.param.pair->module.name) + "_" +
                                    info.param.name;
                         });

}  // namespace
}  // namespace icv_test
