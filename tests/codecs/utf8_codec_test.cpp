// The UTF-8 codec called directly on a zeroed record: the strict reader and
// its maximal subparts, the writer, the mappings to and from UCS-4, and both
// directions against glibc's iconv(3).
#include <errno.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::inc_to_ucs4_case;
using codec_test::read_case;
using codec_test::UNTOUCHED;
using codec_test::UNTOUCHED_LEN;

// Condition texts the death tests look for in the abort message; they have to follow the wording
// of the assertions in the codec.
const char READ_PRECONDITION[] = "st != NULL && inbuf != NULL && inbytesleft != 0";
const char UCS4_LEN_PRECONDITION[] = "ucs4_len >= UCS4_SIZE";

constexpr uint32_t LAST_SCALAR_VALUE = 0x10FFFF;
// The reader reports this value as INC_NONE, while the mapping from UCS-4 and the writer treat it
// as an ordinary character.
constexpr uint32_t BYTE_ORDER_MARK = 0xFEFF;

bool is_surrogate(uint32_t value) {
    return value >= 0xD800 && value <= 0xDFFF;
}

// Everything one read gives back. With an error, `inc` is expected to stay UNTOUCHED, and `length`
// is the size of the illegal part, or 0 for a sequence cut by the end.
struct read_result {
    int32_t length;
    int32_t error;
    uint32_t inc;
};

// Each read gets a new zeroed record, so an error left by an earlier read cannot show up in this
// one. `offset` must be below the size, because the reader aborts on an empty input.
read_result read_one(const Bytes &bytes, size_t offset = 0) {
    generic_iconv_state st{};
    uint32_t inc = UNTOUCHED;
    const int32_t length = read_utf8_char(&st, bytes.data() + offset, bytes.size() - offset, &inc);
    return read_result{length, st._errno, inc};
}

class ReadUtf8Char : public testing::TestWithParam<read_case> {};

TEST_P(ReadUtf8Char, GivesIncLengthAndError) {
    const read_case &c = GetParam();
    const read_result r = read_one(c.input);
    EXPECT_EQ(r.length, c.result);
    EXPECT_EQ(r.error, c.error);
    // Compared for failing reads too: their cases expect UNTOUCHED, so a reader that stored a
    // half-built value would be caught.
    EXPECT_EQ(r.inc, c.inc);
}

