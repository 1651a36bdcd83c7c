// The Unicode rules the codecs, the gconv adapter and the Python codec share:
// the edges of the surrogates and of the scalar values, and UTF-8's bytes
// at each edge of a sequence length.
#include "encodings/unicode_scalar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct code_point_case {
    uint32_t cp;
    bool surrogate;
    bool scalar;
    std::vector<unsigned char> utf8;  // empty: no scalar value
};

const code_point_case CODE_POINT_CASES[] = {
    {0x0000, false, true, {0x00}},
    {0x007F, false, true, {0x7F}},
    {0x0080, false, true, {0xC2, 0x80}},
    {0x07FF, false, true, {0xDF, 0xBF}},
    {0x0800, false, true, {0xE0, 0xA0, 0x80}},
    {0xD7FF, false, true, {0xED, 0x9F, 0xBF}},
    {0xD800, true, false, {}},
    {0xDFFF, true, false, {}},
    {0xE000, false, true, {0xEE, 0x80, 0x80}},
    {0xFEFF, false, true, {0xEF, 0xBB, 0xBF}},
    {0xFFFF, false, true, {0xEF, 0xBF, 0xBF}},
    {0x10000, false, true, {0xF0, 0x90, 0x80, 0x80}},
    {0x10FFFF, false, true, {0xF4, 0x8F, 0xBF, 0xBF}},
    {0x110000, false, false, {}},
    {0xFFFFFFFF, false, false, {}},
};

TEST(UnicodeScalar, SurrogatesScalarValuesAndUtf8AtEachEdge) {
    for (const code_point_case &c : CODE_POINT_CASES) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << c.cp);
        EXPECT_EQ(is_surrogate(c.cp), c.surrogate);
        EXPECT_EQ(is_scalar_value(c.cp), c.scalar);
        if (!c.scalar) {
            continue;
        }
        std::vector<unsigned char> bytes(UTF8_MAX_CHAR_BYTES + 1, 0xAA);
        const size_t length = append_utf8(c.cp, bytes.data());
        EXPECT_EQ(utf8_length(c.cp), length);
        std::vector<unsigned char> written(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(written, c.utf8);
        // Nothing past the sequence is touched.
        EXPECT_EQ(bytes[length], 0xAA);
    }
}

}  // namespace
