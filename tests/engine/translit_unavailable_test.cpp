// BEH_NON_ID_TRANSLIT on modules whose transliteration library is missing,
// lacks "transliterate", cannot load (its function calls one nothing
// defines), has data under that name, or is a directory: the default
// replacement is written. Each variant is loaded privately, so all live in
// one process.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <memory>

#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

// The longest output expected here is the 13 bytes of "NI--00NI--E9?", so the room never ends a
// conversion and a mismatch can only come from how the characters were handled.
constexpr size_t AMPLE = 64;

// One build of the module to load. The name becomes the first half of a test name, so it may hold
// only letters, digits and underscores.
struct module_variant {
    const char *name;
    const char *path;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const module_variant &v, std::ostream *os) {
    *os << v.name;
}

const module_variant VARIANTS[] = {
    {"no_library", ICV_MODULE_ABSENT_PATH},
    {"no_transliterate", ICV_MODULE_NOSYM_PATH},
    {"unresolved_function", ICV_MODULE_UNRESOLVED_PATH},
    {"data_symbol", ICV_MODULE_DATA_SYMBOL_PATH},
    {"directory", ICV_MODULE_DIRECTORY_PATH},
};

// Each variant runs the same scenarios. In the last one U+00E9 is escaped as its two source bytes,
// NI--00 and NI--E9, because the hex bit takes effect although the transliteration bit is set too;
// 0xD800 becomes "?" as illegal input and is not counted, so the result is 1.
std::vector<scenario> unavailable_cases() {
    return {
        {"translit_gives_the_replacement",
         BEH_NON_ID_TRANSLIT,
         {convert(ucs2({0x00E9, 0x00C6, 0x2603, 0x00EC}), AMPLE, ok({0x3F, 0x3F, 0x3F, 0x3F}, 4))}},
        {"set_translit_is_accepted_and_changes_nothing",
         0,
         {control(CTL_SET_TRANSLIT, 1), convert(ucs2({0x00E9}), AMPLE, ok({0x3F}, 1))}},
        {"conversion_works_as_usual",
         0,
         {convert(ucs2({0xFEFF, 0x0041, 0x4E00, 0x0000}), AMPLE, ok({0x41, 0xA4, 0x40, 0x00}))}},
        {"other_handling_bits_work_as_usual",
         BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT | BEH_ILLEGAL_REPLACE,
         {convert(ucs2({0x00E9, 0xD800}), AMPLE, ok(text("NI--00NI--E9?"), 1))}},
    };
}

using unavailable_param = std::tuple<module_variant, scenario>;

class TranslitUnavailable : public testing::TestWithParam<unavailable_param> {};

TEST_P(TranslitUnavailable, BehavesAsWithoutTheBit) {
    const auto &[variant, s] = GetParam();
    loaded_module module(variant.path);
    ASSERT_TRUE(module.complete()) << dlerror();
    run_scenario(module.api(), s);
}

INSTANTIATE_TEST_SUITE_P(ModuleVariants, TranslitUnavailable,
                         testing::Combine(testing::ValuesIn(VARIANTS),
                                          testing::ValuesIn(unavailable_cases())),
                         [](const testing::TestParamInfo<unavailable_param> &i) {
                             // Joins both names, as in
                             // "no_library_translit_gives_the_replacement"; they stay unique while
                             // no two variants and no two scenarios share a name.
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    std::get<1>(i.param).name;
                         });

}  // namespace
}  // namespace icv_test