// Well-formed sequences at the edges of each row of the Unicode Standard's
// Table 3-7, and each kind of ill-formed one with its maximal subpart.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ReadUtf8Char,
    testing::Values(
        read_case{"Nul", {0x00}, 1, 0, 0}, read_case{"Ascii", {0x41}, 1, 0, 0x41},
        read_case{"LastAscii", {0x7F}, 1, 0, 0x7F},
        read_case{"FirstTwoByte", {0xC2, 0x80}, 2, 0, 0x80},
        read_case{"LastTwoByte", {0xDF, 0xBF}, 2, 0, 0x7FF},
        read_case{"FirstThreeByteE0A0", {0xE0, 0xA0, 0x80}, 3, 0, 0x800},
        read_case{"LastE0", {0xE0, 0xBF, 0xBF}, 3, 0, 0xFFF},
        read_case{"FirstE1", {0xE1, 0x80, 0x80}, 3, 0, 0x1000},
        read_case{"Ideograph", {0xE4, 0xB8, 0x80}, 3, 0, 0x4E00},
        read_case{"LastEC", {0xEC, 0xBF, 0xBF}, 3, 0, 0xCFFF},
        read_case{"FirstED", {0xED, 0x80, 0x80}, 3, 0, 0xD000},
        read_case{"BelowSurrogatesED9F", {0xED, 0x9F, 0xBF}, 3, 0, 0xD7FF},
        read_case{"AboveSurrogates", {0xEE, 0x80, 0x80}, 3, 0, 0xE000},
        read_case{"ReplacementCharacter", {0xEF, 0xBF, 0xBD}, 3, 0, 0xFFFD},
        read_case{"NoncharacterFFFEIsAScalarValue", {0xEF, 0xBF, 0xBE}, 3, 0, 0xFFFE},
        read_case{"NoncharacterFFFF", {0xEF, 0xBF, 0xBF}, 3, 0, 0xFFFF},
        read_case{"ByteOrderMarkCarriesNoCharacter", {0xEF, 0xBB, 0xBF}, 3, 0, INC_NONE},
        read_case{"FirstFourByteF090", {0xF0, 0x90, 0x80, 0x80}, 4, 0, 0x10000},
        read_case{"LastF0", {0xF0, 0xBF, 0xBF, 0xBF}, 4, 0, 0x3FFFF},
        read_case{"FirstF1", {0xF1, 0x80, 0x80, 0x80}, 4, 0, 0x40000},
        read_case{"LastF3", {0xF3, 0xBF, 0xBF, 0xBF}, 4, 0, 0xFFFFF},
        read_case{"FirstF4", {0xF4, 0x80, 0x80, 0x80}, 4, 0, 0x100000},
        read_case{"LastScalarValueF48F", {0xF4, 0x8F, 0xBF, 0xBF}, 4, 0, 0x10FFFF},
        read_case{"ReadsOneCharacterOnly", {0xE4, 0xB8, 0x80, 0x41}, 3, 0, 0x4E00},
        // A byte no sequence starts with, alone.
        read_case{"LoneFirstContinuation", {0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"LoneLastContinuation", {0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongLeadC0", {0xC0, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongSlashC0AF", {0xC0, 0xAF}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongLeadC1", {0xC1, 0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"BeyondF5", {0xF5, 0x80, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"F7", {0xF7, 0xBF, 0xBF, 0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"FiveByteLeadF8", {0xF8, 0x88, 0x80, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"SixByteLeadFC", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"FE", {0xFE}, 1, EILSEQ, UNTOUCHED},
        read_case{"FF", {0xFF, 0xFE}, 1, EILSEQ, UNTOUCHED},
        // A valid lead byte whose second byte is out of its range: the lead alone.
        read_case{"OverlongE080", {0xE0, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongE09F", {0xE0, 0x9F, 0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"SurrogateEDA0", {0xED, 0xA0, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"LastSurrogateEDBF", {0xED, 0xBF, 0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongF080", {0xF0, 0x80, 0x80, 0x41}, 1, EILSEQ, UNTOUCHED},
        read_case{"OverlongF08F", {0xF0, 0x8F, 0xBF, 0xBF}, 1, EILSEQ, UNTOUCHED},
        read_case{"BeyondF490", {0xF4, 0x90, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"TwoByteLeadThenAscii", {0xC2, 0x41}, 1, EILSEQ, UNTOUCHED},
        read_case{"TwoByteLeadThenLead", {0xC2, 0xC2, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"ThreeByteLeadThenAscii", {0xE4, 0x41, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"FourByteLeadThenC0", {0xF1, 0xC0, 0x80, 0x80}, 1, EILSEQ, UNTOUCHED},
        // Longer maximal subparts: a lead and the continuations that fit.
        read_case{"ThreeByteCutByAscii", {0xE4, 0xB8, 0x41}, 2, EILSEQ, UNTOUCHED},
        read_case{"MarkCutByAscii", {0xEF, 0xBB, 0x41}, 2, EILSEQ, UNTOUCHED},
        read_case{"FourByteCutAfterTwo", {0xF0, 0x90, 0x41, 0x80}, 2, EILSEQ, UNTOUCHED},
        read_case{"FourByteCutAfterThree", {0xF0, 0x90, 0x80, 0x41}, 3, EILSEQ, UNTOUCHED},
        read_case{"F48FCutByLead", {0xF4, 0x8F, 0xBF, 0xF4}, 3, EILSEQ, UNTOUCHED},
        // Cut short by the end of the input after bytes that still fit.
        read_case{"CutTwoByte", {0xC2}, 0, EINVAL, UNTOUCHED},
        read_case{"CutE0", {0xE0}, 0, EINVAL, UNTOUCHED},
        read_case{"CutE0A0", {0xE0, 0xA0}, 0, EINVAL, UNTOUCHED},
        read_case{"CutED9F", {0xED, 0x9F}, 0, EINVAL, UNTOUCHED},
        read_case{"CutMark", {0xEF, 0xBB}, 0, EINVAL, UNTOUCHED},
        read_case{"CutF090", {0xF0, 0x90}, 0, EINVAL, UNTOUCHED},
        read_case{"CutF09080", {0xF0, 0x90, 0x80}, 0, EINVAL, UNTOUCHED},
        read_case{"CutF48FBF", {0xF4, 0x8F, 0xBF}, 0, EINVAL, UNTOUCHED},
        // Cut short, but ill-formed before the end: illegal, not incomplete.
        read_case{"CutOverlongE080", {0xE0, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"CutSurrogateEDA0", {0xED, 0xA0}, 1, EILSEQ, UNTOUCHED},
        read_case{"CutOverlongF080", {0xF0, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"CutBeyondF490", {0xF4, 0x90, 0x80}, 1, EILSEQ, UNTOUCHED},
        read_case{"CutFourByteAfterBadThird", {0xF0, 0x90, 0x41}, 2, EILSEQ, UNTOUCHED},
        read_case{"LoneC0", {0xC0}, 1, EILSEQ, UNTOUCHED},
        read_case{"LoneF5", {0xF5}, 1, EILSEQ, UNTOUCHED}),
    [](const testing::TestParamInfo<read_case> &info) { return info.param.name; });

// One well-formed sequence of each length and each Table 3-7 row.
const std::vector<Bytes> WELL_FORMED = {
    {0xC2, 0x80},
    {0xDF, 0xBF},
    {0xE0, 0xA0, 0x80},
    {0xE1, 0x80, 0x80},
    {0xED, 0x9F, 0xBF},
    {0xEF, 0xBB, 0xBF},
    {0xEF, 0xBF, 0xBF},
    {0xF0, 0x90, 0x80, 0x80},
    {0xF1, 0x80, 0x80, 0x80},
    {0xF3, 0xBF, 0xBF, 0xBF},
    {0xF4, 0x8F, 0xBF, 0xBF},
};

TEST(ReadUtf8CharCut, EveryProperPrefixOfAWellFormedSequenceIsIncomplete) {
    for (const Bytes &whole : WELL_FORMED) {
        // The whole sequence has to be readable before its prefixes mean anything. This holds for
        // the mark EF BB BF too, which has length 3 though it carries no character.
        ASSERT_EQ(read_one(whole).length, static_cast<int32_t>(whole.size()));
        // Stops one byte short of the whole. F0 90 80 80 is tried as F0, F0 90 and F0 90 80, and
        // each must ask for more input instead of being called illegal.
        for (size_t cut = 1; cut < whole.size(); ++cut) {
            const read_result r = read_one(Bytes(whole.begin(), whole.begin() + cut));
            EXPECT_EQ(r.length, 0) << "first " << cut << " of " << testing::PrintToString(whole);
            EXPECT_EQ(r.error, EINVAL);
            EXPECT_EQ(r.inc, UNTOUCHED);
        }
    }
}

// Each call breaks one part of the condition and keeps the others valid. The three parts share one
// assertion, so the same message is expected each time.
TEST(ReadUtf8CharPrecondition, AbortsOnEmptyOrNullInput) {
    generic_iconv_state st{};
    uint32_t inc = 0;
    const unsigned char byte = 0;
    const std::string message = codec_test::assertion_failure_regex(READ_PRECONDITION);
    EXPECT_DEATH(read_utf8_char(&st, &byte, 0, &inc), message);
    EXPECT_DEATH(read_utf8_char(&st, nullptr, 1, &inc), message);
    EXPECT_DEATH(read_utf8_char(nullptr, &byte, 1, &inc), message);
}

// ---- A reference for the maximal subpart, from Table 3-7 as data ----------

struct table_3_7_row {
    // One inclusive range per byte position, so the size of the vector is also the length of the
    // sequence.
    std::vector<std::pair<unsigned char, unsigned char>> bytes;
};

// The lead ranges do not overlap, so at most one row matches the first byte. The narrower second
// ranges keep out overlong forms (E0, F0), surrogates (ED) and values above 0x10FFFF (F4).
const std::vector<table_3_7_row> TABLE_3_7 = {
    {{{0x00, 0x7F}}},
    {{{0xC2, 0xDF}, {0x80, 0xBF}}},
    {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}},
    {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}},
    {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
    {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
};

// How many bytes at the input match the row from its start.
size_t matching_prefix(const table_3_7_row &row, const unsigned char *in, size_t left) {
    size_t n = 0;
    // The bound on `left` is tested before in[n] is read, so a short input is never overrun. For
    // F0 90 41 80 the F0 row gives 2 and the other rows 0.
    while (n < row.bytes.size() && n < left && in[n] >= row.bytes[n].first &&
           in[n] <= row.bytes[n].second) {
        ++n;
    }
    return n;
}

// What the reader must give at the input: a whole row matched is a
// character; a row matched up to the end of the input is a cut sequence;
// else the longest matched prefix, at least one byte, is illegal.
read_result expected_read(const unsigned char *in, size_t left) {
    // Expects at least one byte of input. With none, no row would match and the answer would be an
    // illegal byte, where the reader itself aborts.
    size_t longest = 0;
    for (const table_3_7_row &row : TABLE_3_7) {
        const size_t n = matching_prefix(row, in, left);
        if (n == row.bytes.size()) {
            // The mask drops the length bits of the lead: 0x1F, 0x0F and 0x07 for two, three and
            // four bytes. E4 B8 80 starts as 0x4, becomes 0x138 and ends as 0x4E00.
            uint32_t value = n == 1 ? in[0] : in[0] & (0x7Fu >> n);
            for (size_t i = 1; i < n; ++i) {
                value = (value << 6) | (in[i] & 0x3F);
            }
            return {static_cast<int32_t>(n), 0, value == BYTE_ORDER_MARK ? INC_NONE : value};
        }
        // Comes after the test for a whole row, or a complete character at the very end of the
        // input would be called cut. A first byte that fits no row has n == 0 and does not get
        // here as a cut sequence.
        if (n > 0 && n == left) {
            return {0, EINVAL, UNTOUCHED};
        }
        longest = std::max(longest, n);
    }
    // E4 B8 41 gives 2, the bytes that still fitted. C0 matches no row, so `longest` is 0 and is
    // raised to 1; a reader that reported 0 here would leave its caller stuck on the byte.
    return {static_cast<int32_t>(std::max<size_t>(longest, 1)), EILSEQ, UNTOUCHED};
}

// Compares length, error and inc separately, each with the input bytes in the message, since the
// loops below give no other hint of which string failed.
void expect_reference_read(const Bytes &bytes) {
    const read_result want = expected_read(bytes.data(), bytes.size());
    const read_result got = read_one(bytes);
    EXPECT_EQ(got.length, want.length) << testing::PrintToString(bytes);
    EXPECT_EQ(got.error, want.error) << testing::PrintToString(bytes);
    EXPECT_EQ(got.inc, want.inc) << testing::PrintToString(bytes);
}

// All 256 single bytes and 65536 pairs. The pairs cover each lead with each second byte, where the
// narrower ranges of E0, ED, F0 and F4 matter.
TEST(ReadUtf8CharReference, EveryStringOfOneOrTwoBytes) {
    for (unsigned first = 0; first <= 0xFF; ++first) {
        expect_reference_read({static_cast<unsigned char>(first)});
        for (unsigned second = 0; second <= 0xFF; ++second) {
            expect_reference_read(
                {static_cast<unsigned char>(first), static_cast<unsigned char>(second)});
        }
    }
}

// Each byte value on either side of a boundary of Table 3-7.
const Bytes EDGE_BYTES = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                          0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                          0xF1, 0xF3, 0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};

// The 28 edge bytes give 21952 strings of three bytes and 614656 of four, few enough to run, where
// all strings of four bytes would be 2^32.
TEST(ReadUtf8CharReference, EveryStringOfThreeOrFourEdgeBytes) {
    for (unsigned char a : EDGE_BYTES) {
        for (unsigned char b : EDGE_BYTES) {
            for (unsigned char c : EDGE_BYTES) {
                expect_reference_read({a, b, c});
                for (unsigned char d : EDGE_BYTES) {
                    expect_reference_read({a, b, c, d});
                }
            }
        }
    }
}

// The reader checks both continuation bytes of these at once.
TEST(ReadUtf8CharReference, EveryThreeByteSequenceOfEachLead) {
    // Tries all pairs of following bytes, because a combined check must still tell which byte
    // failed: E4 41 80 is illegal with length 1, but E4 B8 41 with length 2.
    for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned third = 0; third <= 0xFF; ++third) {
                expect_reference_read({static_cast<unsigned char>(lead),
                                       static_cast<unsigned char>(second),
                                       static_cast<unsigned char>(third)});
            }
        }
    }
}

// ---- Reading a whole string: the units an illegal-input option acts on ----

// One read's outcome: a character, a mark, or an error with its length.
struct unit {
    // Zero only for a sequence cut by the end of the input, which can therefore only be the last
    // unit of a string.
    int32_t length;
    int32_t error;
    uint32_t inc;

    // Lets EXPECT_EQ compare whole vectors of units.
    bool operator==(const unit &) const = default;
};

void PrintTo(const unit &u, std::ostream *os) {
    *os << "{" << u.length << ", " << u.error << ", 0x" << std::hex << u.inc << "}";
}

// Reads on after each error, past its length, as a discarding caller does.
std::vector<unit> units_of(const Bytes &bytes) {
    std::vector<unit> units;
    size_t at = 0;
    while (at < bytes.size()) {
        const read_result r = read_one(bytes, at);
        // For an error the inc is replaced by UNTOUCHED, so that the unit equals what ill()
        // builds; the tests of single reads check the inc itself.
        units.push_back(unit{r.length, r.error, r.error != 0 ? UNTOUCHED : r.inc});
        // A cut sequence consumes nothing, so without this break the loop would read the same
        // bytes forever. The unit is already recorded, and it shows that the string ended in a
        // cut.
        if (r.length == 0) {
            break;
        }
        at += static_cast<size_t>(r.length);
    }
    return units;
}

constexpr unit ill(int32_t length) {
    return unit{length, EILSEQ, UNTOUCHED};
}
// A mark is written as ch(3, INC_NONE): it uses up its three bytes without an error, but gives no
// character.
constexpr unit ch(int32_t length, uint32_t value) {
    return unit{length, 0, value};
}

// `units` lists the expected reads in input order. Unless the last one is a cut, their lengths add
// up to the size of `input`.
struct SubpartCase {
    std::string name;
    Bytes input;
    std::vector<unit> units;
};

void PrintTo(const SubpartCase &c, std::ostream *os) {
    *os << c.name;
}

class MaximalSubparts : public testing::TestWithParam<SubpartCase> {};

TEST_P(MaximalSubparts, EachIllFormedSubpartIsOneUnit) {
    // In the "Truncated" case E1 80, E2, F0 91 92 and F1 BF are four units of lengths 2, 1, 3 and
    // 2, and then 41 is read as a character. Each lead byte that breaks off a sequence must be
    // read again as the start of the next one.
    EXPECT_EQ(units_of(GetParam().input), GetParam().units);
}

// The examples of "U+FFFD substitution of maximal subparts" in chapter 3 of
// the Unicode Standard: one unit where it shows one U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    UnicodeExamples, MaximalSubparts,
    testing::Values(
        SubpartCase{"Table3_8",
                    {0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64},
                    {ch(1, 0x61), ill(3), ill(2), ill(1), ch(1, 0x62), ill(1), ch(1, 0x63), ill(1),
                     ill(1), ch(1, 0x64)}},
        SubpartCase{"NonShortestForms",
                    {0xC0, 0xAF, 0xE0, 0x80, 0xBF, 0xF0, 0x81, 0x82, 0x41},
                    {ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ch(1, 0x41)}},
        SubpartCase{"Surrogates",
                    {0xED, 0xA0, 0x80, 0xED, 0xBF, 0xBF, 0xED, 0xAF, 0x41},
                    {ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ill(1), ch(1, 0x41)}},
        SubpartCase{
            "OtherIllFormed",
            {0xF4, 0x91, 0x92, 0x93, 0xFF, 0x41, 0x80, 0xBF, 0x42},
            {ill(1), ill(1), ill(1), ill(1), ill(1), ch(1, 0x41), ill(1), ill(1), ch(1, 0x42)}},
        SubpartCase{"Truncated",
                    {0xE1, 0x80, 0xE2, 0xF0, 0x91, 0x92, 0xF1, 0xBF, 0x41},
                    {ill(2), ill(1), ill(3), ill(2), ch(1, 0x41)}},
        SubpartCase{"F0808041", {0xF0, 0x80, 0x80, 0x41}, {ill(1), ill(1), ill(1), ch(1, 0x41)}},
        SubpartCase{"MarkAnywhereCarriesNoCharacter",
                    {0xEF, 0xBB, 0xBF, 0x41, 0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x42},
                    {ch(3, INC_NONE), ch(1, 0x41), ch(3, INC_NONE), ch(3, INC_NONE), ch(1, 0x42)}},
        SubpartCase{
            "CutAtTheEndAfterIllegal", {0x80, 0xE4, 0xB8}, {ill(1), unit{0, EINVAL, UNTOUCHED}}}),
    [](const testing::TestParamInfo<SubpartCase> &info) { return info.param.name; });

// ---- The mappings and the writer ----------------------------------------

class Utf8IncToUcs4 : public testing::TestWithParam<inc_to_ucs4_case> {};

// Where the expected result is 0, both outputs must keep their preset values, so a mapping that
// stores first and rejects afterwards fails.
TEST_P(Utf8IncToUcs4, GivesTheScalarValue) {
    const inc_to_ucs4_case &c = GetParam();
    uint32_t ucs4 = UNTOUCHED;
    size_t len = UNTOUCHED_LEN;
    EXPECT_EQ(utf8_inc_to_ucs4(&ucs4, &len, c.inc), c.result);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, c.len);
}

// The values after each name are the inc, the result, the UCS-4 value and its length. INC_NONE is
// among the rejected incs, so a caller cannot turn a mark that was read into a character.
INSTANTIATE_TEST_SUITE_P(
    Incs, Utf8IncToUcs4,
    testing::Values(inc_to_ucs4_case{"Nul", 0, 4, 0, 4},
                    inc_to_ucs4_case{"Ascii", 0x41, 4, 0x41, 4},
                    inc_to_ucs4_case{"Ideograph", 0x4E00, 4, 0x4E00, 4},
                    inc_to_ucs4_case{"LastScalarValue", 0x10FFFF, 4, 0x10FFFF, 4},
                    inc_to_ucs4_case{"SurrogateHasNone", 0xD800, 0, UNTOUCHED, UNTOUCHED_LEN},
                    inc_to_ucs4_case{"LastSurrogateHasNone", 0xDFFF, 0, UNTOUCHED, UNTOUCHED_LEN},
                    inc_to_ucs4_case{"BeyondHasNone", 0x110000, 0, UNTOUCHED, UNTOUCHED_LEN},
                    inc_to_ucs4_case{"NoCharacterIncHasNone", INC_NONE, 0, UNTOUCHED,
                                     UNTOUCHED_LEN}),
    [](const testing::TestParamInfo<inc_to_ucs4_case> &info) { return info.param.name; });

// `inc` is UNTOUCHED in the cases whose `result` is 0, because a rejected value must not be
// stored.
struct Ucs4ToIncCase {
    std::string name;
    uint32_t ucs4;
    int32_t result;
    uint32_t inc;
};

void PrintTo(const Ucs4ToIncCase &c, std::ostream *os) {
    *os << c.name;
}

class Ucs4ToUtf8Inc : public testing::TestWithParam<Ucs4ToIncCase> {};

TEST_P(Ucs4ToUtf8Inc, AcceptsExactlyTheScalarValues) {
    const Ucs4ToIncCase &c = GetParam();
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(ucs4_to_utf8_inc(&inc, &c.ucs4, sizeof(uint32_t)), c.result);
    EXPECT_EQ(inc, c.inc);
}

// The limits are tried from both sides: 0xD7FF is taken and 0xD800 is not, 0x10FFFF is taken and
// 0x110000 is not. An accepted value is its own inc, which the writer test against glibc relies
// on.
INSTANTIATE_TEST_SUITE_P(
    Values, Ucs4ToUtf8Inc,
    testing::Values(Ucs4ToIncCase{"Nul", 0, 4, 0}, Ucs4ToIncCase{"Ascii", 0x41, 4, 0x41},
                    Ucs4ToIncCase{"BelowSurrogates", 0xD7FF, 4, 0xD7FF},
                    Ucs4ToIncCase{"FirstSurrogate", 0xD800, 0, UNTOUCHED},
                    Ucs4ToIncCase{"LastSurrogate", 0xDFFF, 0, UNTOUCHED},
                    Ucs4ToIncCase{"ByteOrderMarkIsACharacterHere", 0xFEFF, 4, 0xFEFF},
                    Ucs4ToIncCase{"FFFF", 0xFFFF, 4, 0xFFFF},
                    Ucs4ToIncCase{"BeyondTheBmp", 0x10000, 4, 0x10000},
                    Ucs4ToIncCase{"LastScalarValue", 0x10FFFF, 4, 0x10FFFF},
                    Ucs4ToIncCase{"FirstBeyond", 0x110000, 0, UNTOUCHED},
                    Ucs4ToIncCase{"AllOnes", 0xFFFFFFFF, 0, UNTOUCHED}),
    [](const testing::TestParamInfo<Ucs4ToIncCase> &info) { return info.param.name; });

TEST(Ucs4ToUtf8IncRun, MapsTheFirstValueOfARun) {
    // The second value is a surrogate, so a mapping that looked beyond the first value would
    // reject the run.
    const uint32_t run[] = {0x4E00, 0xD800};
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(ucs4_to_utf8_inc(&inc, run, sizeof(run)), 4);
    EXPECT_EQ(inc, 0x4E00u);
    // The same valid run with length 0, so the length alone breaks the precondition.
    EXPECT_DEATH(ucs4_to_utf8_inc(&inc, run, 0),
                 codec_test::assertion_failure_regex(UCS4_LEN_PRECONDITION));
}

// `bytes` must not be empty: its size is the exact room for one test, and the other takes one from
// it, which would wrap around at zero.
struct OutputCase {
    std::string name;
    uint32_t inc;
    Bytes bytes;
};

void PrintTo(const OutputCase &c, std::ostream *os) {
    *os << c.name;
}

class OutputUtf8Char : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputUtf8Char, WritesAllInExactRoom) {
    const OutputCase &c = GetParam();
    generic_iconv_state st{};
    // Two filler bytes follow the room the writer is told of, so a longer write shows up in the
    // comparison of the whole buffer.
    Bytes out = codec_test::untouched_buffer(c.bytes.size() + 2);
    EXPECT_EQ(output_utf8_char(&st, c.inc, out.data(), c.bytes.size()),
              static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(st._errno, 0);
    EXPECT_EQ(out, codec_test::buffer_after_writing(c.bytes, out.size()));
}

// A character is written whole or not at all. For U+10000 with room for three bytes, the buffer
// must stay as it was and not hold F0 90 80. The one-byte cases make this a call with no room.
TEST_P(OutputUtf8Char, WritesNothingOneByteShort) {
    const OutputCase &c = GetParam();
    generic_iconv_state st{};
    Bytes out = codec_test::untouched_buffer(c.bytes.size() + 2);
    EXPECT_EQ(output_utf8_char(&st, c.inc, out.data(), c.bytes.size() - 1), 0);
    EXPECT_EQ(st._errno, E2BIG);
    EXPECT_EQ(out, codec_test::untouched_buffer(out.size()));
}

// Both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and 0x10000.
INSTANTIATE_TEST_SUITE_P(
    EveryLength, OutputUtf8Char,
    testing::Values(OutputCase{"NulIsOneZeroByte", 0, {0x00}},
                    OutputCase{"LastAscii", 0x7F, {0x7F}},
                    OutputCase{"FirstTwoByte", 0x80, {0xC2, 0x80}},
                    OutputCase{"LastTwoByte", 0x7FF, {0xDF, 0xBF}},
                    OutputCase{"FirstThreeByte", 0x800, {0xE0, 0xA0, 0x80}},
                    OutputCase{"Ideograph", 0x4E00, {0xE4, 0xB8, 0x80}},
                    OutputCase{"ByteOrderMark", 0xFEFF, {0xEF, 0xBB, 0xBF}},
                    OutputCase{"LastThreeByte", 0xFFFF, {0xEF, 0xBF, 0xBF}},
                    OutputCase{"FirstFourByte", 0x10000, {0xF0, 0x90, 0x80, 0x80}},
                    OutputCase{"LastScalarValue", 0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}}),
    [](const testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

// Every scalar value written and read back; the mark reads as no character.
TEST(Utf8RoundTrip, EveryScalarValue) {
    // One record is used for the whole loop, and its error is checked after each read.
    generic_iconv_state st{};
    for (uint32_t value = 0; value <= LAST_SCALAR_VALUE; ++value) {
        uint32_t inc = UNTOUCHED;
        const int32_t mapped = ucs4_to_utf8_inc(&inc, &value, sizeof(value));
        // Surrogates lie inside the range of the loop but are not scalar values, so the mapping
        // must refuse them and there is nothing to write.
        if (is_surrogate(value)) {
            ASSERT_EQ(mapped, 0) << std::hex << value;
            continue;
        }
        ASSERT_EQ(mapped, 4) << std::hex << value;
        unsigned char bytes[UTF8_MAX_CHAR_BYTES];
        const int32_t written = output_utf8_char(&st, inc, bytes, sizeof(bytes));
        ASSERT_GT(written, 0) << std::hex << value;
        // INC_NONE has no UCS-4 value, so for a value other than the mark, a read that stored
        // nothing would fail the mapping below.
        uint32_t read = INC_NONE;
        ASSERT_EQ(read_utf8_char(&st, bytes, static_cast<size_t>(written), &read), written)
            << std::hex << value;
        ASSERT_EQ(st._errno, 0) << std::hex << value;
        // The mark leaves the round trip here, since the INC_NONE it reads as cannot be mapped
        // back to UCS-4.
        if (value == BYTE_ORDER_MARK) {
            EXPECT_EQ(read, INC_NONE);
            continue;
        }
        uint32_t ucs4 = UNTOUCHED;
        size_t len = UNTOUCHED_LEN;
        ASSERT_EQ(utf8_inc_to_ucs4(&ucs4, &len, read), 4) << std::hex << value;
        ASSERT_EQ(ucs4, value);
        ASSERT_EQ(len, UCS4_SIZE);
    }
}

// ---- Against glibc's iconv(3) --------------------------------------------

// A descriptor of glibc's iconv, reset before each conversion.
class glibc_cd {
  public:
    // The constructor reports no failure itself, so ok() has to be checked before the first
    // conversion.
    glibc_cd(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~glibc_cd() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    // Two copies would both close the one descriptor.
    glibc_cd(const glibc_cd &) = delete;
    glibc_cd &operator=(const glibc_cd &) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as a null pointer.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The output, how much input was consumed and the error, 0 for none.
    struct result {
        // After an error this still holds what was converted before it, which lets the tests
        // compare the characters ahead of the first bad byte.
        Bytes out;
        size_t consumed;
        int error;
    };

    result convert(const Bytes &in) const {
        // Without this reset, state kept from one string could change the result of the next, as
        // the tests use one descriptor for many strings.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // One ASCII byte becomes four bytes of UTF-32BE, the largest growth in either direction
        // used here, so E2BIG does not get mixed up with the errors under test.
        Bytes out(in.size() * 4 + 16);
        char *in_at = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
        size_t in_left = in.size();
        char *out_at = reinterpret_cast<char *>(out.data());
        size_t out_left = out.size();
        errno = 0;
        const size_t r = iconv(cd_, &in_at, &in_left, &out_at, &out_left);
        // errno means something only when iconv returned -1. It is saved at once, before later
        // calls can change it.
        const int error = r == static_cast<size_t>(-1) ? errno : 0;
        out.resize(out.size() - out_left);
        // On an error iconv leaves the input position at the start of the sequence it refused, so
        // the bytes consumed are also the offset of that error.
        return result{out, in.size() - in_left, error};
    }

  private:
    iconv_t cd_;
};

// The common form in which both decoders are compared: the characters without marks, and where and
// why decoding ended. An `error` of 0 means the whole input was read.
struct decoded {
    std::vector<uint32_t> values;
    size_t stop;  // where the first error is, or the end
    int error;
};

// Stops at the first error, unlike units_of, because iconv stops there too.
decoded decode_with_reader(const Bytes &in) {
    decoded d{{}, 0, 0};
    while (d.stop < in.size()) {
        // `stop` is the reading position as well as a result. An error leaves the loop before it
        // moves, so 41 C0 ends with stop 1. A read without an error takes at least one byte, so
        // the loop comes to an end.
        const read_result r = read_one(in, d.stop);
        if (r.error != 0) {
            d.error = r.error;
            break;
        }
        // A mark still moves `stop` by its three bytes, so the offsets stay comparable with
        // glibc's.
        if (r.inc != INC_NONE) {
            d.values.push_back(r.inc);
        }
        d.stop += static_cast<size_t>(r.length);
    }
    return d;
}

// glibc keeps the mark as a character; the reader drops it, so it is left out.
decoded decode_with_glibc(const glibc_cd &cd, const Bytes &in) {
    const glibc_cd::result r = cd.convert(in);
    decoded d{{}, r.consumed, r.error};
    for (size_t i = 0; i + 4 <= r.out.size(); i += 4) {
        // The bytes are widened before shifting, because an unsigned char is promoted to int and a
        // high byte shifted by 24 might not fit. 00 00 4E 00 gives 0x4E00.
        const uint32_t value = (uint32_t{r.out[i]} << 24) | (uint32_t{r.out[i + 1]} << 16) |
                               (uint32_t{r.out[i + 2]} << 8) | r.out[i + 3];
        if (value != BYTE_ORDER_MARK) {
            d.values.push_back(value);
        }
    }
    return d;
}

// The sequence length glibc gives a lead byte, from the time UTF-8 had five-
// and six-byte forms; 0 for bytes that lead none.
size_t glibc_sequence_length(unsigned char lead) {
    // Shuts out ASCII, continuation bytes, C0 and C1 below, and FE and FF above.
    if (lead < 0xC2 || lead > 0xFD) {
        return 0;
    }
    // F5 to F7 count as leads of four bytes here, F8 to FB of five, and FC and FD of six, although
    // the reader refuses them all at the first byte.
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
}

// glibc calls a sequence cut by the end incomplete as soon as the bytes after
// its lead are continuation bytes, before checking the second byte's narrower
// range or the lead's own: E0 80, ED A0, F0 80, F4 90 and a lone F5-FD at the
// end are EINVAL there, illegal here (their maximal subpart is the lead
// alone, as ReadUtf8Char tests).
bool glibc_calls_cut(const Bytes &in, size_t at) {
    const size_t length = glibc_sequence_length(in[at]);
    // With enough bytes left for the full length nothing is cut, so F8 88 80 80 80 gives false.
    // The check on 0 must come with it, or a byte that leads nothing would go on to the loop when
    // the lengths are compared differently.
    if (length == 0 || in.size() - at >= length) {
        return false;
    }
    // Looks at all bytes up to the end of the input. For a lone F5 there are none, and the answer
    // is true.
    for (size_t i = at + 1; i < in.size(); ++i) {
        // A continuation byte has 10 as its two top bits. For E0 41 this test fails, so an EINVAL
        // from glibc would not be excused there.
        if ((in[i] & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// Both accept the same characters up to the same first error, of the same
// kind but for glibc's early EINVAL.
void expect_same_as_glibc(const glibc_cd &cd, const Bytes &in) {
    // The assertions return from this function only, so a caller's loop goes on to its next string
    // after a failure.
    const decoded ours = decode_with_reader(in);
    const decoded theirs = decode_with_glibc(cd, in);
    ASSERT_EQ(ours.values, theirs.values) << testing::PrintToString(in);
    ASSERT_EQ(ours.stop, theirs.stop) << testing::PrintToString(in);
    // The difference is accepted in one direction only. If the reader said EINVAL where glibc says
    // EILSEQ, the comparison in the other branch would fail.
    if (ours.error == EILSEQ && theirs.error == EINVAL) {
        ASSERT_TRUE(glibc_calls_cut(in, ours.stop)) << testing::PrintToString(in);
    } else {
        ASSERT_EQ(ours.error, theirs.error) << testing::PrintToString(in);
    }
}

// UTF-32BE rather than UCS-4BE: glibc's UCS-4 takes values up to 0x7FFFFFFF
// and so accepts F4 90 80 80 and F5-F7 sequences; its UTF-32 rejects them.
class Utf8AgainstGlibc : public testing::Test {
  protected:
    // A skip in SetUp keeps the body of the test from running, so the tests can use cd_ without
    // checking it themselves.
    void SetUp() override {
        if (!cd_.ok()) {
            GTEST_SKIP() << "glibc has no UTF-8 to UTF-32BE converter";
        }
    }
    // Google Test builds a new fixture for each test, so each one opens and closes its own
    // descriptor.
    glibc_cd cd_{"UTF-32BE", "UTF-8"};
};

// Checks the glibc side against fixed values, since the other tests only compare the two sides
// with each other. The characters take 1, 3 and 4 bytes, so the C0 behind them is refused at
// offset 8.
TEST_F(Utf8AgainstGlibc, GlibcReadsWhatItIsGiven) {
    const decoded d =
        decode_with_glibc(cd_, {0x41, 0xE4, 0xB8, 0x80, 0xF0, 0x90, 0x80, 0x80, 0xC0});
    EXPECT_EQ(d.values, (std::vector<uint32_t>{0x41, 0x4E00, 0x10000}));
    EXPECT_EQ(d.stop, 8u);
    EXPECT_EQ(d.error, EILSEQ);
}

// Short strings are where the two sides differ in the kind of error: E0 80 is illegal for the
// reader and incomplete for glibc, while a lone C2 is incomplete for both.
TEST_F(Utf8AgainstGlibc, EveryStringOfUpToTwoBytes) {
    for (unsigned a = 0; a <= 0xFF; ++a) {
        expect_same_as_glibc(cd_, {static_cast<unsigned char>(a)});
        for (unsigned b = 0; b <= 0xFF; ++b) {
            expect_same_as_glibc(cd_,
                                 {static_cast<unsigned char>(a), static_cast<unsigned char>(b)});
        }
    }
}

TEST_F(Utf8AgainstGlibc, EveryStringOfThreeOrFourEdgeBytes) {
    for (unsigned char a : EDGE_BYTES) {
        for (unsigned char b : EDGE_BYTES) {
            for (unsigned char c : EDGE_BYTES) {
                expect_same_as_glibc(cd_, {a, b, c});
                for (unsigned char d : EDGE_BYTES) {
                    expect_same_as_glibc(cd_, {a, b, c, d});
                }
            }
        }
    }
}

// Goes on to F7, beyond the last valid lead F4, so that the refused leads are compared as well.
// Only the last byte is fixed, as a valid continuation, which leaves 57344 strings.
TEST_F(Utf8AgainstGlibc, EveryFourByteSequenceOfEachLeadAndSecondByte) {
    for (unsigned lead = 0xF0; lead <= 0xF7; ++lead) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned char third : EDGE_BYTES) {
                expect_same_as_glibc(cd_, {static_cast<unsigned char>(lead),
                                           static_cast<unsigned char>(second), third, 0x80});
            }
        }
    }
}

// Strings of edge bytes and well-formed sequences, cut anywhere.
TEST_F(Utf8AgainstGlibc, RandomStrings) {
    // The fixed seed makes a failure repeatable with the same standard library; how the
    // distributions use the generator's numbers is up to the library.
    std::mt19937 rng(20261221);
    // Counts pieces, not bytes: a piece is one edge byte or a whole sequence, so a string has 1 to
    // 64 bytes and is never empty.
    std::uniform_int_distribution<size_t> length(1, 16);
    // Both bounds are inclusive, hence the -1. The 28 edge bytes and 11 sequences share the
    // indexes 0 to 38, and 28 is the first sequence, C2 80.
    std::uniform_int_distribution<size_t> pick(0, EDGE_BYTES.size() + WELL_FORMED.size() - 1);
    for (int n = 0; n < 100000; ++n) {
        Bytes in;
        for (size_t i = length(rng); i > 0; --i) {
            const size_t p = pick(rng);
            if (p < EDGE_BYTES.size()) {
                in.push_back(EDGE_BYTES[p]);
            } else {
                const Bytes &seq = WELL_FORMED[p - EDGE_BYTES.size()];
                in.insert(in.end(), seq.begin(), seq.end());
            }
        }
        expect_same_as_glibc(cd_, in);
    }
}

TEST(Utf8WriterAgainstGlibc, EveryScalarValueAsGlibcWritesIt) {
    glibc_cd cd("UTF-8", "UTF-32BE");
    if (!cd.ok()) {
        GTEST_SKIP() << "glibc has no UTF-32BE to UTF-8 converter";
    }
    Bytes ucs4;
    Bytes ours;
    generic_iconv_state st{};
    for (uint32_t value = 0; value <= LAST_SCALAR_VALUE; ++value) {
        // glibc's UTF-32BE reader refuses surrogates, and one of them would end the single
        // conversion below too early.
        if (is_surrogate(value)) {
            continue;
        }
        // Appends the value high byte first, as UTF-32BE has it: 0x10FFFF becomes 00 10 FF FF.
        for (int shift = 24; shift >= 0; shift -= 8) {
            ucs4.push_back(static_cast<unsigned char>(value >> shift));
        }
        unsigned char bytes[UTF8_MAX_CHAR_BYTES];
        // The value is passed as the inc without a mapping, since the two are equal for scalar
        // values.
        const int32_t written = output_utf8_char(&st, value, bytes, sizeof(bytes));
        ASSERT_GT(written, 0);
        ours.insert(ours.end(), bytes, bytes + written);
    }
    // All 1112064 values go through in one call. U+FEFF is among them and must come out of both
    // sides as EF BB BF.
    const glibc_cd::result theirs = cd.convert(ucs4);
    // Checked first, because after an error `out` holds only the part converted before it.
    ASSERT_EQ(theirs.error, 0);
    EXPECT_TRUE(theirs.out == ours);
}

}  // namespace
