// glibc's iconv(3) converting to and from BIG5PLUS through the adapter, on
// real Traditional Chinese text, against the modules called directly.
#include <errno.h>
#include <gconv.h>
#include <iconv.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/icv_contract.h"
#include "tests/support/catalog_text.h"
#include "tests/support/module_reference.h"

namespace {

using namespace std::string_literals;
using icv_test::convert_with_module;
using icv_test::first_difference;
using icv_test::glibc_convert;
using icv_test::module_run;
using icv_test::sample_text;

// glibc reads its configuration once, at the first iconv_open of the process.
const bool gconv_path_set = setenv("GCONV_PATH", ICV_GCONV_DIR, 1) == 0;

// iconv(3) reports failure as this value. Any other result is the number of characters converted
// irreversibly, so 0 means a clean one-to-one conversion.
constexpr size_t ICONV_FAILED = static_cast<size_t>(-1);
// The module handling that //IGNORE is compared with. Where the tests use neither this nor the
// next constant, they pass 0 to the module.
constexpr int IGNORE_BITS = BEH_DISCARD_PAIR;
constexpr int TRANSLIT_BITS = BEH_NON_ID_TRANSLIT;
// Counted in characters, not bytes. The piecewise tests call iconv at least once per piece, and
// pieces go down to one byte, so they work on a slice and leave the whole text to the single-call
// tests.
constexpr size_t SLICE_CHARS = 6000;

// Selects the charset name given to iconv_open and the matching form of the sample text together,
// so that the two cannot disagree.
enum class source { ucs2be, utf8 };

// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show the parameter in
// failure messages. It must stay in the same namespace as the type.
void PrintTo(source from, std::ostream *os) {
    *os << (from == source::ucs2be ? "UCS-2BE" : "UTF-8");
}

const char *charset_of(source from) {
    return from == source::ucs2be ? "UCS-2BE" : "UTF-8";
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so the hyphens of
// the charset names cannot be used here.
std::string name_of(source from) {
    return from == source::ucs2be ? "ucs2be" : "utf8";
}

// Returns a reference into text, which must outlive every use of the result.
const std::string &text_in(source from, const sample_text &text) {
    return from == source::ucs2be ? text.ucs2be : text.utf8;
}

// The reference always starts from UCS-2BE, even when iconv(3) is tested from UTF-8. Both sources
// are thereby held to the same expected bytes.
module_run module_reference(int behaviour, std::string_view ucs2be) {
    return convert_with_module(ICV_MODULE_PATH, behaviour, ucs2be);
}

// Owns one iconv descriptor for the length of a scope. Opening can fail, so callers check opened()
// before they use get().
class glibc_cd {
  public:
    glibc_cd(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~glibc_cd() {
        // A failed iconv_open yields (iconv_t)-1, which is no descriptor and must not be closed.
        if (opened()) {
            iconv_close(cd_);
        }
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    glibc_cd(const glibc_cd &) = delete;
    glibc_cd &operator=(const glibc_cd &) = delete;

    bool opened() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

// What one iconv(3) call did.
struct conversion {
    std::string output;
    size_t result;  // the call's result
    int error;      // errno after it
    // Bytes of input the call moved past, counted from the start of that call's input. After an
    // error this is the offset of the character it stopped at.
    size_t consumed;
};

// One iconv(3) call over all of input with room bytes of output room.
conversion convert_once(iconv_t cd, std::string_view input, size_t room) {
    std::string out(room, '\0');
    // iconv(3) takes a non-const input pointer for historical reasons but only advances it. The
    // bytes themselves are not written.
    char *in_ptr = const_cast<char *>(input.data());
    size_t in_left = input.size();
    char *out_ptr = out.data();
    size_t out_left = room;
    // A successful iconv leaves errno as it was, so it is cleared here to keep an older error out
    // of the record.
    errno = 0;
    size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    // Saved at once, because the string work that follows may change errno.
    int error = errno;
    // Cuts the buffer to the bytes written: with room 100 and 40 left over, 60 remain.
    out.resize(room - out_left);
    return conversion{out, result, error, input.size() - in_left};
}

// //IGNORE as glibc keeps it: a call that skipped a character ends with
// EILSEQ after the piece of input its chain took, and the caller goes on
// from there. The calls' output joined, and the last call.
conversion convert_through_skips(iconv_t cd, std::string_view input, size_t room) {
    // Starts zeroed, so the first substr below takes the input from offset 0.
    conversion joined{};
    for (;;) {
        // Each call gets the whole room again, as its output is moved into joined before the next
        // one.
        conversion got = convert_once(cd, input.substr(joined.consumed), room);
        joined.output += got.output;
        joined.consumed += got.consumed;
        joined.result = got.result;
        joined.error = got.error;
        // Goes on only after an EILSEQ that made progress and left input over. Without the check
        // for zero consumption, a character that cannot be skipped would repeat forever. Without
        // the check for the end, one more call on an empty rest would overwrite the result and
        // errno of the last real call.
        if (got.result != ICONV_FAILED || got.error != EILSEQ || got.consumed == 0 ||
            joined.consumed == input.size()) {
            return joined;
        }
    }
}

// Ample room for anything the module writes for input.
size_t ample_room(std::string_view input) {
    // The factor covers conversions that grow, such as ASCII to UCS-2BE, where one byte becomes
    // two, or a two-byte BIG5+ character that takes three bytes in UTF-8. The constant keeps the
    // room above zero for empty input.
    return 4 * input.size() + 64;
}

// Converts input fed in pieces of in_piece bytes into out_room bytes of
// output at a time, as a streaming caller does: after E2BIG it empties the
// output and goes on, after EINVAL it appends the next piece to what is left.
std::string convert_in_pieces(iconv_t cd, std::string_view input, size_t in_piece,
                              size_t out_room) {
    std::string output;
    // Input handed over but not yet consumed: the tail of a cut character, followed by the next
    // piece. With UCS-2BE in pieces of 3, the first call uses 2 bytes and leaves 1, and the next
    // piece makes that 4, two whole characters.
    std::string pending;
    std::string room(out_room, '\0');
    size_t offset = 0;
    // The body runs at least once, so empty input passes through without a call to iconv and
    // yields empty output.
    do {
        pending.append(input.substr(offset, in_piece));
        offset = std::min(input.size(), offset + in_piece);
        // Taken anew for each piece, since the append above may have moved the string's storage.
        char *in_ptr = pending.data();
        size_t in_left = pending.size();
        while (in_left > 0) {
            // Every call starts with an empty room, because the output of the call before has
            // already been appended to the result.
            char *out_ptr = room.data();
            size_t out_left = out_room;
            size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
            int error = errno;
            output.append(room.data(), out_ptr);
            // Success means the piece is used up, and EINVAL that its last character is cut. Both
            // need the next piece, while E2BIG needs only another round of this loop.
            if (result != ICONV_FAILED || error == EINVAL) {
                break;
            }
            // E2BIG without any output means that not even one character fits the room, so trying
            // again would never end. Any other error, EILSEQ included, is a failure here, so
            // callers must pass text that converts without a stop.
            if (error != E2BIG || out_ptr == room.data()) {
                // offset counts the bytes handed over so far and in_left those not consumed, so
                // their difference is the place of the stop: 6 handed over with 2 left gives
                // offset 4.
                ADD_FAILURE() << "stopped at input offset " << offset - in_left << " with errno "
                              << error << " after " << output.size() << " output bytes";
                return output;
            }
        }
        // Drops the consumed front and keeps the last in_left bytes for the next round.
        pending.erase(0, pending.size() - in_left);
    } while (offset < input.size());
    // Bytes can remain only if the input itself ends inside a character.
    EXPECT_TRUE(pending.empty()) << pending.size() << " bytes left unconverted";
    return output;
}

// Guards the tests below: on a text without non-identical characters, replacing and dropping them
// would give the same bytes, and the comparisons of the two handlings would prove nothing.
TEST(CatalogTextTest, HoldsNonIdenticalCharacters) {
    const sample_text &text = icv_test::zh_tw_catalog_text();
    module_run replaced = module_reference(0, text.ucs2be);
    module_run dropped = module_reference(IGNORE_BITS, text.ucs2be);
    EXPECT_GT(replaced.result, 0u);
    EXPECT_NE(replaced.output, dropped.output);
}

// How a conversion of the whole text ends under glibc's conventions.
enum class ending {
    converted,  // every character written, the count is the call's result
    skipped,    // every character consumed, the non-identical ones dropped: EILSEQ
};

// One conversion of the full text, with the module handling it must equal and the way glibc is
// expected to end it.
struct whole_text_case {
    const char *name;
    source from;
    const char *to;
    int behaviour;  // the module's handling the conversion must match
    ending end;
};

void PrintTo(const whole_text_case &c, std::ostream *os) {
    *os << c.name;
}

class WholeCatalogsTest : public testing::TestWithParam<whole_text_case> {};

TEST_P(WholeCatalogsTest, EqualsTheModuleWithTheMappedHandling) {
    const whole_text_case &c = GetParam();
    const sample_text &text = icv_test::zh_tw_catalog_text();
    module_run expected = module_reference(c.behaviour, text.ucs2be);
    // A failed reference run would leave nothing to compare with, so the test stops here.
    ASSERT_NE(expected.result, ICONV_FAILED);

    glibc_cd cd(c.to, charset_of(c.from));
    ASSERT_TRUE(cd.opened()) << "errno " << errno;
    const std::string &input = text_in(c.from, text);
    conversion got = c.end == ending::converted
                         ? convert_once(cd.get(), input, ample_room(input))
                         : convert_through_skips(cd.get(), input, ample_room(input));

    if (c.end == ending::converted) {
        EXPECT_EQ(got.result, expected.result) << "irreversible count, errno " << got.error;
    } else {
        // The joined result is that of the last call alone, which may have skipped nothing and
        // succeeded. A single call over the whole text is therefore made to show that glibc
        // reports the skipped characters.
        conversion first = convert_once(cd.get(), input, ample_room(input));
        EXPECT_EQ(first.result, ICONV_FAILED);
        EXPECT_EQ(first.error, EILSEQ);
    }
    EXPECT_EQ(got.consumed, input.size());
    EXPECT_EQ(first_difference(got.output, expected.output), "");
    // A default string_view has a null data pointer, and iconv(3) takes a null input pointer as a
    // request to flush and reset. A room of 0 then shows that the conversion holds back no output.
    conversion flushed = convert_once(cd.get(), {}, 0);
    EXPECT_EQ(flushed.result, 0u);
}

// The names vary in alias and letter case as well as in suffix, since glibc must resolve each of
// them to the same conversion. The lambda makes the case name the last part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    , WholeCatalogsTest,
    testing::Values(whole_text_case{"ucs2be_translit", source::ucs2be, "BIG5PLUS//TRANSLIT",
                                    TRANSLIT_BITS, ending::converted},
                    whole_text_case{"utf8_translit", source::utf8, "BIG5PLUS//TRANSLIT",
                                    TRANSLIT_BITS, ending::converted},
                    whole_text_case{"ucs2be_alias_in_lower_case", source::ucs2be,
                                    "big5-plus//translit", TRANSLIT_BITS, ending::converted},
                    whole_text_case{"utf8_alias", source::utf8, "BIG5-PLUS//TRANSLIT",
                                    TRANSLIT_BITS, ending::converted},
                    whole_text_case{"ucs2be_ignore", source::ucs2be, "BIG5PLUS//IGNORE",
                                    IGNORE_BITS, ending::skipped},
                    whole_text_case{"utf8_ignore", source::utf8, "BIG5-PLUS//IGNORE", IGNORE_BITS,
                                    ending::skipped},
                    // glibc transliterates first: nothing is left to skip.
                    whole_text_case{"utf8_translit_ignore", source::utf8,
                                    "BIG5PLUS//TRANSLIT//IGNORE", TRANSLIT_BITS,
                                    ending::converted}),
    [](const auto &info) { return std::string(info.param.name); });

// Without a flag the call ends at the first non-identical character, with
// everything before it written.
TEST(WholeCatalogsPlainTest, EndsAtTheFirstNonIdenticalCharacter) {
    const sample_text &text = icv_test::zh_tw_catalog_text();
    glibc_cd cd("BIG5PLUS", "UCS-2BE");
    ASSERT_TRUE(cd.opened());
    conversion got = convert_once(cd.get(), text.ucs2be, ample_room(text.ucs2be));
    ASSERT_EQ(got.result, ICONV_FAILED);
    EXPECT_EQ(got.error, EILSEQ);
    // The stop must lie before the end, because the last check of this test reads the two-byte
    // unit found there.
    ASSERT_LT(got.consumed, text.ucs2be.size());
    std::string_view before(text.ucs2be.data(), got.consumed);
    // Converting only the consumed prefix proves two things: a count of 0 shows that no earlier
    // character should have stopped the call, and equal bytes show that everything before the stop
    // was written.
    module_run prefix = module_reference(0, before);
    EXPECT_EQ(prefix.result, 0u) << "a non-identical character before the stop";
    EXPECT_EQ(first_difference(got.output, prefix.output), "");
    EXPECT_EQ(module_reference(0, text.ucs2be.substr(got.consumed, 2)).result, 1u)
        << "the character at the stop is non-identical";
}

// Source, bytes of input per piece, bytes of output room.
class PiecesTest : public testing::TestWithParam<std::tuple<source, size_t, size_t>> {};

TEST_P(PiecesTest, RestartsAfterE2bigAndEinvalToTheSameBytes) {
    auto [from, in_piece, out_room] = GetParam();
    // The descriptor below is opened without a suffix, so a non-identical character would end in
    // EILSEQ and fail in convert_in_pieces. The slice must therefore hold none.
    sample_text slice = icv_test::first_characters(icv_test::zh_tw_catalog_text(), SLICE_CHARS);
    module_run expected = module_reference(0, slice.ucs2be);

    glibc_cd cd("BIG5PLUS", charset_of(from));
    ASSERT_TRUE(cd.opened());
    std::string got = convert_in_pieces(cd.get(), text_in(from, slice), in_piece, out_room);
    EXPECT_EQ(first_difference(got, expected.output), "");
}

// Rooms of 2 and 3 bytes split the output at every possible place; pieces
// of 1, 3 and 5 bytes end inside UCS-2 and UTF-8 characters.
INSTANTIATE_TEST_SUITE_P(
    , PiecesTest,
    testing::Combine(testing::Values(source::ucs2be, source::utf8),
                     testing::Values(size_t{1}, size_t{3}, size_t{5}, size_t{4096}),
                     testing::Values(size_t{2}, size_t{3}, size_t{7}, size_t{1} << 16)),
    [](const auto &info) {
        // Gives names such as ucs2be_in1_room2.
        return name_of(std::get<0>(info.param)) + "_in" + std::to_string(std::get<1>(info.param)) +
               "_room" + std::to_string(std::get<2>(info.param));
    });

// BIG5+ read back: the catalogs as the module writes them, through glibc to
// UTF-8 or UCS-2BE, against the family's decoding modules called directly,
// whole and in pieces (pieces of 1 and 3 bytes cut two-byte characters,
// rooms of 4 and 7 bytes split the output between characters).
struct decoding_case {
    const char *name;
    const char *to;
    const char *module_path;  // the module writing `to` from BIG5+
};

void PrintTo(const decoding_case &c, std::ostream *os) {
    *os << c.name;
}

const decoding_case DECODING_CASES[] = {
    {"utf8", "UTF-8", ICV_MODULE_BIG5P_UTF8_PATH},
    {"ucs2be", "UCS-2BE", ICV_MODULE_BIG5P_UCS2BE_PATH},
};

// Built on the first call and kept for the rest of the process. The non-identical characters are
// dropped, so the text holds only what the module could write in BIG5+ and can be read back
// without loss.
const std::string &catalog_big5p() {
    static const std::string big5p =
        module_reference(IGNORE_BITS, icv_test::zh_tw_catalog_text().ucs2be).output;
    return big5p;
}

class DecodingTest : public testing::TestWithParam<decoding_case> {};

TEST_P(DecodingTest, WholeCatalogsEqualTheModule) {
    const decoding_case &c = GetParam();
    module_run expected = icv_test::convert_with_module(c.module_path, 0, catalog_big5p());
    ASSERT_TRUE(expected.complete());
    glibc_cd cd(c.to, "BIG5PLUS");
    ASSERT_TRUE(cd.opened());
    conversion got = convert_once(cd.get(), catalog_big5p(), ample_room(catalog_big5p()));
    // Reading BIG5+ back must not count any character as irreversible.
    EXPECT_EQ(got.result, 0u) << "errno " << got.error;
    EXPECT_EQ(got.consumed, catalog_big5p().size());
    EXPECT_EQ(first_difference(got.output, expected.output), "");
}

INSTANTIATE_TEST_SUITE_P(, DecodingTest, testing::ValuesIn(DECODING_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

class DecodingPiecesTest
    : public testing::TestWithParam<std::tuple<decoding_case, size_t, size_t>> {};

TEST_P(DecodingPiecesTest, RestartsAfterE2bigAndEinvalToTheSameCharacters) {
    auto [c, in_piece, out_room] = GetParam();
    // Up to 24000 bytes, a cut that may fall between the two bytes of a character, hence the
    // trimming that follows.
    std::string big5p = catalog_big5p().substr(0, 4 * SLICE_CHARS);
    // Not inside a two-byte character: the slice ends after an ASCII byte.
    big5p.erase(big5p.find_last_of('\n') + 1);
    module_run expected = icv_test::convert_with_module(c.module_path, 0, big5p);
    glibc_cd cd(c.to, "BIG5PLUS");
    ASSERT_TRUE(cd.opened());
    std::string got = convert_in_pieces(cd.get(), big5p, in_piece, out_room);
    EXPECT_EQ(first_difference(got, expected.output), "");
}

// The smallest room must hold one whole character. U+4E2D takes three bytes in UTF-8, so a room of
// 2 would give E2BIG without output, which convert_in_pieces treats as a failure.
INSTANTIATE_TEST_SUITE_P(, DecodingPiecesTest,
                         testing::Combine(testing::ValuesIn(DECODING_CASES),
                                          testing::Values(size_t{1}, size_t{3}, size_t{4096}),
                                          testing::Values(size_t{4}, size_t{7}, size_t{1} << 16)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_in" +
                                    std::to_string(std::get<1>(info.param)) + "_room" +
                                    std::to_string(std::get<2>(info.param));
                         });

// One short input with the exact result, errno and input offset that a single call must end with.
struct stop_case {
    const char *name;
    const char *from;
    const char *to;
    std::string input;
    std::string expected_ucs2be;  // what the module turns into the expected output
    size_t result;
    // Compared only when result is ICONV_FAILED.
    int error;
    size_t consumed;
};

void PrintTo(const stop_case &c, std::ostream *os) {
    *os << c.name;
}

class StopTest : public testing::TestWithParam<stop_case> {};

TEST_P(StopTest, EndsWhereGlibcConventionsSay) {
    const stop_case &c = GetParam();
    glibc_cd cd(c.to, c.from);
    ASSERT_TRUE(cd.opened());
    conversion got = convert_once(cd.get(), c.input, ample_room(c.input));
    EXPECT_EQ(got.result, c.result);
    // errno has a meaning only after a failed call, so the successful cases leave it out.
    if (c.result == ICONV_FAILED) {
        EXPECT_EQ(got.error, c.error);
    }
    EXPECT_EQ(got.consumed, c.consumed);
    // The expected bytes come from the module, given only the characters that should survive. No
    // BIG5+ codes need to be written into the cases.
    EXPECT_EQ(got.output, module_reference(0, c.expected_ucs2be).output);
}

// Inputs with zero bytes need the s suffix, as a plain literal would end at its first zero and
// "\x00\x41" would be empty. In the first case U+4E2D takes bytes 0 and 1 and is written, the
// surrogate begins at byte 2, and so consumed is 2. In the last, "A" is written and the cut
// character stays unread, which leaves consumed at 1.
INSTANTIATE_TEST_SUITE_P(
    , StopTest,
    testing::Values(
        stop_case{"surrogate_at_its_offset", "UCS-2BE", "BIG5PLUS", "\x4E\x2D\xD8\x00\x00\x42"s,
                  "\x4E\x2D"s, ICONV_FAILED, EILSEQ, 2},
        stop_case{"low_surrogate_first", "UCS-2BE", "BIG5PLUS", "\xDC\x00\x00\x41"s, "",
                  ICONV_FAILED, EILSEQ, 0},
        stop_case{"byte_swapped_bom", "UCS-2BE", "BIG5PLUS", "\x00\x41\xFF\xFE\x00\x42"s,
                  "\x00\x41"s, ICONV_FAILED, EILSEQ, 2},
        stop_case{"ignore_drops_a_surrogate", "UCS-2BE", "BIG5PLUS//IGNORE",
                  "\x00\x41\xD8\x00\x00\x42"s, "\x00\x41\x00\x42"s, 0, 0, 6},
        stop_case{"bom_carries_no_character", "UCS-2BE", "BIG5PLUS", "\xFE\xFF\x00\x41"s,
                  "\x00\x41"s, 0, 0, 4},
        stop_case{"odd_final_byte_even_with_ignore", "UCS-2BE", "BIG5PLUS//IGNORE", "\x00\x41\x4E"s,
                  "\x00\x41"s, ICONV_FAILED, EINVAL, 2},
        stop_case{"noncharacter_at_its_utf8_offset", "UTF-8", "BIG5PLUS",
                  "\xE4\xB8\xAD\xEF\xBF\xBF\x42"s, "\x4E\x2D"s, ICONV_FAILED, EILSEQ, 3},
        // U+FFFF is a non-identical character: dropped, and the call ends
        // with EILSEQ once it has used all the input.
        stop_case{"ignore_drops_a_noncharacter_from_utf8", "UTF-8", "BIG5PLUS//IGNORE",
                  "\xE4\xB8\xAD\xEF\xBF\xBF\x42"s, "\x4E\x2D\x00\x42"s, ICONV_FAILED, EILSEQ, 7},
        stop_case{"astral_character_from_utf8", "UTF-8", "BIG5PLUS", "\x41\xF0\x9F\x98\x80\x42"s,
                  "\x00\x41"s, ICONV_FAILED, EILSEQ, 1},
        // glibc's own UCS-2 step drops it and, as glibc does for //IGNORE,
        // still reports EILSEQ once it has used all the input.
        stop_case{"astral_character_ignored_by_glibc", "UTF-8", "BIG5PLUS//IGNORE",
                  "\x41\xF0\x9F\x98\x80\x42"s, "\x00\x41\x00\x42"s, ICONV_FAILED, EILSEQ, 6},
        stop_case{"truncated_utf8", "UTF-8", "BIG5PLUS", "\x41\xE4\xB8"s, "\x00\x41"s, ICONV_FAILED,
                  EINVAL, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// A conversion of one fixed text with three non-identical characters, and the module handling it
// corresponds to.
struct count_case {
    const char *name;
    source from;
    const char *to;
    int behaviour;
};

void PrintTo(const count_case &c, std::ostream *os) {
    *os << c.name;
}

class IrreversibleCountTest : public testing::TestWithParam<count_case> {};

// "é", "©" and a no-break space have no BIG5+ character; "中" and "文" do.
const std::string NON_ID_THREE_UTF8 = "\xC3\xA9\xE4\xB8\xAD\xC2\xA9\xC2\xA0\xE6\x96\x87";

TEST_P(IrreversibleCountTest, IsTheModulesNonIdenticalCount) {
    const count_case &c = GetParam();
    // The module reads UCS-2BE, so the reference needs this form even when the case itself
    // converts from UTF-8.
    std::string ucs2be = glibc_convert(NON_ID_THREE_UTF8, "UTF-8", "UCS-2BE");
    std::string input = c.from == source::ucs2be ? ucs2be : NON_ID_THREE_UTF8;
    module_run expected = module_reference(c.behaviour, ucs2be);

    glibc_cd cd(c.to, charset_of(c.from));
    ASSERT_TRUE(cd.opened());
    conversion got = convert_once(cd.get(), input, ample_room(input));
    // The module counts a non-identical character whether it replaces or drops it, so 3 holds for
    // both handlings.
    EXPECT_EQ(expected.result, 3u);
    // Under //IGNORE glibc gives no count: the call fails with EILSEQ although it has used all the
    // input. The output must still equal the module's.
    if (c.behaviour == IGNORE_BITS) {
        EXPECT_EQ(got.result, ICONV_FAILED);
        EXPECT_EQ(got.error, EILSEQ);
    } else {
        EXPECT_EQ(got.result, expected.result);
    }
    EXPECT_EQ(got.consumed, input.size());
    EXPECT_EQ(got.output, expected.output);
}

INSTANTIATE_TEST_SUITE_P(
    , IrreversibleCountTest,
    testing::Values(count_case{"ucs2be_translit", source::ucs2be, "BIG5PLUS//TRANSLIT",
                               TRANSLIT_BITS},
                    count_case{"utf8_translit_ignore", source::utf8, "BIG5PLUS//TRANSLIT//IGNORE",
                               TRANSLIT_BITS},
                    count_case{"ucs2be_dropped", source::ucs2be, "BIG5PLUS//IGNORE", IGNORE_BITS},
                    count_case{"utf8_dropped", source::utf8, "BIG5PLUS//IGNORE", IGNORE_BITS},
                    count_case{"utf8_translit", source::utf8, "BIG5PLUS//TRANSLIT", TRANSLIT_BITS}),
    [](const auto &info) { return std::string(info.param.name); });

class OutputRoomTest : public testing::TestWithParam<source> {};

TEST_P(OutputRoomTest, TwoByteCharacterIsNeverSplit) {
    std::string utf8 = "\xE4\xB8\xAD";  // U+4E2D, two BIG5+ bytes
    std::string input = GetParam() == source::ucs2be ? "\x4E\x2D" : utf8;
    glibc_cd cd("BIG5PLUS", charset_of(GetParam()));
    ASSERT_TRUE(cd.opened());

    // One byte of room cannot hold the two-byte character. The call must take no input and write
    // nothing, since half a character in the output could not be continued.
    conversion cramped = convert_once(cd.get(), input, 1);
    EXPECT_EQ(cramped.result, ICONV_FAILED);
    EXPECT_EQ(cramped.error, E2BIG);
    EXPECT_EQ(cramped.consumed, 0u);
    EXPECT_EQ(cramped.output, "");

    // The same descriptor is used again, so this also shows that the refused call left nothing
    // behind that changes the next one.
    conversion fitting = convert_once(cd.get(), input, 2);
    EXPECT_EQ(fitting.consumed, input.size());
    EXPECT_EQ(fitting.output, module_reference(0, "\x4E\x2D").output);
}

INSTANTIATE_TEST_SUITE_P(, OutputRoomTest, testing::Values(source::ucs2be, source::utf8),
                         [](const auto &info) { return name_of(info.param); });

// A pair of encodings and the conversion steps glibc should choose for it, flattened to two names
// per step, so four names stand for two steps.
struct chain_case {
    const char *to;
    const char *from;
    std::vector<std::string> steps;  // each step's from and to, as glibc names them
};

// The chain glibc builds (its descriptor is the gconv.h record): every
// encoding meets BIG5+ through INTERNAL, in one step from glibc's own
// decoder or encoder.
TEST(ChainTest, EveryEncodingMeetsBig5PlusThroughInternal) {
    // The last case opens by the alias BIG5-PLUS, yet the step carries the name BIG5PLUS//,
    // because glibc resolves aliases before it builds the chain.
    const chain_case cases[] = {
        {"BIG5PLUS", "UTF-8", {"ISO-10646/UTF8/", "INTERNAL", "INTERNAL", "BIG5PLUS//"}},
        {"BIG5PLUS", "UCS-2BE", {"UNICODEBIG//", "INTERNAL", "INTERNAL", "BIG5PLUS//"}},
        {"UTF-8", "BIG5PLUS", {"BIG5PLUS//", "INTERNAL", "INTERNAL", "ISO-10646/UTF8/"}},
        {"BIG5", "BIG5-PLUS", {"BIG5PLUS//", "INTERNAL", "INTERNAL", "BIG5//"}},
    };
    for (const chain_case &c : cases) {
        glibc_cd cd(c.to, c.from);
        ASSERT_TRUE(cd.opened()) << c.from << " to " << c.to;
        // In glibc an iconv_t is a pointer to this record. The cast relies on that and holds for
        // no other C library.
        const auto *info = reinterpret_cast<const __gconv_info *>(cd.get());
        std::vector<std::string> steps;
        for (size_t i = 0; i < info->__nsteps; ++i) {
            steps.push_back(info->__steps[i].__from_name);
            steps.push_back(info->__steps[i].__to_name);
        }
        EXPECT_EQ(steps, c.steps) << c.from << " to " << c.to;
    }
}

TEST(ErrnoTest, SuccessLeavesTheCallersErrno) {
    for (source from : {source::ucs2be, source::utf8}) {
        glibc_cd cd("BIG5PLUS", charset_of(from));
        ASSERT_TRUE(cd.opened());
        std::string input = from == source::ucs2be ? "\x00\x41"s : "A";
        std::string out(8, '\0');
        // iconv is called directly here because convert_once clears errno itself.
        char *in_ptr = input.data();
        size_t in_left = input.size();
        char *out_ptr = out.data();
        size_t out_left = out.size();
        // A nonzero value that iconv does not set, so that both an error code and a reset to 0
        // would be noticed.
        errno = EDOM;
        EXPECT_EQ(iconv(cd.get(), &in_ptr, &in_left, &out_ptr, &out_left), 0u);
        EXPECT_EQ(errno, EDOM) << charset_of(from);
    }
}

TEST(ResetTest, ConversionGoesOnAfterAReset) {
    sample_text slice = icv_test::first_characters(icv_test::zh_tw_catalog_text(), SLICE_CHARS);
    glibc_cd cd("BIG5PLUS", "UTF-8");
    ASSERT_TRUE(cd.opened());
    // With every pointer null, iconv only returns the descriptor to its initial state. It must
    // succeed and leave the descriptor usable for the full conversion below.
    EXPECT_EQ(iconv(cd.get(), nullptr, nullptr, nullptr, nullptr), 0u);
    conversion got = convert_once(cd.get(), slice.utf8, ample_room(slice.utf8));
    EXPECT_EQ(got.output, module_reference(0, slice.ucs2be).output);
}

// Descriptors of both handlings, used in turn: each call must get its own
// conversion's handling, whichever module descriptor serves it.
TEST(DescriptorIsolationTest, InterleavedConversionsKeepTheirHandling) {
    const sample_text &text = icv_test::zh_tw_catalog_text();
    std::string replaced = module_reference(TRANSLIT_BITS, text.ucs2be).output;
    std::string dropped = module_reference(IGNORE_BITS, text.ucs2be).output;
    glibc_cd plain("BIG5PLUS//TRANSLIT", "UCS-2BE");
    glibc_cd ignoring("BIG5PLUS//IGNORE", "UCS-2BE");
    // Both descriptors stay open through all the rounds, so a handling kept in shared state would
    // carry over from one to the other.
    ASSERT_TRUE(plain.opened() && ignoring.opened());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(
            first_difference(convert_once(plain.get(), text.ucs2be, ample_room(text.ucs2be)).output,
                             replaced),
            "");
        // The ignoring descriptor may stop after each skip, so its output has to be collected over
        // several calls, while the other finishes in one.
        EXPECT_EQ(
            first_difference(
                convert_through_skips(ignoring.get(), text.ucs2be, ample_room(text.ucs2be)).output,
                dropped),
            "");
    }
}

TEST(ThreadsTest, ConcurrentConversionsEqualTheModule) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 20;
    sample_text slice = icv_test::first_characters(icv_test::zh_tw_catalog_text(), SLICE_CHARS);
    // Both references are computed before the threads start and are only read by them, so they
    // need no lock.
    const std::string replaced = module_reference(0, slice.ucs2be).output;
    const std::string dropped = module_reference(IGNORE_BITS, slice.ucs2be).output;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // rest is captured by reference and must live until the joins below.
        threads.emplace_back([&, t] {
            // The lowest bit of t picks the source and the next one the handling: thread 0 is
            // UCS-2BE plain, 1 UTF-8 plain, 2 UCS-2BE ignoring, 3 UTF-8 ignoring, and 4 to 7
            // repeat these.
            source from = t % 2 == 0 ? source::ucs2be : source::utf8;
            bool ignore = (t / 2) % 2 == 1;
            const std::string &expected = ignore ? dropped : replaced;
            for (int round = 0; round < ROUNDS; ++round) {
                // Each round opens its own descriptor, as one descriptor must not be used by
                // several threads at once. Opening and closing thus run concurrently too.
                glibc_cd cd(ignore ? "BIG5PLUS//IGNORE" : "BIG5PLUS", charset_of(from));
                const std::string &input = text_in(from, slice);
                // The order matters: a descriptor that failed to open is never passed to iconv.
                if (!cd.opened() || convert_in_pieces(cd.get(), input, 1000, 512) != expected) {
                    ++mismatches;
                }
            }
        });
    }
    // All threads must end before the counter is read and before the locals they refer to go out
    // of scope.
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// Both steps at once from many threads: each decoding step calls the next.
TEST(ThreadsTest, ConcurrentRoundTripsEqualTheModules) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 10;
    std::string big5p = catalog_big5p().substr(0, 4 * SLICE_CHARS);
    // Trims the slice to just after its last newline, so it cannot end on half of a two-byte
    // character, which would be left unconverted.
    big5p.erase(big5p.find_last_of('\n') + 1);
    const std::string utf8 =
        icv_test::convert_with_module(ICV_MODULE_BIG5P_UTF8_PATH, 0, big5p).output;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                glibc_cd decode("UTF-8", "BIG5PLUS");
                glibc_cd encode("BIG5PLUS", "UTF-8");
                // The text was written by the module itself, so decoding it and encoding the
                // result must give back the same bytes. The decoded side is compared with the
                // decoding module, which shows which direction went wrong.
                if (!decode.opened() || !encode.opened() ||
                    convert_in_pieces(decode.get(), big5p, 1000, 512) != utf8 ||
                    convert_in_pieces(encode.get(), utf8, 1000, 512) != big5p) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
