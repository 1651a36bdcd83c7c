// The BIG5+ codec called directly on a zeroed record: the mapping from UCS-4,
// the writer, big5p_desc's reading side (which the forward module never
// calls) and the reading side of BIG5+ as a source.
#include <errno.h>

#include <string>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::read_case;
using codec_test::UNTOUCHED;
using codec_test::UNTOUCHED_LEN;

// The conditions the functions assert, as text: the death tests look for them in the abort
// message, so a reworded assertion needs the same change here. Both readers share the first one.
const char READ_PRECONDITION[] =
    "st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0";
const char TO_UCS4_PRECONDITION[] = "(mb && (len == 1 && *mb < MSB)) || len == 2 || len == 4";

constexpr uint32_t SHARED_CODE = 0xF9FE;  // the one code of U+9FA6..U+9FFF

// One case serves both tests of Ucs4ToBig5p. The length of bytes is also the expected byte count,
// so U+0000 needs its explicit 0x00 to differ from a value without a character. The name becomes
// part of the test's name, which must be unique in the suite and made of letters, digits and
// underscores.
struct MappingCase {
    std::string name;
    uint32_t ucs4;
    Bytes bytes;  // empty: BIG5+ has no character for the value
};

// Names the case in failure messages.
void PrintTo(const MappingCase &c, std::ostream *os) {
    *os << c.name;
}

class Ucs4ToBig5p : public testing::TestWithParam<MappingCase> {};

