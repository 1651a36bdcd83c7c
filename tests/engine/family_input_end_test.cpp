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
    std::string name;
    bytes filler;          // a character in the source
    bytes filler_written;  // what the module writes for it
    bytes cut;             // a valid character in the source
    size_t declared;       // its bytes inside the declared length
};

void PrintTo(const cut_at_end &c, std::ostream *os) {
    *os << c.module << " " << c.name;
}

std::string hex_digits(const bytes &b) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += DIGITS[c >> 4];
        s += DIGITS[c & 0xF];
    }
    return s;
}

// After "a"s or ideographs, each long character of the source cut after each
// of its bytes but the last.
std::vector<cut_at_end> cut_cases() {
    std::vector<cut_at_end> cases;
    for (const family_module &m : FAMILY_MODULES) {
        const codec_samples &source = samples_of(m.reads);
        const codec_samples &target = samples_of(m.writes);
        const struct {
            const char *name;
            bytes in;
            bytes out;
        } fillers[] = {
            {"Ascii", ascii_in("a", source.ascii), ascii_in("a", target.ascii)},
            {"Ideographs", source.ideograph, target.ideograph},
        };
        for (const auto &filler : fillers) {
            for (const bytes &cut : source.long_chars) {
                for (size_t declared = 1; declared < cut.size(); ++declared) {
                    cases.push_back({m.name,
                                     std::string(filler.name) + "Then" + std::to_string(declared) +
                                         "Of" + hex_digits(cut),
                                     filler.in, filler.out, cut, declared});
                }
            }
        }
    }
    return cases;
}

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

INSTANTIATE_TEST_SUITE_P(Family, FamilyDeclaredEnd, testing::ValuesIn(cut_cases()),
                         [](const auto &info) {
                             return std::string(info.param.module) + "_" + info.param.name;
                         });

}  // namespace
}  // namespace icv_test
