// The ascii_bytes knob of a codec's reading or writing slots: the fast loop
// copies a run of ASCII bytes without the per-character step when both sides
// of a pair declare it, so each side that does must read, map and write every
// byte 0x01-0x7F exactly as the step would have found it.
#include <errno.h>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/fast_loop.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::UNTOUCHED;
using codec_test::UNTOUCHED_BYTE;
using codec_test::UNTOUCHED_LEN;
using generic_engine::declares_ascii_bytes;

constexpr uint32_t FIRST_COPIED = 0x01;
constexpr uint32_t LAST_COPIED = 0x7F;

// Each byte alone and followed by a byte that would continue a sequence:
// one character of one byte, the byte's code, whose UCS-4 value it is.
template <class Reading>
void expect_reads_ascii_as_bytes() {
    for (uint32_t b = FIRST_COPIED; b <= LAST_COPIED; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        for (const Bytes &input : {Bytes{static_cast<unsigned char>(b)},
                                   Bytes{static_cast<unsigned char>(b), 0x80, 0x80}}) {
            generic_iconv_state st{};
            uint32_t inc = INC_NONE;
            EXPECT_EQ(Reading::read_char(&st, input.data(), input.size(), &inc), 1);
            EXPECT_EQ(st._errno, 0);
            EXPECT_EQ(inc, b);
            uint32_t ucs4[4] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
            size_t ucs4_len = UNTOUCHED_LEN;
            EXPECT_GT(Reading::inc_to_ucs4(ucs4, &ucs4_len, inc), 0);
            EXPECT_EQ(ucs4_len, UCS4_SIZE);
            EXPECT_EQ(ucs4[0], b);
        }
    }
}

// Each value maps to the inc of that value, written as that one byte in
// exactly one byte of room, nothing after it, no error.
template <class Writing>
void expect_writes_ascii_as_bytes() {
    for (uint32_t v = FIRST_COPIED; v <= LAST_COPIED; ++v) {
        SCOPED_TRACE(testing::Message() << "value 0x" << std::hex << v);
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(Writing::ucs4_to_inc(&inc, &v, UCS4_SIZE), static_cast<int32_t>(UCS4_SIZE));
        EXPECT_EQ(inc, v);
        generic_iconv_state st{};
        Bytes out = codec_test::untouched_buffer(2);
        EXPECT_EQ(Writing::output_char(&st, inc, out.data(), 1), 1);
        EXPECT_EQ(st._errno, 0);
        EXPECT_EQ(out, (Bytes{static_cast<unsigned char>(v), UNTOUCHED_BYTE}));
    }
}

// The sides of the pairs whose fast loop copies ASCII: UTF-8 to BIG5+.
TEST(AsciiBytesKnob, DeclaredByTheSidesOfUtf8ToBig5p) {
    EXPECT_TRUE(declares_ascii_bytes<utf8_reading>());
    EXPECT_TRUE(declares_ascii_bytes<big5p_writing>());
    // A UCS-2 character is two bytes.
    EXPECT_FALSE(declares_ascii_bytes<ucs2be_reading>());
    EXPECT_FALSE(declares_ascii_bytes<ucs2be_writing>());
}

TEST(AsciiBytesKnob, Utf8ReadingReadsEachAsciiByteAsItsCharacter) {
    expect_reads_ascii_as_bytes<utf8_reading>();
}

TEST(AsciiBytesKnob, Big5pWritingWritesEachAsciiValueAsItsByte) {
    expect_writes_ascii_as_bytes<big5p_writing>();
}

}  // namespace