// Runs the mapping and the writer in a row and compares the bytes, so the two must agree on how an
// inc is packed. U+4E00, for example, gives inc 0xA440, which the writer turns into 0xA4 0x40,
// with the other two bytes of the buffer untouched.
TEST_P(Ucs4ToBig5p, IncPacksTheBytesTheWriterWrites) {
    const MappingCase &c = GetParam();
    uint32_t inc = UNTOUCHED;
    int32_t result = ucs4_to_big5p_inc(&inc, &c.ucs4, sizeof(uint32_t));
    if (c.bytes.empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(inc, UNTOUCHED) << "the inc cell stays unwritten";
        return;
    }
    // The result is the size of the UCS-4 value taken, 4, and not the size of the BIG5+ code.
    // ASSERT ends the test on a mismatch, so the writer is not run on an inc that was never set.
    ASSERT_EQ(result, 4);
    generic_iconv_state st{};
    Bytes out = codec_test::untouched_buffer(4);
    EXPECT_EQ(output_big5p_char(&st, inc, out.data(), out.size()),
              static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(out, codec_test::buffer_after_writing(c.bytes, out.size()));
}

// The same table through the function that stores bytes directly. It returns how many it stored, 0
// for a value without a character; in that case the test makes no demand on the buffer.
TEST_P(Ucs4ToBig5p, BytesComeFromOneValue) {
    const MappingCase &c = GetParam();
    Bytes mb = codec_test::untouched_buffer(MAX_INC_BYTES);
    EXPECT_EQ(ucs4_to_big5p(mb.data(), c.ucs4), c.bytes.size());
    if (!c.bytes.empty()) {
        EXPECT_EQ(mb, codec_test::buffer_after_writing(c.bytes, mb.size()));
    }
}

// The values lie on both sides of the borders of the mapped ranges, where an index that is off by
// one would show. The two NotTruncated cases guard the upper bits: cut to 16 bits, 0x100041 would
// become 0x0041 and map to A, and 0x80004E00 would become 0x4E00 and map to 0xA4 0x40.
INSTANTIATE_TEST_SUITE_P(
    Values, Ucs4ToBig5p,
    testing::Values(MappingCase{"Nul", 0x0000, {0x00}}, MappingCase{"Ascii", 0x0041, {0x41}},
                    MappingCase{"LastAscii", 0x007F, {0x7F}},
                    MappingCase{"FirstAboveAscii", 0x0080, {}},
                    MappingCase{"LastBeforeTheTable", 0x00A6, {}},
                    MappingCase{"FirstEntry", 0x00A7, {0xA1, 0xB1}},
                    MappingCase{"IdeographicSpace", 0x3000, {0xA1, 0x40}},
                    MappingCase{"GapInBlockElements", 0x2593, {}},
                    MappingCase{"TrailByte7E", 0x256D, {0xA2, 0x7E}},
                    MappingCase{"BeforeTheIdeographs", 0x4DFF, {}},
                    MappingCase{"FirstIdeograph", 0x4E00, {0xA4, 0x40}},
                    MappingCase{"LowLeadByte", 0x5344, {0x81, 0x8F}},
                    MappingCase{"HighestCode", 0x5318, {0xFE, 0xA0}},
                    MappingCase{"LowestCode", 0x8488, {0x81, 0x40}},
                    MappingCase{"LastCharsetIdeograph", 0x9FA5, {0xF5, 0x8E}},
                    MappingCase{"FirstSharedCode", 0x9FA6, {0xF9, 0xFE}},
                    MappingCase{"LastSharedCode", 0x9FFF, {0xF9, 0xFE}},
                    MappingCase{"AfterTheIdeographs", 0xA000, {}},
                    MappingCase{"FullwidthExclamation", 0xFF01, {0xA1, 0x49}},
                    MappingCase{"LastEntry", 0xFFE5, {0xA2, 0x44}},
                    MappingCase{"AfterTheLastEntry", 0xFFE6, {}},
                    MappingCase{"ReplacementCharacter", 0xFFFD, {}},
                    MappingCase{"FirstBeyondTheBmp", 0x10000, {}},
                    MappingCase{"AsciiPlusPlaneSixteenIsNotTruncated", 0x100041, {}},
                    MappingCase{"IdeographPlusHighBitIsNotTruncated", 0x80004E00, {}},
                    MappingCase{"AllOnes", 0xFFFFFFFF, {}}),
    [](const testing::TestParamInfo<MappingCase> &info) { return info.param.name; });

// Covers the values between the two ends that the table above tests: 0x9FFF - 0x9FA6 + 1 = 90.
TEST(Ucs4ToBig5pInc, NinetyIdeographsShareOneCode) {
    for (uint32_t ucs4 = 0x9FA6; ucs4 <= 0x9FFF; ++ucs4) {
        // Set anew in each round, so that the code left by the value before cannot pass for a
        // result.
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(ucs4_to_big5p_inc(&inc, &ucs4, sizeof(ucs4)), 4) << std::hex << ucs4;
        EXPECT_EQ(inc, SHARED_CODE) << std::hex << ucs4;
    }
}

// The length covers two values, 8 bytes, yet the result is 4: the caller must advance by the
// result and call again for the next value.
TEST(Ucs4ToBig5pInc, MapsOnlyTheFirstValueOfARun) {
    const uint32_t ideograph_first[] = {0x4E00, 0x41};
    const uint32_t ascii_first[] = {0x41, 0x4E00};
    const uint32_t unmapped_first[] = {0x80, 0x41};
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(ucs4_to_big5p_inc(&inc, ideograph_first, sizeof(ideograph_first)), 4);
    EXPECT_EQ(inc, 0xA440u);
    // inc still holds 0xA440 from the call before, so reading 0x41 afterwards proves that the
    // whole cell is written and not just its low byte.
    EXPECT_EQ(ucs4_to_big5p_inc(&inc, ascii_first, sizeof(ascii_first)), 4);
    EXPECT_EQ(inc, 0x41u);
    // The reset makes a stray write visible. The 0x41 after the unmapped 0x80 must not be used in
    // its place.
    inc = UNTOUCHED;
    EXPECT_EQ(ucs4_to_big5p_inc(&inc, unmapped_first, sizeof(unmapped_first)), 0);
    EXPECT_EQ(inc, UNTOUCHED);
}

// room is the space the writer is told of, and error the value expected in _errno, 0 for success.
// When the result is 0, written is empty.
struct OutputCase {
    std::string name;
    uint32_t inc;
    size_t room;
    int32_t result;
    int32_t error;
    Bytes written;
};

// Names the case in failure messages.
void PrintTo(const OutputCase &c, std::ostream *os) {
    *os << c.name;
}

class OutputBig5pChar : public testing::TestWithParam<OutputCase> {};

// The buffer is two bytes longer than the room given, so a write past the room is caught by the
// comparison. It also shows that a code that does not fit leaves no first part behind.
TEST_P(OutputBig5pChar, WritesTheIncsBytesAllOrNothing) {
    const OutputCase &c = GetParam();
    generic_iconv_state st{};
    Bytes out = codec_test::untouched_buffer(c.room + 2);
    EXPECT_EQ(output_big5p_char(&st, c.inc, out.data(), c.room), c.result);
    EXPECT_EQ(st._errno, c.error);
    EXPECT_EQ(out, codec_test::buffer_after_writing(c.written, out.size()));
}

// The number of bytes follows from the highest byte of the inc that is not zero, and zero bytes
// below it still count: 0x0100 takes two bytes and 0x01000000 four. An inc of 0 has no such byte
// and still takes one, so it fails with E2BIG when there is no room.
INSTANTIATE_TEST_SUITE_P(
    Incs, OutputBig5pChar,
    testing::Values(OutputCase{"TwoByteCodeInOneByteOfRoom", 0xA440, 1, 0, E2BIG, {}},
                    OutputCase{"TwoByteCodeLeadByteFirst", 0xA440, 2, 2, 0, {0xA4, 0x40}},
                    OutputCase{"Replacement", 0x3F, 1, 1, 0, {0x3F}},
                    OutputCase{"NulIsOneZeroByte", 0, 1, 1, 0, {0x00}},
                    OutputCase{"NulWithNoRoom", 0, 0, 0, E2BIG, {}},
                    OutputCase{"ZeroLowByteStillCounts", 0x0100, 2, 2, 0, {0x01, 0x00}},
                    OutputCase{"ThreeBytes", 0x123456, 3, 3, 0, {0x12, 0x34, 0x56}},
                    OutputCase{"ThreeBytesInTwoOfRoom", 0x123456, 2, 0, E2BIG, {}},
                    OutputCase{
                        "FourBytesWithZeroTail", 0x01000000, 4, 4, 0, {0x01, 0x00, 0x00, 0x00}},
                    OutputCase{"AllOnes", 0xFFFFFFFF, 4, 4, 0, {0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

class ReadBig5pChar : public testing::TestWithParam<read_case> {};

// inc starts as UNTOUCHED, and the cases that fail expect it back, so a reader that stores a value
// before it finds the error does not pass.
TEST_P(ReadBig5pChar, GivesIncLengthAndError) {
    const read_case &c = GetParam();
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(read_big5p_char(&st, c.input.data(), c.input.size(), &inc), c.result);
    EXPECT_EQ(st._errno, c.error);
    EXPECT_EQ(inc, c.inc);
}

// The result counts the bytes taken, also for illegal input: 2 for a lead byte with a bad trail
// byte, 1 for a byte that cannot lead. A lead byte at the end of the input gives 0 and EINVAL,
// since more input may complete it. Trail bytes 0x7F and 0x80 are accepted here, while the source
// reader below refuses 0x7F.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadBig5pChar,
    testing::Values(read_case{"Ascii", {0x41}, 1, 0, 0x41}, read_case{"Nul", {0x00}, 1, 0, 0},
                    read_case{"LastAscii", {0x7F}, 1, 0, 0x7F},
                    read_case{"AsciiBeforeALeadByte", {0x41, 0xA4}, 1, 0, 0x41},
                    read_case{"TwoByteCode", {0xA4, 0x40}, 2, 0, 0xA440},
                    read_case{"Trail7FIsAccepted", {0xA4, 0x7F}, 2, 0, 0xA47F},
                    read_case{"Trail80IsAccepted", {0xA4, 0x80}, 2, 0, 0xA480},
                    read_case{"LowestLeadAndTrail", {0x81, 0x40}, 2, 0, 0x8140},
                    read_case{"HighestLeadAndTrail", {0xFE, 0xFE}, 2, 0, 0xFEFE},
                    read_case{"ReadsOneCharacterOnly", {0xA4, 0x40, 0x41}, 2, 0, 0xA440},
                    read_case{"TrailBelow40", {0xA4, 0x3F}, 2, EILSEQ, UNTOUCHED},
                    read_case{"TrailFF", {0xA4, 0xFF}, 2, EILSEQ, UNTOUCHED},
                    read_case{"Byte80", {0x80}, 1, EILSEQ, UNTOUCHED},
                    read_case{"Byte80BeforeATrailByte", {0x80, 0x40}, 1, EILSEQ, UNTOUCHED},
                    read_case{"ByteFF", {0xFF, 0x40}, 1, EILSEQ, UNTOUCHED},
                    read_case{"LeadByteAtTheEnd", {0xA4}, 0, EINVAL, UNTOUCHED}),
    [](const testing::TestParamInfo<read_case> &info) { return info.param.name; });

// Each EXPECT_DEATH runs its call in a child process, so an abort leaves st and inc here as they
// were, and one record serves all the calls.
TEST(ReadBig5pCharPrecondition, AbortsOnEmptyInputOrPendingError) {
    generic_iconv_state st{};
    uint32_t inc = 0;
    const unsigned char byte = 0x41;
    const std::string message = codec_test::assertion_failure_regex(READ_PRECONDITION);
    EXPECT_DEATH(read_big5p_char(&st, &byte, 0, &inc), message);
    EXPECT_DEATH(read_big5p_char(&st, nullptr, 1, &inc), message);
    EXPECT_DEATH(read_big5p_char(nullptr, &byte, 1, &inc), message);
    // The input is valid this time, so only the pending error can cause the abort: a caller must
    // clear _errno before it reads on.
    st._errno = EILSEQ;
    EXPECT_DEATH(read_big5p_char(&st, &byte, 1, &inc), message);
}

// Used for both mappings from an inc, big5p_inc_to_ucs4 and big5p_source_inc_to_ucs4, whose suites
// expect different results for the same code: 0xA440 gives 0 in the first and U+4E00 in the
// second.
struct IncToUcs4Case {
    std::string name;
    uint32_t inc;
    int32_t result;
    uint32_t ucs4;  // UNTOUCHED with result 0
};

// Names the case in failure messages.
void PrintTo(const IncToUcs4Case &c, std::ostream *os) {
    *os << c.name;
}

class Big5pIncToUcs4 : public testing::TestWithParam<IncToUcs4Case> {};

// On success the value and its length, 4, are stored; on 0 both cells must keep what they held, so
// a caller may not read them then.
TEST_P(Big5pIncToUcs4, MapsAsciiAndNothingElse) {
    const IncToUcs4Case &c = GetParam();
    uint32_t ucs4 = UNTOUCHED;
    size_t len = UNTOUCHED_LEN;
    EXPECT_EQ(big5p_inc_to_ucs4(&ucs4, &len, c.inc), c.result);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, c.result > 0 ? 4 : UNTOUCHED_LEN);
}

// The reverse table is a stub, so no two-byte code has a value; incs that no
// reader yields give 0 rather than tripping the mapping's precondition.
INSTANTIATE_TEST_SUITE_P(Incs, Big5pIncToUcs4,
                         testing::Values(IncToUcs4Case{"Ascii", 0x41, 4, 0x41},
                                         IncToUcs4Case{"Nul", 0, 4, 0},
                                         IncToUcs4Case{"LastAscii", 0x7F, 4, 0x7F},
                                         IncToUcs4Case{"SingleByte80", 0x80, 0, UNTOUCHED},
                                         IncToUcs4Case{"SingleByteFF", 0xFF, 0, UNTOUCHED},
                                         IncToUcs4Case{"TwoByteCode", 0xA440, 0, UNTOUCHED},
                                         IncToUcs4Case{"LowestTwoByteCode", 0x8140, 0, UNTOUCHED},
                                         IncToUcs4Case{"ThreeBytes", 0xA4A440, 0, UNTOUCHED},
                                         IncToUcs4Case{"FourBytes", 0xA440A440, 0, UNTOUCHED},
                                         IncToUcs4Case{"NoCharacterInc", INC_NONE, 0, UNTOUCHED}),
                         [](const testing::TestParamInfo<IncToUcs4Case> &info) {
                             return info.param.name;
                         });

// All of mb is passed, so its size is the length the function sees.
struct BytesToUcs4Case {
    std::string name;
    Bytes mb;
    int32_t result;
    uint32_t ucs4;  // UNTOUCHED with result 0
};

// Names the case in failure messages.
void PrintTo(const BytesToUcs4Case &c, std::ostream *os) {
    *os << c.name;
}

class Big5pToUcs4 : public testing::TestWithParam<BytesToUcs4Case> {};

// Unlike the inc mapping above, this function takes bytes and a length, and it aborts on lengths
// that it does not admit. The cases here keep to the admitted lengths 1, 2 and 4.
TEST_P(Big5pToUcs4, LooksUpOnlyRealCodes) {
    const BytesToUcs4Case &c = GetParam();
    uint32_t ucs4 = UNTOUCHED;
    size_t len = UNTOUCHED_LEN;
    EXPECT_EQ(big5p_to_ucs4(&ucs4, &len, c.mb.data(), c.mb.size()), c.result);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, c.result > 0 ? 4 : UNTOUCHED_LEN);
}

// Two and four bytes pass the precondition, so these inputs must come back as 0 instead of
// aborting. The pair of zero bytes must not be taken for U+0000.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Big5pToUcs4,
    testing::Values(BytesToUcs4Case{"Ascii", {0x41}, 4, 0x41},
                    BytesToUcs4Case{"TwoByteCode", {0xA4, 0x40}, 0, UNTOUCHED},
                    BytesToUcs4Case{"ZeroPairIsNotTheStubsKey", {0x00, 0x00}, 0, UNTOUCHED},
                    BytesToUcs4Case{"FourBytes", {0x00, 0x00, 0x00, 0x00}, 0, UNTOUCHED},
                    BytesToUcs4Case{"FourOnes", {0xFF, 0xFF, 0xFF, 0xFF}, 0, UNTOUCHED}),
    [](const testing::TestParamInfo<BytesToUcs4Case> &info) { return info.param.name; });

TEST(Big5pToUcs4Precondition, AbortsOnHighSingleByteAndOddLengths) {
    uint32_t ucs4 = 0;
    size_t len = 0;
    // With length 1 the byte 0x80 fails for not being ASCII; lengths 0 and 3 fail whatever the
    // bytes are. The null pointer is tried with length 1, the form whose condition tests the
    // pointer.
    const unsigned char mb[] = {0x80, 0x40, 0x40};
    const std::string message = codec_test::assertion_failure_regex(TO_UCS4_PRECONDITION);
    EXPECT_DEATH(big5p_to_ucs4(&ucs4, &len, mb, 1), message);
    EXPECT_DEATH(big5p_to_ucs4(&ucs4, &len, mb, 0), message);
    EXPECT_DEATH(big5p_to_ucs4(&ucs4, &len, mb, 3), message);
    EXPECT_DEATH(big5p_to_ucs4(&ucs4, &len, nullptr, 1), message);
}

// As read_big5p_char, but a lead byte before an ASCII byte that completes no
// character is illegal alone, so that the ASCII byte is read next: below 0x40,
// 0x7F, and 0x40-0x7E after a lead byte without codes there. A byte from 0x80
// up makes a code with the lead byte, which big5p_source_inc_to_ucs4 maps or
// rejects, but 0xFF, illegal with it.
const read_case SOURCE_READ_CASES[] = {
    read_case{"Ascii", {0x41}, 1, 0, 0x41},
    read_case{"Nul", {0x00}, 1, 0, 0},
    read_case{"TwoByteCode", {0xA4, 0x40}, 2, 0, 0xA440},
    read_case{"ReadsOneCharacterOnly", {0xA4, 0x40, 0x41}, 2, 0, 0xA440},
    read_case{"TrailByte7E", {0xA2, 0x7E}, 2, 0, 0xA27E},
    read_case{"LowestCode", {0x81, 0x40}, 2, 0, 0x8140},
    read_case{"CodeWithoutCharacterIsStillACode", {0xA0, 0xFE}, 2, 0, 0xA0FE},
    read_case{"SparseLeadWithItsTrail", {0x84, 0x80}, 2, 0, 0x8480},
    read_case{"SparseLeadOutsideItsTrails", {0x84, 0xA1}, 2, 0, 0x84A1},
    read_case{"Trail7F", {0xA4, 0x7F}, 1, EILSEQ, UNTOUCHED},
    read_case{"TrailBelow40", {0xA4, 0x3F}, 1, EILSEQ, UNTOUCHED},
    read_case{"TrailNewline", {0xA4, 0x0A}, 1, EILSEQ, UNTOUCHED},
    read_case{"TrailNul", {0xA4, 0x00}, 1, EILSEQ, UNTOUCHED},
    read_case{"SparseLeadBeforeAt", {0x84, 0x40}, 1, EILSEQ, UNTOUCHED},
    read_case{"HighestSparseLeadBeforeTilde", {0xFE, 0x7E}, 1, EILSEQ, UNTOUCHED},
    read_case{"LeadBeforeLeadAndTrail", {0xFA, 0x41, 0x40}, 1, EILSEQ, UNTOUCHED},
    read_case{"TrailFF", {0xA4, 0xFF}, 2, EILSEQ, UNTOUCHED},
    read_case{"Byte80", {0x80, 0x40}, 1, EILSEQ, UNTOUCHED},
    read_case{"ByteFF", {0xFF}, 1, EILSEQ, UNTOUCHED},
    read_case{"ByteFFBeforeATrailByte", {0xFF, 0x40}, 1, EILSEQ, UNTOUCHED},
    read_case{"ByteFFBeforeALeadByte", {0xFF, 0xA4}, 1, EILSEQ, UNTOUCHED},
    read_case{"LeadByteAtTheEnd", {0xA4}, 0, EINVAL, UNTOUCHED},
    read_case{"HighestLeadByteAtTheEnd", {0xFE}, 0, EINVAL, UNTOUCHED},
};

class ReadBig5pSourceChar : public testing::TestWithParam<read_case> {};

// Here the result decides where reading goes on. For 0xA4 0x0A it is 1, so the newline survives as
// the next character, while 0xA4 0xFF is taken as a unit of 2.
TEST_P(ReadBig5pSourceChar, GivesIncLengthAndError) {
    const read_case &c = GetParam();
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(read_big5p_source_char(&st, c.input.data(), c.input.size(), &inc), c.result);
    EXPECT_EQ(st._errno, c.error);
    EXPECT_EQ(inc, c.inc);
}

// The cases come from a named array because the test of big5p_illegal_unit_bytes below goes
// through the same ones; a case added there is checked by both.
INSTANTIATE_TEST_SUITE_P(Inputs, ReadBig5pSourceChar, testing::ValuesIn(SOURCE_READ_CASES),
                         [](const testing::TestParamInfo<read_case> &info) {
                             return info.param.name;
                         });

// The readers that find illegal input their own way (the Python codec's
// handlers, the gconv adapter's skipping) take the unit the reader takes.
TEST(Big5pIllegalUnitBytes, AreTheBytesTheReaderTakes) {
    for (const read_case &c : SOURCE_READ_CASES) {
        // Only illegal input has a unit to measure. The lead bytes at the end of the input, with
        // EINVAL, are incomplete and not illegal, so they are left out.
        if (c.error == EILSEQ) {
            EXPECT_EQ(big5p_illegal_unit_bytes(c.input.data(), c.input.size()),
                      static_cast<size_t>(c.result))
                << c.name;
        }
    }
}

// The byte 0xFF is itself illegal input, for which the reader would otherwise return with EILSEQ.
// With a pending error the assertion must come first.
TEST(ReadBig5pSourceCharPrecondition, AbortsOnEmptyInputOrPendingError) {
    generic_iconv_state st{};
    uint32_t inc = 0;
    const unsigned char byte = 0xFF;
    const std::string message = codec_test::assertion_failure_regex(READ_PRECONDITION);
    EXPECT_DEATH(read_big5p_source_char(&st, &byte, 0, &inc), message);
    EXPECT_DEATH(read_big5p_source_char(&st, nullptr, 1, &inc), message);
    EXPECT_DEATH(read_big5p_source_char(nullptr, &byte, 1, &inc), message);
    st._errno = EILSEQ;
    EXPECT_DEATH(read_big5p_source_char(&st, &byte, 1, &inc), message);
}

class Big5pSourceIncToUcs4 : public testing::TestWithParam<IncToUcs4Case> {};

// Second half of reading BIG5+ as a source: the reader passes on codes that have no character, and
// this mapping has to answer 0 for them. 0xA0FE is such a code, accepted in SOURCE_READ_CASES and
// unmapped here.
TEST_P(Big5pSourceIncToUcs4, MapsEveryCodeWithACharacter) {
    const IncToUcs4Case &c = GetParam();
    uint32_t ucs4 = UNTOUCHED;
    size_t len = UNTOUCHED_LEN;
    EXPECT_EQ(big5p_source_inc_to_ucs4(&ucs4, &len, c.inc), c.result);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, c.result > 0 ? 4 : UNTOUCHED_LEN);
}

