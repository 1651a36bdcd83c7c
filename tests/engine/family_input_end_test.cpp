// A character the declared end of the input cuts short, whose remaining
// bytes do lie in memory right after it: every module must stop at the
// declared end (EINVAL, the cut bytes left unread) and read nothing past it,
// after ASCII or characters of every other length that bring the runs'
// blocks to the end at every offset.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr size_t LONGEST_PREFIX = 40;
constexpr size_t AMPLE_ROOM = 4 * 3 * LONGEST_PREFIX + 64;

// Characters of a module's source: the ones before the end with what the
// module writes for each, and one the declared end cuts after `declared`.
struct cut_at_end {
    const char *module;
    const char *name;
    bytes filler;          // a character in the source
    bytes filler_written;  // what the module writes for it
    bytes cut;             // a valid character in the source
    size_t declared;       // its bytes inside the declared length
};

void PrintTo(const cut_at_end &c, std::ostream *os) {
    *os << c.module << " " << c.name;
}

const bytes UCS2_A = {0x00, 0x61};
const bytes UCS2_YI = {0x4E, 0x00};
const bytes UTF8_YI = {0xE4, 0xB8, 0x80};
const bytes BIG5P_YI = {0xA4, 0x40};

const cut_at_end CUT_CASES[] = {
    {"UCS2BE_BIG5P", "AsciiThenUnit", UCS2_A, {0x61}, UCS2_YI, 1},
    {"UCS2BE_BIG5P", "IdeographsThenUnit", UCS2_YI, BIG5P_YI, UCS2_YI, 1},
    {"UTF8_BIG5P", "AsciiThenTwoOfThree", {0x61}, {0x61}, UTF8_YI, 2},
    {"UTF8_BIG5P", "AsciiThenOneOfThree", {0x61}, {0x61}, UTF8_YI, 1},
    {"UTF8_BIG5P", "IdeographsThenTwoOfThree", UTF8_YI, BIG5P_YI, UTF8_YI, 2},
    {"UTF16LE_BIG5P", "AsciiThenHalfAPair", {0x61, 0x00}, {0x61}, {0x3D, 0xD8, 0x00, 0xDE}, 2},
    {"UTF16LE_BIG5P", "AsciiThenThreeOfAPair", {0x61, 0x00}, {0x61}, {0x3D, 0xD8, 0x00, 0xDE}, 3},
    {"UTF16LE_BIG5P", "IdeographsThenOneByte", {0x00, 0x4E}, BIG5P_YI, {0x00, 0x4E}, 1},
    {"UTF16BE_BIG5P", "AsciiThenHalfAPair", UCS2_A, {0x61}, {0xD8, 0x3D, 0xDE, 0x00}, 2},
    {"UTF16BE_BIG5P", "IdeographsThenThreeOfAPair", UCS2_YI, BIG5P_YI, {0xD8, 0x3D, 0xDE, 0x00}, 3},
    {"BIG5P_UCS2BE", "AsciiThenLeadByte", {0x61}, UCS2_A, BIG5P_YI, 1},
    {"BIG5P_UCS2BE", "IdeographsThenLeadByte", BIG5P_YI, UCS2_YI, BIG5P_YI, 1},
    {"BIG5P_UTF8", "AsciiThenLeadByte", {0x61}, {0x61}, BIG5P_YI, 1},
    {"BIG5P_UTF8", "IdeographsThenLeadByte", BIG5P_YI, UTF8_YI, BIG5P_YI, 1},
};

class FamilyDeclaredEnd : public testing::TestWithParam<cut_at_end> {};

TEST_P(FamilyDeclaredEnd, StopsThereWithTheCutCharacterUnread) {
    const cut_at_end &c = GetParam();
    const icv_api *api = api_of(family_module_named(c.module));
    ASSERT_NE(api, nullptr);
    for (size_t count = 0; count <= LONGEST_PREFIX; ++count) {
        const bytes prefix = repeat(c.filler, count);
        // The whole character is in memory; only its first bytes are declared.
        std::vector<char> memory(prefix.begin(), prefix.end());
        memory.insert(memory.end(), c.cut.begin(), c.cut.end());
        SCOPED_TRACE(testing::Message() << "input " << hex(bytes(memory.begin(), memory.end()))
                                        << ", " << prefix.size() + c.declared << " declared");
        session d(*api, 0);
        ASSERT_TRUE(d.is_open());
        char *in = memory.data();
        size_t in_left = prefix.size() + c.declared;
        const call_result got = call_iconv(*api, d.cd(), &in, &in_left, AMPLE_ROOM);
        EXPECT_EQ(got.result, ICV_FAILED);
        EXPECT_EQ(got.error, EINVAL);
        EXPECT_EQ(got.in_left, c.declared);
        EXPECT_EQ(got.in_advance, prefix.size());
        EXPECT_EQ(hex(got.written), hex(repeat(c.filler_written, count)));
        EXPECT_TRUE(got.past_output_intact);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Family, FamilyDeclaredEnd, testing::ValuesIn(CUT_CASES),
                         [](const auto &info) {
                             return std::string(info.param.module) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace icv_test
