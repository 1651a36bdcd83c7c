// The UCS-2 codec called directly on a zeroed record: reading units, the
// byte-order word, the mappings to and from UCS-4 and the (unused) writer.
#include <errno.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "encodings/UCS-2.h"
#include "generic_iconv/generic_iconv.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::Bytes;
using codec_test::inc_to_ucs4_case;
using codec_test::UNTOUCHED;
using codec_test::UNTOUCHED_LEN;

// Drives the UCS-2 functions one call at a time and checks the return value, the stored error, the
// output cell or buffer and the private word that holds the byte order. Ucs2Record supplies the
// state, with one word for the reading side and one for the writing side. The first read or write
// decides a cleared word, and later calls follow it, so tests that need another order set the word
// before the call. Errors stay in the record's _errno until a test clears it, which matters
// wherever several reads share one record.
constexpr uint32_t WORD_CLEARED = 0x000;
// The three low hex digits are separate fields: the last says decided, the middle one
// little-endian, the first that no mark is due. Thus 0x111 is 0x100 + 0x010 + 0x001, and dropping
// 0x100 gives 0x011, the same order with its mark still to be written.
constexpr uint32_t WORD_BIG_ENDIAN = 0x101;     // decided, big-endian, no mark due
constexpr uint32_t WORD_BE_MARK_DUE = 0x001;    // decided, big-endian, mark due
constexpr uint32_t WORD_LITTLE_ENDIAN = 0x111;  // decided, little-endian, no mark due
constexpr uint32_t WORD_LE_MARK_DUE = 0x011;    // decided, little-endian, mark due
constexpr uint32_t FOREIGN_BITS = 0xABCDE000;   // bits no function may touch

// Both texts must match the codec's assertions character for character, spaces included, because
// assert prints its expression as written and the death tests search for it.
const char READ_PRECONDITION[] = "st != NULL && inbuf != NULL && inbytesleft != 0";
const char UCS4_LEN_PRECONDITION[] = "ucs4_len == sizeof(unsigned)";

// A record whose given side owns a private word, as the engine's open leaves it.
class Ucs2Record {
  public:
    // The member initializer of st has already run, so both pointers are null here and each call
    // allocates a block of its own.
    Ucs2Record() {
        EXPECT_EQ(init_unicode_udata(&st.from_enc_udata), 1);
        EXPECT_EQ(init_unicode_udata(&st.to_enc_udata), 1);
    }
    // The blocks come from malloc inside init_unicode_udata, and the record owns them.
    ~Ucs2Record() {
        free(st.from_enc_udata);
        free(st.to_enc_udata);
    }
    // A copy would hold the same two pointers, and the second destructor would free them again.
    Ucs2Record(const Ucs2Record &) = delete;
    Ucs2Record &operator=(const Ucs2Record &) = delete;

    // Returns a reference so that a test can preset the word as well as inspect it.
    uint32_t &from_word() { return static_cast<unicode_udata *>(st.from_enc_udata)->word; }
    uint32_t &to_word() { return static_cast<unicode_udata *>(st.to_enc_udata)->word; }

    // The bytes must not be empty: a length of 0 trips the reader's assertion and aborts the test
    // binary.
    int32_t read(const Bytes &bytes, uint32_t *inc) {
        return read_ucs2_char(&st, bytes.data(), bytes.size(), inc);
    }

    // The braces zero the record. Null pointers are what make init allocate, since it reuses a
    // block that is already there.
    generic_iconv_state st{};
};

struct ReadCase {
    std::string name;
    Bytes input;
    // Bytes consumed: 2 for an illegal unit as well, so a caller can step past it, and 0 for an
    // incomplete one.
    int32_t result;
    // The value left in the record's _errno, not in the global errno.
    int32_t error;
    uint32_t inc;  // UNTOUCHED when the cell must not be written
    uint32_t word_after;
};

// Names the case in failure messages.
void PrintTo(const ReadCase &c, std::ostream *os) {
    *os << c.name;
}

class ReadUcs2Char : public testing::TestWithParam<ReadCase> {};

// Each case gets a new record, so its word starts out cleared and word_after shows whether this
// one read decided it.
TEST_P(ReadUcs2Char, GivesIncLengthErrorAndDecidedWord) {
    const ReadCase &c = GetParam();
    Ucs2Record rec;
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(rec.read(c.input, &inc), c.result);
    EXPECT_EQ(rec.st._errno, c.error);
    EXPECT_EQ(inc, c.inc);
    EXPECT_EQ(rec.from_word(), c.word_after);
}