// Most of the mapped codes reverse a case of Ucs4ToBig5p, such as 0xA440 to U+4E00, but the shared
// code does not go back: U+9FA6 is written as 0xF9FE, which reads as U+2588. Incs that the source
// reader refuses, such as 0xA47F or 0x8440, must still give 0 here, because the mapping cannot
// count on the reader having filtered them.
INSTANTIATE_TEST_SUITE_P(
    Incs, Big5pSourceIncToUcs4,
    testing::Values(IncToUcs4Case{"Ascii", 0x41, 4, 0x41}, IncToUcs4Case{"Nul", 0, 4, 0},
                    IncToUcs4Case{"LastAscii", 0x7F, 4, 0x7F},
                    IncToUcs4Case{"FirstIdeograph", 0xA440, 4, 0x4E00},
                    IncToUcs4Case{"IdeographicSpace", 0xA140, 4, 0x3000},
                    IncToUcs4Case{"LowestCode", 0x8140, 4, 0x8488},
                    IncToUcs4Case{"HighestCode", 0xFEA0, 4, 0x5318},
                    IncToUcs4Case{"TrailByte7E", 0xA27E, 4, 0x256D},
                    IncToUcs4Case{"SharedCodeReadsAsFullBlock", SHARED_CODE, 4, 0x2588},
                    IncToUcs4Case{"HangzhouNumeralTen", 0xA2CC, 4, 0x3038},
                    IncToUcs4Case{"CompatibilityIdeograph", 0xC94A, 4, 0xFA0C},
                    IncToUcs4Case{"SingleByteFF", 0xFF, 0, UNTOUCHED},
                    IncToUcs4Case{"SingleByte80", 0x80, 0, UNTOUCHED},
                    IncToUcs4Case{"LeadByteAlone", 0xA4, 0, UNTOUCHED},
                    IncToUcs4Case{"GapOfLeadA0", 0xA0FE, 0, UNTOUCHED},
                    IncToUcs4Case{"Trail7F", 0xA47F, 0, UNTOUCHED},
                    IncToUcs4Case{"SparseLeadOutsideItsTrails", 0x8440, 0, UNTOUCHED},
                    IncToUcs4Case{"AfterTheHighestCode", 0xFEA1, 0, UNTOUCHED},
                    IncToUcs4Case{"HighestLeadAndTrail", 0xFEFE, 0, UNTOUCHED},
                    IncToUcs4Case{"TrailBelow40", 0xA43F, 0, UNTOUCHED},
                    IncToUcs4Case{"LeadFF", 0xFF40, 0, UNTOUCHED},
                    IncToUcs4Case{"ThreeBytes", 0xA4A440, 0, UNTOUCHED},
                    IncToUcs4Case{"FourBytes", 0xA440A440, 0, UNTOUCHED},
                    IncToUcs4Case{"NoCharacterInc", INC_NONE, 0, UNTOUCHED}),
    [](const testing::TestParamInfo<IncToUcs4Case> &info) { return info.param.name; });

}  // namespace
