// The one pass over a UCS-2BE share that finds both where the share ends,
// before the first illegal unit, and whether it holds a placeholder or
// U+FEFF: each unit that stops it, and each beside one that does not, at
// every position of texts short of, at and past its vector steps, on an
// odd address too.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "converter/problem_report.h"

namespace converter_test {
namespace {

using big5pconv::scan_ucs2be;

enum class unit_kind { illegal, uncounted, plain };

struct unit_case {
    uint16_t unit;
    unit_kind kind;
};

const unit_case UNIT_CASES[] = {
    {0xD800, unit_kind::illegal},   {0xDBFF, unit_kind::illegal},   {0xDC00, unit_kind::illegal},
    {0xDFFF, unit_kind::illegal},   {0xFFFE, unit_kind::illegal},   {0xFFFF, unit_kind::illegal},
    {0x9FA6, unit_kind::uncounted}, {0x9FFF, unit_kind::uncounted}, {0xFEFF, unit_kind::uncounted},
    {0xD7FF, unit_kind::plain},     {0xE000, unit_kind::plain},     {0xFFFD, unit_kind::plain},
    {0x9FA5, unit_kind::plain},     {0xA000, unit_kind::plain},     {0xFEFE, unit_kind::plain},
    {0xFF00, unit_kind::plain},     {0x00D8, unit_kind::plain},     {0xA69F, unit_kind::plain},
    {0x00FF, unit_kind::plain},
};

// The scan's steps are 32 units; the longest text is past two of them.
constexpr size_t LONGEST_UNITS = 70;

// `units` units of U+4E00 in UCS-2BE, `unit` at `at`, after `skew` bytes.
std::string text_with(size_t skew, size_t units, size_t at, uint16_t unit) {
    std::string text(skew, 'x');
    for (size_t i = 0; i < units; ++i) {
        uint16_t here = i == at ? unit : 0x4E00;
        text += static_cast<char>(here >> 8);
        text += static_cast<char>(here & 0xFF);
    }
    return text;
}

TEST(Ucs2Scan, FindsEachUnitThatStopsItAtEveryPosition) {
    for (const unit_case &c : UNIT_CASES) {
        for (size_t skew : {0, 1}) {
            for (size_t units = 1; units <= LONGEST_UNITS; ++units) {
                for (size_t at = 0; at < units; ++at) {
                    const std::string text = text_with(skew, units, at, c.unit);
                    const big5pconv::ucs2_scan scan =
                        scan_ucs2be({text.data() + skew, text.size() - skew});
                    SCOPED_TRACE(testing::Message() << std::hex << "unit " << c.unit << std::dec
                                                    << " at " << at << " of " << units);
                    EXPECT_EQ(scan.before_illegal,
                              c.kind == unit_kind::illegal ? 2 * at : 2 * units);
                    EXPECT_EQ(scan.holds_uncounted, c.kind == unit_kind::uncounted);
                }
            }
        }
    }
}

// A placeholder after the first illegal unit is not in the share; an odd
// last byte is no unit.
TEST(Ucs2Scan, TellsOnlyOfTheUnitsBeforeTheFirstIllegalOne) {
    for (size_t illegal_at = 0; illegal_at < LONGEST_UNITS; ++illegal_at) {
        for (size_t placeholder_at = 0; placeholder_at < LONGEST_UNITS; ++placeholder_at) {
            if (placeholder_at == illegal_at) {
                continue;
            }
            std::string text = text_with(0, LONGEST_UNITS, illegal_at, 0xDC00);
            text[2 * placeholder_at] = static_cast<char>(0x9F);
            text[2 * placeholder_at + 1] = static_cast<char>(0xFF);
            const big5pconv::ucs2_scan scan = scan_ucs2be(text);
            SCOPED_TRACE(testing::Message()
                         << "illegal at " << illegal_at << ", placeholder at " << placeholder_at);
            EXPECT_EQ(scan.before_illegal, 2 * illegal_at);
            EXPECT_EQ(scan.holds_uncounted, placeholder_at < illegal_at);
        }
    }
    for (size_t units = 0; units <= LONGEST_UNITS; ++units) {
        std::string text = text_with(0, units, units, 0) + '\x9F';
        EXPECT_EQ(scan_ucs2be(text).before_illegal, 2 * units) << units << " units";
        EXPECT_FALSE(scan_ucs2be(text).holds_uncounted) << units << " units";
    }
}

}  // namespace
}  // namespace converter_test
