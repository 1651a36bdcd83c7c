// The engine with the tables no module binds yet: UTF-8 as the source of
// BIG5+, and UCS-2BE as a target. UTF-8 gives the BIG5+ bytes UCS-2BE gives
// for the same text; an ill-formed sequence is illegal input one maximal
// subpart at a time; a character beyond the BMP is non-identical.
#include <stdlib.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/support/catalog_text.h"

namespace {

// What one call left behind: its return value, the errno of a failure (0 otherwise), only the
// bytes written, and how many input bytes remain unread.
struct conversion {
    size_t result;
    int error;
    std::string out;
    size_t in_left;

    // One comparison covers all four members, so right bytes with a wrong count or leftover still
    // fail a case.
    bool operator==(const conversion &) const = default;
};

// GoogleTest finds this by argument-dependent lookup. The signed cast shows a result near the top
// of size_t as a small negative number.
void PrintTo(const conversion &c, std::ostream *os) {
    *os << "{result " << static_cast<long long>(c.result) << ", errno " << c.error << ", "
        << testing::PrintToString(c.out) << ", " << c.in_left << " left}";
}

// One call through a descriptor opened on the given tables.
conversion convert_with(const encoding_desc &from, const encoding_desc &to, uint32_t flags,
                        std::string_view in) {
    // calloc makes every field not set below start as zero. The block belongs to this function,
    // which frees it after the close.
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    EXPECT_NE(st, nullptr);
    // Both tables go in before the open, which receives nothing but the state. The flags follow
    // it, so the conversion runs with the caller's word whatever the open stored there.
    st->from_enc = &from;
    st->to_enc = &to;
    EXPECT_EQ(_generic_iconv_open(st), 1);
    st->flags = flags;
    // An escaped byte grows to six in BIG5+ output (E1 becomes "IL--E1"), so eight per input byte
    // leaves slack, and the 64 gives even empty input some room.
    std::string out(in.size() * 8 + 64, '\0');
    char *in_at = const_cast<char *>(in.data());
    size_t in_left = in.size();
    char *out_at = out.data();
    size_t out_left = out.size();
    errno = 0;
    const size_t result = _generic_iconv(st, &in_at, &in_left, &out_at, &out_left);
    // Read before the close and the free, either of which may change errno.
    const int error = errno;
    // Trims the buffer to what was written: three input bytes get 88 bytes of room, and 87 left
    // over means one byte of output.
    out.resize(out.size() - out_left);
    _generic_iconv_close(st);
    free(st);
    // A successful call may leave errno set, so it counts only with ICV_FAILED.
    return conversion{result, result == ICV_FAILED ? error : 0, out, in_left};
}

TEST(Utf8ToBig5p, SameBytesAsFromUcs2beMarksIncluded) {
    icv_test::sample_text text;
    // A machine without readable catalogs skips the test instead of failing it.
    try {
        text = icv_test::first_characters(icv_test::zh_tw_catalog_text(), 20000);
    } catch (const std::exception &e) {
        GTEST_SKIP() << e.what();
    }
    // The text goes in twice with a mark before each copy, so one mark opens the input and the
    // other stands amid it.
    const std::string utf8 = "\xEF\xBB\xBF" + text.utf8 + "\xEF\xBB\xBF" + text.utf8;
    const std::string ucs2be =
        std::string("\xFE\xFF", 2) + text.ucs2be + std::string("\xFE\xFF", 2) + text.ucs2be;
    for (uint32_t flags : {0u, unsigned{BEH_NON_ID_TO_HEX}, unsigned{BEH_NON_ID_DISCARD}}) {
        const conversion from_ucs2be = convert_with(ucs2be_desc, big5p_desc, flags, ucs2be);
        // These two guard the reference itself: had it stopped early or written little, equal
        // results would prove nothing.
        ASSERT_EQ(from_ucs2be.in_left, 0u);
        ASSERT_GT(from_ucs2be.out.size(), 20000u);
        // Compares whole conversions, so the returned counts must agree as well as the bytes.
        EXPECT_EQ(convert_with(utf8_desc, big5p_desc, flags, utf8), from_ucs2be)
            << "flags 0x" << std::hex << flags;
    }
}

// The name also becomes part of the test's name, so it must be unique within its suite and hold
// only letters, digits and underscores.
struct PairCase {
    std::string name;
    uint32_t flags;
    std::string in;
    conversion expected;
};

void PrintTo(const PairCase &c, std::ostream *os) {
    *os << c.name;
}

class Utf8ToBig5pCase : public testing::TestWithParam<PairCase> {};

TEST_P(Utf8ToBig5pCase, ConvertsAsTheBehaviourWordAsks) {
    const PairCase &c = GetParam();
    EXPECT_EQ(convert_with(utf8_desc, big5p_desc, c.flags, c.in), c.expected);
}

const std::string GRINNING_FACE = "\xF0\x9F\x98\x80";  // U+1F600

// Literals are split after an escape when a hex digit follows, since "\x80A" would read as one
// escape. In IllFormedReplacedBySubpart the subparts are E1 80, E2, F0 91 92 and F1 BF, hence four
// question marks. E0 80 at the end is illegal, not incomplete, because 80 can never follow E0.
// Non-identical characters count in the result; ill-formed ones handled by a flag do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToBig5pCase,
    testing::Values(
        PairCase{"Ideographs",
                 0,
                 "\xE4\xB8\x80"
                 "A",
                 {0, 0,
                  "\xA4\x40"
                  "A",
                  0}},
        PairCase{"NulIsWritten", 0, std::string("A\0B", 3), {0, 0, std::string("A\0B", 3), 0}},
        PairCase{"MarksAnywhereWriteNothing",
                 0,
                 "\xEF\xBB\xBF"
                 "A\xEF\xBB\xBF",
                 {0, 0, "A", 0}},
        PairCase{"BeyondTheBmpIsNonIdentical", 0, "A" + GRINNING_FACE + "B", {1, 0, "A?B", 0}},
        PairCase{"BeyondTheBmpEscapesItsOwnBytes",
                 BEH_NON_ID_TO_HEX,
                 "A" + GRINNING_FACE + "B",
                 {1, 0, "ANI--F0NI--9FNI--98NI--80B", 0}},
        PairCase{"BeyondTheBmpDiscarded",
                 BEH_NON_ID_DISCARD,
                 "A" + GRINNING_FACE + "B",
                 {1, 0, "AB", 0}},
        PairCase{"NoncharacterIsNonIdentical", 0, "\xEF\xBF\xBF", {1, 0, "?", 0}},
        PairCase{"IllFormedStopsTheCall",
                 0,
                 "A\xF0\x80\x80"
                 "B",
                 {ICV_FAILED, EILSEQ, "A", 4}},
        PairCase{"IllFormedEscapedBySubpart",
                 BEH_ILLEGAL_TO_HEX,
                 "\xE1\x80\xE2"
                 "A",
                 {0, 0, "IL--E1IL--80IL--E2A", 0}},
        PairCase{"IllFormedReplacedBySubpart",
                 BEH_ILLEGAL_REPLACE,
                 "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF"
                 "A",
                 {0, 0, "????A", 0}},
        PairCase{"IllFormedDiscardedBySubpart",
                 BEH_ILLEGAL_DISCARD,
                 "\xED\xA0\x80"
                 "A\xF4\x90\x80\x80",
                 {0, 0, "A", 0}},
        PairCase{"CutAtTheEndIsIncomplete", 0, "A\xE4\xB8", {ICV_FAILED, EINVAL, "A", 2}},
        PairCase{"IllFormedBeforeTheEndIsIllegal",
                 BEH_ILLEGAL_TO_HEX,
                 "A\xE0\x80",
                 {0, 0, "AIL--E0IL--80", 0}},
        PairCase{"EscapeRestored",
                 BEH_ILLEGAL_FROM_HEX,
                 "IL--E4A",
                 {0, 0,
                  "\xE4"
                  "A",
                  0}}),
    [](const testing::TestParamInfo<PairCase> &info) { return info.param.name; });

