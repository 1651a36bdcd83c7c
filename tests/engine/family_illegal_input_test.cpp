// Illegal input of each module's own source under each illegal-input bit,
// over every module of the family: without a bit the call stops with
// EILSEQ at the first illegal unit, everything before it written; discard
// drops each unit, replace writes "?" for each, hex writes IL--XX for each
// byte of each. A character the end of the input cuts short is EINVAL
// whatever the bits.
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

constexpr size_t AMPLE = 512;

// The piece in every text frame, one call each on one descriptor.
scenario piece_in_every_frame(const family_pair &p, const illegal_piece &piece,
                              const illegal_option &o) {
    std::vector<step> steps;
    for (const text_frame &f : TEXT_FRAMES) {
        steps.push_back(convert(framed(p, f, piece), AMPLE, illegal_outcome(p, f, piece, o)));
    }
    return {kept_name(std::string(piece.name) + "_" + o.name), o.word, std::move(steps)};
}

// A unit's group is written whole or not at all, and a stop for room leaves
// the unit to the next call, which an option set meanwhile then governs.
std::vector<scenario> room_and_retry_cases(const family_pair &p, const illegal_piece &piece) {
    const bytes a = source_text(p, "A");
    const bytes b = source_text(p, "B");
    const bytes bad = piece_bytes(p, piece);
    const bytes a_bad_b = join({a, bad, b});
    const bytes written_a = target_text(p, "A");
    const bytes written_b = target_text(p, "B");
    const bytes discarded_then_b =
        join({handled_piece(p, piece, illegal_handling::discard), written_b});
    const size_t first_escape = target_escapes(p, "IL--", piece.units[0]).size();
    const auto named = [&piece](const char *what) {
        return kept_name(std::string(piece.name) + "_" + what);
    };
    return {
        {named("escape_without_room_is_not_written"),
         BEH_ILLEGAL_TO_HEX,
         {convert(join({bad, b}), first_escape - 1, fails({}, E2BIG, bad.size() + b.size())),
          resume(AMPLE, ok(join({handled_piece(p, piece, illegal_handling::to_hex), written_b})))}},
        {named("replacement_without_room_is_retried"),
         BEH_ILLEGAL_REPLACE,
         {convert(a_bad_b, written_a.size(), fails(written_a, E2BIG, bad.size() + b.size())),
          resume(AMPLE,
                 ok(join({handled_piece(p, piece, illegal_handling::replace), written_b})))}},
        {named("discard_after_the_room_ran_out_is_E2BIG"),
         BEH_ILLEGAL_DISCARD,
         {convert(a_bad_b, written_a.size(), fails(written_a, E2BIG, bad.size() + b.size())),
          resume(discarded_then_b.size(), ok(discarded_then_b))}},
        {named("option_set_after_EILSEQ_applies_to_the_retry"),
         0,
         {convert(a_bad_b, AMPLE, fails(written_a, EILSEQ, bad.size() + b.size())),
          control(CTL_SET_BEHAVIOR, BEH_ILLEGAL_REPLACE),
          resume(AMPLE,
                 ok(join({handled_piece(p, piece, illegal_handling::replace), written_b})))}},
    };
}

// "A" and the first bytes of a character end the input.
scenario cut_short_under_option(const family_pair &p, const bytes &cut, const illegal_option &o) {
    return {kept_name("cut_" + escape_text("", cut) + "_" + o.name),
            o.word,
            {convert(join({source_text(p, "A"), cut}), AMPLE,
                     fails(target_text(p, "A"), EINVAL, cut.size())),
             resume(AMPLE, fails({}, EINVAL, cut.size())), flush(AMPLE, ok({}))}};
}

std::vector<family_scenario> family_illegal_input_cases() {
    std::vector<family_scenario> cases;
    for (const family_pair &p : family_pairs()) {
        for (const illegal_piece &piece : p.illegal) {
            for (const illegal_option &o : ILLEGAL_OPTIONS) {
                cases.push_back({p.module, piece_in_every_frame(p, piece, o)});
            }
            for (scenario &s : room_and_retry_cases(p, piece)) {
                cases.push_back({p.module, std::move(s)});
            }
        }
        for (const bytes &cut : p.cut_short) {
            for (const illegal_option &o : ILLEGAL_OPTIONS) {
                cases.push_back({p.module, cut_short_under_option(p, cut, o)});
            }
        }
    }
    return cases;
}

class FamilyIllegalInput : public testing::TestWithParam<family_scenario> {};

TEST_P(FamilyIllegalInput, IsHandledAsTheBitsSay) {
    const family_scenario &s = GetParam();
    const icv_api *api = api_of(s.module);
    ASSERT_NE(api, nullptr);
    run_scenario(*api, s.calls);
}

INSTANTIATE_TEST_SUITE_P(OwnSource, FamilyIllegalInput,
                         testing::ValuesIn(family_illegal_input_cases()), family_scenario_namer{});

}  // namespace
}  // namespace icv_test
