// Characters the target lacks under each non-identical bit, over the modules
// of the family that meet them (those writing BIG5+): "?" by default, none
// with discard, NI--XX for each of the character's own source bytes with
// hex, the fixture's transliteration when asked; counted in the result
// whatever is written.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/family_pair_cases.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr size_t AMPLE = 512;

enum class non_id_handling { replace, discard, to_hex, translit };

// Discard wins over hex and transliteration, hex over transliteration; the
// illegal-input and restoration bits change nothing.
struct non_id_option {
    const char *name;
    uint32_t word;
    non_id_handling handling;
};

constexpr non_id_option NON_ID_OPTIONS[] = {
    {"default", 0, non_id_handling::replace},
    {"discard", BEH_NON_ID_DISCARD, non_id_handling::discard},
    {"to_hex", BEH_NON_ID_TO_HEX, non_id_handling::to_hex},
    {"translit", BEH_NON_ID_TRANSLIT, non_id_handling::translit},
    {"discard_over_to_hex", BEH_NON_ID_DISCARD | BEH_NON_ID_TO_HEX, non_id_handling::discard},
    {"discard_over_translit", BEH_NON_ID_DISCARD | BEH_NON_ID_TRANSLIT, non_id_handling::discard},
    {"to_hex_over_translit", BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT, non_id_handling::to_hex},
    {"illegal_bits_only", ALL_ILLEGAL_BITS, non_id_handling::replace},
    {"default_restoring", RESTORING, non_id_handling::replace},
    {"discard_restoring", BEH_NON_ID_DISCARD | RESTORING, non_id_handling::discard},
    {"to_hex_restoring", BEH_NON_ID_TO_HEX | RESTORING, non_id_handling::to_hex},
    {"translit_restoring", BEH_NON_ID_TRANSLIT | RESTORING, non_id_handling::translit},
};

bytes written_for(const family_pair &p, const lacking_char &c, non_id_handling h) {
    switch (h) {
        case non_id_handling::replace:
            return target_text(p, "?");
        case non_id_handling::discard:
            return {};
        case non_id_handling::to_hex:
            return target_escapes(p, "NI--", c.source);
        case non_id_handling::translit:
            return target_text(p, c.translit);
    }
    return {};
}

// Twice between letters: both counted.
scenario lacking_under_option(const family_pair &p, const lacking_char &c, const non_id_option &o) {
    const bytes g = written_for(p, c, o.handling);
    return {kept_name(std::string(c.name) + "_" + o.name),
            o.word,
            {convert(join({source_text(p, "A"), c.source, source_text(p, "B"), c.source}), AMPLE,
                     ok(join({target_text(p, "A"), g, target_text(p, "B"), g}), 2))}};
}

// The escapes of a character are one group: all of them or none.
scenario escape_without_room(const family_pair &p, const lacking_char &c) {
    const bytes escapes = target_escapes(p, "NI--", c.source);
    return {kept_name(std::string(c.name) + "_escape_without_room_is_not_written"),
            BEH_NON_ID_TO_HEX,
            {convert(c.source, escapes.size() - 1, fails({}, E2BIG, c.source.size())),
             resume(escapes.size(), ok(escapes, 1))}};
}

// The modules reading BIG5+ meet no character their target lacks: U+4E00,
// U+3000, U+00A7 and "A" convert as they are under every non-identical bit,
// without a count.
std::vector<family_scenario> big5p_source_cases() {
    std::vector<family_scenario> cases;
    for (const family_module &m : FAMILY_MODULES) {
        if (m.reads == codec::big5p) {
            cases.push_back({m,
                             {"every_character_is_identical",
                              ALL_NON_ID_BITS,
                              {convert(samples_of(m.reads).bmp_text, AMPLE,
                                       ok(samples_of(m.writes).bmp_text))}}});
        }
    }
    return cases;
}

// A transliteration of several characters is one group too.
scenario translit_without_room(const family_pair &p, const lacking_char &c) {
    const bytes translit = target_text(p, c.translit);
    return {kept_name(std::string(c.name) + "_translit_without_room_is_not_written"),
            BEH_NON_ID_TRANSLIT,
            {convert(c.source, translit.size() - 1, fails({}, E2BIG, c.source.size())),
             resume(translit.size(), ok(translit, 1))}};
}

std::vector<family_scenario> family_non_identical_cases() {
    std::vector<family_scenario> cases = big5p_source_cases();
    for (const family_pair &p : family_pairs()) {
        for (const lacking_char &c : p.lacking) {
            for (const non_id_option &o : NON_ID_OPTIONS) {
                cases.push_back({p.module, lacking_under_option(p, c, o)});
            }
            cases.push_back({p.module, escape_without_room(p, c)});
            if (std::string_view(c.translit).size() > 1) {
                cases.push_back({p.module, translit_without_room(p, c)});
            }
        }
    }
    return cases;
}

class FamilyNonIdentical : public testing::TestWithParam<family_scenario> {};

TEST_P(FamilyNonIdentical, IsHandledAsTheBitsSay) {
    const family_scenario &s = GetParam();
    const icv_api *api = api_of(s.module);
    ASSERT_NE(api, nullptr);
    run_scenario(*api, s.calls);
}

INSTANTIATE_TEST_SUITE_P(WithFixtureLibrary, FamilyNonIdentical,
                         testing::ValuesIn(family_non_identical_cases()), family_scenario_namer{});

}  // namespace
}  // namespace icv_test