// FF FE is rejected, yet the word ends up decided, while a lone byte leaves it cleared: the length
// check must come before the decision, and the decision before the check for illegal units. The
// surrogate cases sit on both sides of each limit, D7FF/D800 and DFFF/E000. For byte order, 01 02
// must give 0x01 << 8 | 0x02 = 0x0102, where the other order would give 0x0201.
INSTANTIATE_TEST_SUITE_P(
    Units, ReadUcs2Char,
    testing::Values(
        ReadCase{"AsciiLetter", {0x00, 0x41}, 2, 0, 0x41, WORD_BIG_ENDIAN},
        ReadCase{"Ideograph", {0x4E, 0x00}, 2, 0, 0x4E00, WORD_BIG_ENDIAN},
        ReadCase{"FirstByteIsMostSignificant", {0x01, 0x02}, 2, 0, 0x0102, WORD_BIG_ENDIAN},
        ReadCase{"Nul", {0x00, 0x00}, 2, 0, 0, WORD_BIG_ENDIAN},
        ReadCase{"ByteOrderMarkCarriesNoCharacter", {0xFE, 0xFF}, 2, 0, INC_NONE, WORD_BIG_ENDIAN},
        ReadCase{"SwappedMarkIsIllegal", {0xFF, 0xFE}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"FFFFIsIllegal", {0xFF, 0xFF}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"ReplacementCharacter", {0xFF, 0xFD}, 2, 0, 0xFFFD, WORD_BIG_ENDIAN},
        ReadCase{"BelowSurrogates", {0xD7, 0xFF}, 2, 0, 0xD7FF, WORD_BIG_ENDIAN},
        ReadCase{"FirstSurrogate", {0xD8, 0x00}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"HighSurrogateOfPair", {0xD8, 0x3D}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"LowSurrogateOfPair", {0xDE, 0x00}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"LastSurrogate", {0xDF, 0xFF}, 2, EILSEQ, UNTOUCHED, WORD_BIG_ENDIAN},
        ReadCase{"AboveSurrogates", {0xE0, 0x00}, 2, 0, 0xE000, WORD_BIG_ENDIAN},
        ReadCase{"ReadsOneUnitOnly", {0x00, 0x41, 0x00, 0x42}, 2, 0, 0x41, WORD_BIG_ENDIAN},
        ReadCase{
            "LoneByteIsIncompleteAndDecidesNothing", {0x41}, 0, EINVAL, UNTOUCHED, WORD_CLEARED}),
    [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

TEST(ReadUcs2CharSequence, SurrogatePairIsTwoIllegalUnits) {
    Ucs2Record rec;
    const Bytes input = {0xD8, 0x3D, 0xDE, 0x00};
    for (size_t offset : {0u, 2u}) {
        // Needed for the second unit: an error left from the first would by itself keep inc
        // unwritten, and the checks below would then prove nothing about DE 00.
        rec.st._errno = 0;
        uint32_t inc = UNTOUCHED;
        EXPECT_EQ(read_ucs2_char(&rec.st, input.data() + offset, input.size() - offset, &inc), 2);
        EXPECT_EQ(rec.st._errno, EILSEQ);
        EXPECT_EQ(inc, UNTOUCHED);
    }
}

TEST(ReadUcs2CharSequence, MarkInTheMiddleIsDroppedLikeAtTheStart) {
    Ucs2Record rec;
    const Bytes input = {0x00, 0x41, 0xFE, 0xFF, 0x00, 0x42};
    const uint32_t expected[] = {0x41, INC_NONE, 0x42};
    for (size_t i = 0; i < 3; ++i) {
        uint32_t inc = UNTOUCHED;
        // Pointer and length move together, two bytes per unit: for i = 1 the reader sees FE FF 00
        // 42 with 4 bytes left. The mark still counts as 2 bytes read, though it yields INC_NONE.
        EXPECT_EQ(read_ucs2_char(&rec.st, input.data() + 2 * i, input.size() - 2 * i, &inc), 2);
        EXPECT_EQ(inc, expected[i]) << "unit " << i;
    }
    // Nothing in the loop clears _errno, so this one check covers all three reads.
    EXPECT_EQ(rec.st._errno, 0);
}

// FF FE is how little-endian text would begin. Had it switched the order, the following 00 41
// would read as 0x4100 instead of 0x41.
TEST(ReadUcs2CharSequence, SwappedMarkDoesNotSwitchByteOrder) {
    Ucs2Record rec;
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(rec.read({0xFF, 0xFE}, &inc), 2);
    EXPECT_EQ(rec.st._errno, EILSEQ);
    rec.st._errno = 0;
    EXPECT_EQ(rec.read({0x00, 0x41}, &inc), 2);
    EXPECT_EQ(inc, 0x41u);
    EXPECT_EQ(rec.from_word(), WORD_BIG_ENDIAN);
}

// The unit is consumed and the old error stays, although 00 41 is valid. A caller therefore has to
// clear _errno before reading on, or it loses the characters it steps over.
TEST(ReadUcs2CharSequence, PendingErrorKeepsTheIncCellUnwritten) {
    Ucs2Record rec;
    rec.st._errno = EILSEQ;
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(rec.read({0x00, 0x41}, &inc), 2);
    EXPECT_EQ(inc, UNTOUCHED);
    EXPECT_EQ(rec.st._errno, EILSEQ);
}

TEST(ReadUcs2CharSequence, DecidedLittleEndianWordReadsLowByteFirst) {
    Ucs2Record rec;
    // Set by hand, because a read that finds the word undecided chooses big-endian. The read must
    // then keep this order: 41 00 gives 0x41 | 0x00 << 8 = 0x41.
    rec.from_word() = WORD_LITTLE_ENDIAN;
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(rec.read({0x41, 0x00}, &inc), 2);
    EXPECT_EQ(inc, 0x41u);
    EXPECT_EQ(rec.from_word(), WORD_LITTLE_ENDIAN);
}

TEST(Ucs2PrivateWord, ClearedAtInitDecidedByFirstReadClearedByReset) {
    Ucs2Record rec;
    void *block = rec.st.from_enc_udata;
    EXPECT_EQ(rec.from_word() & UDATA_FIELDS_MASK, WORD_CLEARED);
    uint32_t inc = UNTOUCHED;
    rec.read({0x00, 0x41}, &inc);
    EXPECT_EQ(rec.from_word() & UDATA_FIELDS_MASK, WORD_BIG_ENDIAN);
    // Calling init again on an existing block acts as the reset: it clears the three fields and
    // keeps the allocation, so pointers to the block stay valid.
    EXPECT_EQ(init_unicode_udata(&rec.st.from_enc_udata), 1);
    EXPECT_EQ(rec.st.from_enc_udata, block) << "a reset reuses the block";
    EXPECT_EQ(rec.from_word() & UDATA_FIELDS_MASK, WORD_CLEARED);
}

TEST(Ucs2PrivateWord, BitsBeyondTheThreeFieldsAreLeftAlone) {
    Ucs2Record rec;
    // The three fields are zero in this value, so the word counts as undecided and the read below
    // turns 0xABCDE000 into 0xABCDE101.
    rec.from_word() = FOREIGN_BITS;
    uint32_t inc = UNTOUCHED;
    rec.read({0x00, 0x41}, &inc);
    EXPECT_EQ(rec.from_word(), FOREIGN_BITS | WORD_BIG_ENDIAN);
    EXPECT_EQ(init_unicode_udata(&rec.st.from_enc_udata), 1);
    EXPECT_EQ(rec.from_word(), FOREIGN_BITS);

    unicode_udata u{FOREIGN_BITS | WORD_LE_MARK_DUE};
    // The null input is accepted, and a little-endian order already decided is overwritten:
    // 0xABCDE011 becomes 0xABCDE101.
    set_endianness(&u, nullptr);
    EXPECT_EQ(u.word, FOREIGN_BITS | WORD_BIG_ENDIAN);
}

// The starting word 0xFFF has every bit of the three digits set and must still end as 0x101. That
// shows the fields are replaced as a whole, not merely OR-ed with new bits.
TEST(Ucs2PrivateWord, AssignDecidesBigEndianWithNoMarkDue) {
    for (uint32_t before : {WORD_CLEARED, WORD_BE_MARK_DUE, WORD_LITTLE_ENDIAN, 0xFFFu}) {
        unicode_udata u{before};
        assign_endianness(&u);
        EXPECT_EQ(u.word, WORD_BIG_ENDIAN) << std::hex << "from 0x" << before;
    }
}

// The input is the mark that would suggest little-endian, and the words cover an undecided one and
// both orders, so a detection that acted on the bytes would show up here.
TEST(Ucs2PrivateWord, DetectChangesNothingWhateverTheInput) {
    const Bytes swapped_mark = {0xFF, 0xFE};
    for (uint32_t before : {WORD_CLEARED, WORD_BIG_ENDIAN, FOREIGN_BITS | WORD_LITTLE_ENDIAN}) {
        unicode_udata u{before};
        detect_endianness(&u, swapped_mark.data());
        EXPECT_EQ(u.word, before);
    }
}

// Each call breaks one part of the condition: the length, the input pointer, then the record.
// EXPECT_DEATH runs the call in a child process, so the abort doesn't end the test. The length of
// 2 for a single byte does no harm, because the assertion stops the call before anything is read.
// The test needs a build with assertions enabled.
TEST(ReadUcs2CharPrecondition, AbortsOnEmptyOrNullInput) {
    Ucs2Record rec;
    uint32_t inc = 0;
    const unsigned char byte = 0;
    const std::string message = codec_test::assertion_failure_regex(READ_PRECONDITION);
    EXPECT_DEATH(read_ucs2_char(&rec.st, &byte, 0, &inc), message);
    EXPECT_DEATH(read_ucs2_char(&rec.st, nullptr, 2, &inc), message);
    EXPECT_DEATH(read_ucs2_char(nullptr, &byte, 2, &inc), message);
}

class Ucs2IncToUcs4 : public testing::TestWithParam<inc_to_ucs4_case> {};

// Success returns 4, the size of the one value stored, and len says the same. INC_NONE returns -1
// and must leave both cells as they were preset.
TEST_P(Ucs2IncToUcs4, GivesTheUnitAsOneValue) {
    const inc_to_ucs4_case &c = GetParam();
    uint32_t ucs4 = UNTOUCHED;
    size_t len = UNTOUCHED_LEN;
    EXPECT_EQ(ucs2_inc_to_ucs4(&ucs4, &len, c.inc), c.result);
    EXPECT_EQ(ucs4, c.ucs4);
    EXPECT_EQ(len, c.len);
}

INSTANTIATE_TEST_SUITE_P(
    Incs, Ucs2IncToUcs4,
    testing::Values(inc_to_ucs4_case{"Ascii", 0x41, 4, 0x41, 4},
                    inc_to_ucs4_case{"Nul", 0, 4, 0, 4},
                    inc_to_ucs4_case{"ReplacementCharacter", 0xFFFD, 4, 0xFFFD, 4},
                    inc_to_ucs4_case{"NoCharacterIncHasNoValue", INC_NONE, -1, UNTOUCHED,
                                     UNTOUCHED_LEN}),
    [](const testing::TestParamInfo<inc_to_ucs4_case> &info) { return info.param.name; });

struct Ucs4ToIncCase {
    std::string name;
    uint32_t ucs4;
    int32_t result;
    uint32_t inc;  // UNTOUCHED with result 0
};

// Names the case in failure messages.
void PrintTo(const Ucs4ToIncCase &c, std::ostream *os) {
    *os << c.name;
}

class Ucs4ToUcs2Inc : public testing::TestWithParam<Ucs4ToIncCase> {};

// The result is 4, the bytes of the value taken, or 0 when UCS-2 has no such character, and then
// inc must stay unwritten.
TEST_P(Ucs4ToUcs2Inc, AcceptsExactlyTheUcs2Characters) {
    const Ucs4ToIncCase &c = GetParam();
    uint32_t inc = UNTOUCHED;
    EXPECT_EQ(ucs4_to_ucs2_inc(&inc, &c.ucs4, sizeof(uint32_t)), c.result);
    EXPECT_EQ(inc, c.inc);
}

// 0xFEFF is accepted here, while the reader turns the bytes FE FF into INC_NONE, so this value
// doesn't survive a round trip. 0x10041 has the low 16 bits 0x0041 and would pass as 'A' if the
// value were cut down before the range check.
INSTANTIATE_TEST_SUITE_P(
    Values, Ucs4ToUcs2Inc,
    testing::Values(Ucs4ToIncCase{"Ascii", 0x41, 4, 0x41}, Ucs4ToIncCase{"Nul", 0, 4, 0},
                    Ucs4ToIncCase{"BelowSurrogates", 0xD7FF, 4, 0xD7FF},
                    Ucs4ToIncCase{"FirstSurrogate", 0xD800, 0, UNTOUCHED},
                    Ucs4ToIncCase{"LowSurrogate", 0xDC00, 0, UNTOUCHED},
                    Ucs4ToIncCase{"LastSurrogate", 0xDFFF, 0, UNTOUCHED},
                    Ucs4ToIncCase{"AboveSurrogates", 0xE000, 4, 0xE000},
                    Ucs4ToIncCase{"ByteOrderMarkIsACharacterHere", 0xFEFF, 4, 0xFEFF},
                    Ucs4ToIncCase{"ReplacementCharacter", 0xFFFD, 4, 0xFFFD},
                    Ucs4ToIncCase{"FFFE", 0xFFFE, 0, UNTOUCHED},
                    Ucs4ToIncCase{"FFFF", 0xFFFF, 0, UNTOUCHED},
                    Ucs4ToIncCase{"FirstBeyondTheBmp", 0x10000, 0, UNTOUCHED},
                    Ucs4ToIncCase{"AsciiPlusPlaneOneIsNotTruncated", 0x10041, 0, UNTOUCHED},
                    Ucs4ToIncCase{"AllOnes", 0xFFFFFFFF, 0, UNTOUCHED}),
    [](const testing::TestParamInfo<Ucs4ToIncCase> &info) { return info.param.name; });

// Lengths are in bytes: 0 is no value and sizeof(run) is 8, two values. Both must abort, since the
// function takes exactly 4.
TEST(Ucs4ToUcs2IncPrecondition, AbortsUnlessGivenExactlyOneValue) {
    const uint32_t run[] = {0x41, 0x42};
    uint32_t inc = 0;
    const std::string message = codec_test::assertion_failure_regex(UCS4_LEN_PRECONDITION);
    EXPECT_DEATH(ucs4_to_ucs2_inc(&inc, run, 0), message);
    EXPECT_DEATH(ucs4_to_ucs2_inc(&inc, run, sizeof(run)), message);
}

struct OutputCase {
    std::string name;
    uint32_t word_before;
    uint32_t inc;
    // The space the writer is told it has; the real buffer is larger.
    size_t room;
    int32_t result;
    int32_t error;
    // Empty when the writer refuses for lack of room.
    Bytes written;
    uint32_t word_after;
};

// Names the case in failure messages.
void PrintTo(const OutputCase &c, std::ostream *os) {
    *os << c.name;
}

class OutputUcs2Char : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputUcs2Char, WritesAllOrNothing) {
    const OutputCase &c = GetParam();
    Ucs2Record rec;
    rec.to_word() = c.word_before;
    // The two extra bytes lie beyond the room given to the writer. They hold the preset value, so
    // a write past the limit makes the buffer comparison fail.
    Bytes out = codec_test::untouched_buffer(c.room + 2);
    EXPECT_EQ(output_ucs2_char(&rec.st, c.inc, out.data(), c.room), c.result);
    EXPECT_EQ(rec.st._errno, c.error);
    EXPECT_EQ(out, codec_test::buffer_after_writing(c.written, out.size()));
    EXPECT_EQ(rec.to_word(), c.word_after);
}

// A due mark and its character go out together or not at all: with 3 bytes of room for 2 + 2,
// nothing is written and the word stays 0x001, so a retry still writes the mark. With an undecided
// word the order is decided even when the write fails. The mark follows the byte order too:
// little-endian turns 0xFEFF into FF FE and 0x4E00 into 00 4E, and the word goes from 0x011 to
// 0x111.
INSTANTIATE_TEST_SUITE_P(
    Units, OutputUcs2Char,
    testing::Values(
        OutputCase{"UndecidedWordWritesBigEndianWithoutMark",
                   WORD_CLEARED,
                   0x4E00,
                   2,
                   2,
                   0,
                   {0x4E, 0x00},
                   WORD_BIG_ENDIAN},
        OutputCase{
            "OneByteOfRoomIsTooLittle", WORD_CLEARED, 0x4E00, 1, 0, E2BIG, {}, WORD_BIG_ENDIAN},
        OutputCase{"NulIsTwoZeroBytes", WORD_BIG_ENDIAN, 0, 2, 2, 0, {0x00, 0x00}, WORD_BIG_ENDIAN},
        OutputCase{"NoRoomAtAll", WORD_BIG_ENDIAN, 0x41, 0, 0, E2BIG, {}, WORD_BIG_ENDIAN},
        OutputCase{"DueMarkPrecedesTheCharacter",
                   WORD_BE_MARK_DUE,
                   0x4E00,
                   4,
                   4,
                   0,
                   {0xFE, 0xFF, 0x4E, 0x00},
                   WORD_BIG_ENDIAN},
        OutputCase{
            "DueMarkNeedsRoomForBoth", WORD_BE_MARK_DUE, 0x4E00, 3, 0, E2BIG, {}, WORD_BE_MARK_DUE},
        OutputCase{"LittleEndianDueMark",
                   WORD_LE_MARK_DUE,
                   0x4E00,
                   4,
                   4,
                   0,
                   {0xFF, 0xFE, 0x00, 0x4E},
                   WORD_LITTLE_ENDIAN},
        OutputCase{"LittleEndianLowByteFirst",
                   WORD_LITTLE_ENDIAN,
                   0x4E00,
                   2,
                   2,
                   0,
                   {0x00, 0x4E},
                   WORD_LITTLE_ENDIAN}),
    [](const testing::TestParamInfo<OutputCase> &info) { return info.param.name; });

}  // namespace