class Utf8ToUcs2beTarget : public testing::TestWithParam<PairCase> {};

// The output is compared whole, so a byte-order mark would show up as two extra bytes.
TEST_P(Utf8ToUcs2beTarget, WritesBigEndianUnitsWithoutAMark) {
    const PairCase &c = GetParam();
    EXPECT_EQ(convert_with(utf8_desc, ucs2be_target_desc, c.flags, c.in), c.expected);
}

// Expected strings carry explicit lengths because they contain zero bytes, at which a plain
// literal would end. The replacement is a full unit, 00 3F.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUcs2beTarget,
    testing::Values(
        PairCase{"NoMarkBeforeTheFirstCharacter",
                 0,
                 "\xE4\xB8\x80"
                 "A",
                 {0, 0, std::string("\x4E\x00\x00\x41", 4), 0}},
        PairCase{
            "BeyondTheBmpIsNonIdentical", 0, GRINNING_FACE, {1, 0, std::string("\x00?", 2), 0}},
        PairCase{
            "NoncharacterIsNonIdentical", 0, "\xEF\xBF\xBE", {1, 0, std::string("\x00?", 2), 0}},
        PairCase{"NulIsTwoZeroBytes", 0, std::string("\0", 1), {0, 0, std::string("\0\0", 2), 0}},
        PairCase{
            "IllegalReplaced", BEH_ILLEGAL_REPLACE, "\xC0", {0, 0, std::string("\x00?", 2), 0}}),
    [](const testing::TestParamInfo<PairCase> &info) { return info.param.name; });

}  // namespace
