// The method tables: every slot as the engine expects it, and the hex
// digit slot of each, which is that unit's own copy.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/UTF-8.h"

namespace {

// Checks five encoding descriptors slot by slot against a table of expectations. Each row names a
// descriptor and the functions it should point to, and the suite's four tests run once for every
// row: one for the constants, one for the function slots and two for the hex digit function, which
// is judged by its results. A nullptr in a row means that the slot must be empty. The tests only
// read the descriptors, so they can run in any order.
struct TableCase {
    std::string name;
    const encoding_desc *desc;
    // Taking the type from the descriptor's own member keeps the row in step with it: a function
    // whose signature doesn't fit the slot fails to compile here.
    decltype(encoding_desc::init_udata) init_udata;
    decltype(encoding_desc::read_char) read_char;
    decltype(encoding_desc::output_char) output_char;
    decltype(encoding_desc::inc_to_ucs4) inc_to_ucs4;
    decltype(encoding_desc::ucs4_to_inc) ucs4_to_inc;
};

// Names the case in failure messages.
void PrintTo(const TableCase &c, std::ostream *os) {
    *os << c.name;
}

// The descriptors give lengths in bytes, so 16 bytes become 16 / 4 = 4 values. A remainder would
// be dropped by the division, which is why the callers also check the byte length itself.
std::vector<uint32_t> values_at(const uint32_t *values, size_t len_bytes) {
    return std::vector<uint32_t>(values, values + len_bytes / sizeof(uint32_t));
}

class MethodTable : public testing::TestWithParam<TableCase> {};

TEST_P(MethodTable, ReplacementConstantsAndPrefixes) {
    const encoding_desc &d = *GetParam().desc;
    EXPECT_EQ(d.non_id_chars_len, 4u);
    // The braces make a list of one element. With parentheses, '?' would be taken as a count and
    // give 63 zeros.
    EXPECT_EQ(values_at(d.non_id_chars, d.non_id_chars_len), std::vector<uint32_t>{'?'});
    EXPECT_EQ(d.non_id_prefix_len, 16u);
    EXPECT_EQ(values_at(d.non_id_prefix, d.non_id_prefix_len),
              (std::vector<uint32_t>{'N', 'I', '-', '-'}));
    EXPECT_EQ(d.illegal_prefix_len, 16u);
    EXPECT_EQ(values_at(d.illegal_prefix, d.illegal_prefix_len),
              (std::vector<uint32_t>{'I', 'L', '-', '-'}));
}

TEST_P(MethodTable, FunctionSlots) {
    const TableCase &c = GetParam();
    const encoding_desc &d = *c.desc;
    // There is no single address to compare with, so the slot is only required to be filled here.
    EXPECT_NE(d.hex_digit_value, nullptr);
    EXPECT_EQ(d.init_udata, c.init_udata);
    // Slots compared with nullptr directly are empty in every descriptor of the table, so they
    // have no column in TableCase.
    EXPECT_EQ(d.save_udata, nullptr);
    EXPECT_EQ(d.restore_udata, nullptr);
    EXPECT_EQ(d.read_char, c.read_char);
    EXPECT_EQ(d.read_wchar, nullptr);
    EXPECT_EQ(d.output_char, c.output_char);
    EXPECT_EQ(d.output_wchar, nullptr);
    EXPECT_EQ(d.output_reset, nullptr);
    EXPECT_EQ(d.inc_to_ucs4, c.inc_to_ucs4);
    EXPECT_EQ(d.ucs4_to_inc, c.ucs4_to_inc);
}

TEST_P(MethodTable, HexDigitValueOfEachCode) {
    auto hex_digit_value = GetParam().desc->hex_digit_value;
    // Stops this test before a call through an empty slot could crash the whole binary.
    ASSERT_NE(hex_digit_value, nullptr);
    // Besides digits, the list holds the neighbours of each range, such as 0x2F and 0x3A around
    // '0' to '9', and large codes whose low bits look like a digit. 0x130 ends in 0x30, so a
    // function that cut the code down to a byte would return 0 for it instead of -1.
    const struct {
        uint32_t code;
        int32_t value;
    } cases[] = {
        {'0', 0},    {'9', 9},    {'A', 10},     {'a', 10},        {'F', 15},
        {'f', 15},   {'G', -1},   {'g', -1},     {0x2F, -1},       {0x3A, -1},
        {0x40, -1},  {0x47, -1},  {0x60, -1},    {0x67, -1},       {0x00, -1},
        {0x130, -1}, {0x141, -1}, {0x10066, -1}, {0x80000030, -1}, {0xFFFFFF41, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hex_digit_value(c.code), c.value) << std::hex << "code 0x" << c.code;
    }
}

TEST_P(MethodTable, ExactlyTwentyTwoCodesAreHexDigits) {
    auto hex_digit_value = GetParam().desc->hex_digit_value;
    ASSERT_NE(hex_digit_value, nullptr);
    size_t digits = 0;
    for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
        int32_t value = hex_digit_value(code);
        EXPECT_TRUE(value >= -1 && value <= 15) << std::hex << "code 0x" << code;
        digits += value != -1 ? 1 : 0;
    }
    // Ten decimal digits plus six letters in each case: 10 + 6 + 6 = 22.
    EXPECT_EQ(digits, 22u);
}

// Ucs2beTarget has neither a reader nor inc_to_ucs4. Big5p and Big5pSource share the writer and
// ucs4_to_inc and differ in the two reading slots.
INSTANTIATE_TEST_SUITE_P(
    Tables, MethodTable,
    testing::Values(TableCase{"Ucs2be", &ucs2be_desc, init_unicode_udata, read_ucs2_char,
                              output_ucs2_char, ucs2_inc_to_ucs4, ucs4_to_ucs2_inc},
                    TableCase{"Big5p", &big5p_desc, nullptr, read_big5p_char, output_big5p_char,
                              big5p_inc_to_ucs4, ucs4_to_big5p_inc},
                    TableCase{"Utf8", &utf8_desc, nullptr, read_utf8_char, output_utf8_char,
                              utf8_inc_to_ucs4, ucs4_to_utf8_inc},
                    TableCase{"Ucs2beTarget", &ucs2be_target_desc, nullptr, nullptr,
                              output_ucs2be_char, nullptr, ucs4_run_to_ucs2_inc},
                    TableCase{"Big5pSource", &big5p_source_desc, nullptr, read_big5p_source_char,
                              output_big5p_char, big5p_source_inc_to_ucs4, ucs4_to_big5p_inc}),
    [](const testing::TestParamInfo<TableCase> &info) { return info.param.name; });

}  // namespace
