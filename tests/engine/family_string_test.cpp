// String conversions over every module of the family, loaded with dlopen:
// the string ends at a NUL wherever the module's runs meet it.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/family_modules.h"
#include "tests/engine/string_nul_cases.h"

namespace icv_test {
namespace {

class FamilyStringNul : public testing::TestWithParam<family_module> {};

TEST_P(FamilyStringNul, EndsTheStringAtEveryPositionOfAnAsciiStretch) {
    const family_module &m = GetParam();
    const icv_api *api = api_of(m);
    ASSERT_NE(api, nullptr);
    expect_strings_end_at_every_nul(*api, m.source_ascii_bytes, m.target_ascii_bytes);
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyStringNul, testing::ValuesIn(FAMILY_MODULES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace icv_test
