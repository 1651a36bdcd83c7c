// UCS-2BE as a target: the writing side of ucs2be_target_desc, on a record
// without private data, and against glibc's iconv(3) -t UCS-2BE.
#include <errno.h>
#include <iconv.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::UNTOUCHED;

// Condition text that the death test expects in the abort message, so it has to follow the wording
// of the assertion.
const char UCS4_LEN_PRECONDITION[] = "ucs4_len >= UCS4_SIZE";

// One write: `room` is the length the writer is told, and `written` is empty where it must refuse.
struct OutputCase {
    std::string name;
    uint32_t inc;
    size_t room;
    int32_t result;
    int32_t error;
    Bytes written;
};

void PrintTo(const OutputCase &c, std::ostream *os) {
    *os << c.name;
}

class OutputUcs2beChar : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputUcs2beChar, WritesTheUnitHighByteFirstOrNothing) {
    const OutputCase &c = GetParam();
    generic_iconv_state st{};  // no private data: the writer needs none
    // Two bytes more than the writer is told of, so a write past `room` changes filler. With room
    // 0, a unit written in spite of E2BIG would still land inside the buffer and be seen.
    Bytes out = codec_test::untouched_buffer(c.room + 2);
    EXPECT_EQ(output_ucs2be_char(&st, c.inc, out.data(), c.room), c.result);
    EXPECT_EQ(st._errno, c.error);
    EXPECT_EQ(out, codec_test::buffer_after_writing(c.written, out.size()));
    EXPECT_EQ(st.to_enc_udata, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Units, OutputUcs2beChar,
    testing::Values(OutputCase{"FirstCharacterHasNoMark", 0x4E00, 4, 2, 0, {0x4E, 0x00}},
                    OutputCase{"AsciiHighByteZero", 0x41, 2, 2, 0, {0x00, 0x41}},
                    OutputCase{"NulIsTwoZeroBytes", 0, 2, 2, 0, {0x00, 0x00}},
                    OutputCase{"ReplacementCharacter", 0xFFFD, 2, 2, 0, {0xFF, 0xFD}},
                    OutputCase{"OneByteOfRoomIsTooLittle", 0x4E00, 1, 0, E2BIG, {}},
                    OutputCase{"NoRoomAtAll", 0x41, 0, 0, E2BIG, {}}),
    [](const testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

// One record serves all three calls, so a mark written just once would show as well. U+FEFF is
// passed as an ordinary character and must come out as FE FF. The buffer holds exactly three
// units, so an extra mark would shift the rest.
TEST(OutputUcs2beCharSequence, NoMarkBeforeTheFirstCharacterNorAfter) {
    generic_iconv_state st{};
    Bytes out = codec_test::untouched_buffer(6);
    size_t at = 0;
    for (uint32_t inc : {0x4E00u, 0xFEFFu, 0x41u}) {
        // Each return value moves the position: the calls start at 0, 2 and 4 with 6, 4 and 2
        // bytes of room.
        at += static_cast<size_t>(output_ucs2be_char(&st, inc, out.data() + at, out.size() - at));
    }
    EXPECT_EQ(out, (Bytes{0x4E, 0x00, 0xFE, 0xFF, 0x00, 0x41}));
}

TEST(Ucs4RunToUcs2Inc, MapsTheFirstValueAsUcs4ToUcs2IncDoes) {
    for (uint32_t value : {0x0u, 0x41u, 0xD7FFu, 0xD800u, 0xDFFFu, 0xE000u, 0xFEFFu, 0xFFFDu,
                           0xFFFEu, 0xFFFFu, 0x10000u, 0x10FFFFu, 0xFFFFFFFFu}) {
        const uint32_t run[] = {value, 0x41};
        uint32_t expected = UNTOUCHED;
        // Both outputs start as UNTOUCHED, so a rejected value compares equal only if neither
        // mapping stored anything.
        const int32_t expected_result = ucs4_to_ucs2_inc(&expected, run, sizeof(uint32_t));
        // Lengths of one and two values must give the same answer, so the 0x41 behind a rejected
        // value such as 0xD800 must not be picked up.
        for (size_t len : {sizeof(uint32_t), sizeof(run)}) {
            uint32_t inc = UNTOUCHED;
            EXPECT_EQ(ucs4_run_to_ucs2_inc(&inc, run, len), expected_result) << std::hex << value;
            EXPECT_EQ(inc, expected) << std::hex << value;
        }
    }
}

// States the result outright, without leaning on ucs4_to_ucs2_inc as the test above does.
TEST(Ucs4RunToUcs2Inc, NonBmpAndSurrogatesHaveNoInc) {
    for (uint32_t value : {0xD800u, 0xDC00u, 0x10000u, 0x20000u, 0x10FFFFu}) {
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(ucs4_run_to_ucs2_inc(&inc, &value, sizeof(value)), 0) << std::hex << value;
        EXPECT_EQ(inc, UNTOUCHED);
    }
}

TEST(Ucs4RunToUcs2IncPrecondition, AbortsOnAnEmptyRun) {
    const uint32_t value = 0x41;
    uint32_t inc = 0;
    // The pointers are valid, so only the zero length can cause the abort. EXPECT_DEATH runs the
    // call in a child process, and the test program goes on.
    EXPECT_DEATH(ucs4_run_to_ucs2_inc(&inc, &value, 0),
                 codec_test::assertion_failure_regex(UCS4_LEN_PRECONDITION));
}

TEST(Ucs2beTargetTable, LeavesTheForwardTableAsItIs) {
    EXPECT_NE(&ucs2be_target_desc, &ucs2be_desc);
    EXPECT_EQ(ucs2be_desc.output_char, output_ucs2_char);
    EXPECT_EQ(ucs2be_desc.ucs4_to_inc, ucs4_to_ucs2_inc);
    EXPECT_EQ(ucs2be_desc.init_udata, init_unicode_udata);
}

// ---- Against glibc's iconv(3) --------------------------------------------

class glibc_cd {
  public:
    // A failed iconv_open does not throw; callers must check ok() before convert().
    glibc_cd(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~glibc_cd() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // A copy would close the same descriptor twice.
    glibc_cd(const glibc_cd &) = delete;
    glibc_cd &operator=(const glibc_cd &) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The whole input converted, or nothing: empty on any error.
    Bytes convert(const Bytes &in) const {
        // The call with null buffers returns the descriptor to its initial state, so a failed
        // conversion does not affect the next one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte cover the widest case here, a one-byte BIG5 character
        // turned into UCS-4BE.
        Bytes out(in.size() * 4 + 16);
        char *in_at = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
        size_t in_left = in.size();
        char *out_at = reinterpret_cast<char *>(out.data());
        size_t out_left = out.size();
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1)) {
            return {};
        }
        out.resize(out.size() - out_left);
        return out;
    }

  private:
    iconv_t cd_;
};

// What the UCS-2BE target writes for one UCS-4 value; empty when it has none.
Bytes ucs2be_target_bytes(uint32_t value) {
    generic_iconv_state st{};
    uint32_t inc = 0;
    // The mapping reports 4 for a mapped value and the writer 2 for a written unit. Empty is a
    // clear "none", since even U+0000 gives two zero bytes.
    if (ucs2be_target_desc.ucs4_to_inc(&inc, &value, sizeof(value)) != 4) {
        return {};
    }
    Bytes out(UCS2_UNIT_BYTES);
    if (ucs2be_target_desc.output_char(&st, inc, out.data(), out.size()) != 2) {
        return {};
    }
    return out;
}

Bytes ucs4be_of(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// Every value either side writes, the other writes the same; the two differ
// only where the UCS-2 codec rejects what glibc takes (U+FFFE, U+FFFF).
TEST(Ucs2beTargetAgainstGlibc, EveryValueAsGlibcWritesIt) {
    glibc_cd cd("UCS-2BE", "UCS-4BE");
    if (!cd.ok()) {
        GTEST_SKIP() << "glibc has no UCS-4BE to UCS-2BE converter";
    }
    std::vector<uint32_t> only_glibc;
    // Every BMP value is tried, then a sample: 0x10000, 0x10101, 0x10202 and so on, changing the
    // two low bytes together.
    for (uint32_t value = 0; value <= 0x10FFFF; value += value < 0x10000 ? 1 : 0x101) {
        const Bytes ours = ucs2be_target_bytes(value);
        const Bytes theirs = cd.convert(ucs4be_of(value));
        // Only values missing on our side are collected; a value that only our side writes fails
        // the assertion below.
        if (ours.empty() && !theirs.empty()) {
            only_glibc.push_back(value);
            continue;
        }
        ASSERT_EQ(ours, theirs) << std::hex << "U+" << value;
    }
    EXPECT_EQ(only_glibc, (std::vector<uint32_t>{0xFFFE, 0xFFFF}));
}

// BIG5+ text through the target gives glibc's BIG5 to UCS-2BE output, no mark
// before it, wherever the two map a code to the same character. The codes
// come from BIG5+'s mapping from Unicode, the one the table holds both ways.
TEST(Ucs2beTargetAgainstGlibc, Big5TextAsGlibcConvertsIt) {
    glibc_cd to_ucs4("UCS-4BE", "BIG5");
    glibc_cd to_ucs2be("UCS-2BE", "BIG5");
    if (!to_ucs4.ok() || !to_ucs2be.ok()) {
        GTEST_SKIP() << "glibc has no BIG5 converter";
    }
    Bytes big5;
    Bytes ours;
    size_t shared = 0;
    for (uint32_t value = 0x80; value < 0x10000; ++value) {
        Bytes code(MAX_INC_BYTES);
        code.resize(ucs4_to_big5p(code.data(), value));
        // Keeps a code only if glibc reads it back as the same character. A code glibc rejects
        // converts to nothing, which never equals four bytes.
        if (code.empty() || to_ucs4.convert(code) != ucs4be_of(value)) {
            continue;
        }
        const Bytes unit = ucs2be_target_bytes(value);
        ASSERT_EQ(unit.size(), UCS2_UNIT_BYTES) << std::hex << "U+" << value;
        big5.insert(big5.end(), code.begin(), code.end());
        ours.insert(ours.end(), unit.begin(), unit.end());
        ++shared;
    }
    // Without this floor, a filter that dropped everything would leave two empty strings that
    // compare equal.
    EXPECT_GT(shared, 13000u);
    // The text is converted in a single call, so a mark from either side would shift everything
    // after it.
    EXPECT_TRUE(to_ucs2be.convert(big5) == ours);
}

}  // namespace
