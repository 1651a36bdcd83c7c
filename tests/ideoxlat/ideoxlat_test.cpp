// ideoxlat.so.1 as the engine reaches it: loaded by path, transliterate
// found through dlsym, called with the engine's buffer.
#include <dlfcn.h>
#include <stdint.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/translit.h"
#include "tests/support/code_point.h"

namespace {

// Fills the buffer before a call, so a write shows as a changed value. It lies above 0x10FFFF, the
// last Unicode code point, so no valid form can contain it and be mistaken for an unwritten place.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;
// Stands in the length cell before a call. 0xBAD is 2989, an odd number, so it cannot be mistaken
// for a real length, which is a multiple of 4 bytes.
constexpr size_t UNTOUCHED_LEN = 0xBAD;
constexpr size_t GUARD_CHARS = 8;
// Lengths cross the library's interface in bytes while the tests count values, so sizes are
// multiplied or divided by this at each crossing.
constexpr size_t UCS4_SIZE = 4;

// The function returns a value, so it cannot use a fatal ASSERT; it records the failure and
// returns null instead. The handle is not closed on success, as the returned pointer is only good
// while the library stays loaded.
translit_fn_t load_transliterate() {
    void *library = dlopen(IDEOXLAT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    // A missing symbol also comes back as null here, without a message of its own;
    // IdeoxlatTest::SetUp turns that null into a failure.
    return reinterpret_cast<translit_fn_t>(dlsym(library, TRANSLIT_SYMBOL));
}

// Loaded once and kept, as the library is never unloaded anyway.
translit_fn_t library_transliterate() {
    // A function-local static is initialised on the first call only, so a failed load is
    // remembered as null too and is not tried again for each test.
    static const translit_fn_t fn = load_transliterate();
    return fn;
}

// One call with the engine's buffer followed by a guard that must survive.
struct answer {
    // The defaults describe a call that wrote nothing: result 0, the length cell still at its mark
    // and an empty form. The guard counts as damaged until it has been checked.
    int result = 0;
    size_t len = UNTOUCHED_LEN;
    std::u32string form;
    bool guard_intact = false;
};

// run_len is in bytes and is passed on as given, so a test can also hand over a length that ends
// inside a value. The library is told nothing of the guard: it gets a plain pointer to a buffer
// that is larger than the engine's by GUARD_CHARS values.
answer call(const uint32_t *run, size_t run_len) {
    std::array<uint32_t, TRANSLIT_BUF_CHARS + GUARD_CHARS> buffer;
    buffer.fill(UNTOUCHED);
    answer a;
    a.result = library_transliterate()(buffer.data(), &a.len, run, run_len);
    // The form is copied out only when the call claims one and its length fits the engine's
    // buffer. Without the second condition a wrong length would make the copy read past the array;
    // with it, the form stays empty and the caller's checks on len and form fail instead. A length
    // of 12 copies three values.
    if (a.result != 0 && a.len <= TRANSLIT_BUF_BYTES) {
        a.form.assign(buffer.begin(), buffer.begin() + a.len / UCS4_SIZE);
    }
    // Checked whatever the result was, since a call that answers 0 may also have written too far
    // before giving up.
    a.guard_intact = std::all_of(buffer.begin() + TRANSLIT_BUF_CHARS, buffer.end(),
                                 [](uint32_t v) { return v == UNTOUCHED; });
    return a;
}

// char32_t and uint32_t have the same size and representation here, so the string's storage is
// passed without a copy. The size becomes bytes: a run of two values is passed with length 8.
answer call_run(const std::u32string &run) {
    return call(reinterpret_cast<const uint32_t *>(run.data()), run.size() * UCS4_SIZE);
}

// The parameter itself serves as a run of one value; its address is only needed until call
// returns, as the answer holds a copy of the form.
answer call_one(uint32_t value) {
    return call(&value, UCS4_SIZE);
}

// The text as the engine would pass it on, one character at a time, keeping
// the characters that get no transliteration.
std::u32string transliterated_text(const std::u32string &text) {
    // The result decides, not whether the form is empty. A combining acute answers with a nonzero
    // result and no values, so it disappears, while a plain letter answers 0 and is kept: "Cafe"
    // followed by U+0301 gives "Cafe".
    std::u32string out;
    for (char32_t c : text) {
        const answer a = call_one(c);
        out += a.result != 0 ? a.form : std::u32string(1, c);
    }
    return out;
}

// Pads to at least four digits, so 0xE9 reads U+00E9. The longest output, U+FFFFFFFF, takes 10
// characters and the terminator, which the 16 bytes hold.
std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "U+%04X", v);
    return text;
}

// A fatal failure in SetUp makes googletest skip the test body, so the bodies can call the
// function pointer without checking it for null again.
class IdeoxlatTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(library_transliterate(), nullptr); }
};

// One character and the form expected for it. The label also becomes the test's name through
// case_name, so it must be unique within its suite and made of letters, digits and underscores
// only.
struct form_case {
    const char *what;
    char32_t character;
    // Empty means the character is transliterated to nothing, which still needs a nonzero result.
    // Characters without any form belong in NoFormTest.
    std::u32string form;
};

// Names the case in failure messages.
void PrintTo(const form_case &c, std::ostream *os) {
    *os << c.what;
}

std::string case_name(const testing::TestParamInfo<form_case> &info) {
    return info.param.what;
}

// Takes the library check from IdeoxlatTest and adds only the parameter. WithParamInterface is
// used because TestWithParam would bring in a second testing::Test base.
class SimplerFormTest : public IdeoxlatTest, public testing::WithParamInterface<form_case> {};

TEST_P(SimplerFormTest, GivesTheFormWithinTheBuffer) {
    const form_case &c = GetParam();
    const answer a = call_one(c.character);
    // Has to stop the test here: after a 0 the length and form hold only their defaults, and the
    // comparisons below would just repeat the failure.
    ASSERT_NE(a.result, 0);
    // Compared apart from the form, because call divides the length by 4 and drops the remainder:
    // 5 bytes would yield the same one-value form as 4.
    EXPECT_EQ(a.len, c.form.size() * UCS4_SIZE);
    EXPECT_EQ(a.form, c.form);
    EXPECT_TRUE(a.guard_intact);
}

// These characters are written as escapes because Unicode normalisation replaces them or their
// neighbours with the unified ideograph; a tool that normalised the source would otherwise turn a
// case into one where both sides are equal.
INSTANTIATE_TEST_SUITE_P(CompatibilityIdeographsToUnified, SimplerFormTest,
                         testing::Values(form_case{"F900_to_8C48", U'\uF900', U"\u8C48"},
                                         form_case{"F9DC_to_9686", U'\uF9DC', U"\u9686"},
                                         form_case{"FA10_to_585A", U'\uFA10', U"\u585A"},
                                         form_case{"FA4F_to_7950", U'\uFA4F', U"\u7950"},
                                         form_case{"KangxiRadicalPerson", U'\u2F08', U"\u4EBA"}),
                         case_name);

// Several marks fall away in one call: ΐ loses both dialytika and tonos, ở both horn and hook. The
// Greek vowels stay Greek here, and the Angstrom sign goes past Å to the plain A.
INSTANTIATE_TEST_SUITE_P(DiacriticsToBaseLetters, SimplerFormTest,
                         testing::Values(form_case{"EAcute", U'é', U"e"},
                                         form_case{"ODoubleAcute", U'ő', U"o"},
                                         form_case{"CapitalARing", U'Å', U"A"},
                                         form_case{"CCaron", U'č', U"c"},
                                         form_case{"GreekAlphaTonos", U'ά', U"α"},
                                         form_case{"GreekIotaDialytikaTonos", U'ΐ', U"ι"},
                                         form_case{"GreekAlphaPsiliYpogegrammeni", U'ᾀ', U"α"},
                                         form_case{"VietnameseOHornHook", U'ở', U"o"},
                                         form_case{"AngstromSign", U'\u212B', U"A"}),
                         case_name);

// One value may grow into many, up to the 18 of U+FDFA, spaces included. A decomposition can be
// simplified further: ǅ decomposes to D and ž, and the caron is then dropped, which leaves "Dz".
// The micro sign's form is the Greek letter mu, U+03BC, which looks alike but is a different code
// point.
INSTANTIATE_TEST_SUITE_P(
    CompatibilityDecompositions, SimplerFormTest,
    testing::Values(
        form_case{"LigatureFi", U'ﬁ', U"fi"}, form_case{"LigatureFfl", U'ﬄ', U"ffl"},
        form_case{"SuperscriptTwo", U'²', U"2"}, form_case{"SubscriptNine", U'₉', U"9"},
        form_case{"CircledOne", U'①', U"1"}, form_case{"ParenthesizedOne", U'⑴', U"(1)"},
        form_case{"ParenthesizedIdeographOne", U'㈠', U"(一)"},
        form_case{"HalfwidthKatakanaKa", U'ｶ', U"カ"}, form_case{"FullwidthCapitalA", U'Ａ', U"A"},
        form_case{"FullwidthExclamation", U'！', U"!"}, form_case{"SquareKiro", U'㌔', U"キロ"},
        form_case{"SquareEraNameHeisei", U'㍻', U"平成"},
        form_case{"VulgarFractionHalf", U'½', U"1/2"},
        form_case{"RomanNumeralTwelve", U'Ⅻ', U"XII"}, form_case{"TradeMark", U'™', U"TM"},
        form_case{"MicroSign", U'µ', U"μ"}, form_case{"LetterDzCaron", U'ǅ', U"Dz"},
        form_case{"NoBreakSpace", U'\u00A0', U" "}, form_case{"EnSpace", U'\u2002', U" "},
        form_case{"IdeographicSpace", U'\u3000', U" "},
        form_case{"ArabicLigatureSallallahou", U'\uFDFA',
                  U"\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 "
                  U"\u0639\u0644\u064A\u0647 \u0648\u0633\u0644\u0645"}),
    case_name);

// Unicode gives these letters no decomposition, so stripping marks cannot produce their forms;
// they depend on spellings of their own.
INSTANTIATE_TEST_SUITE_P(
    LatinLettersToAsciiSpellings, SimplerFormTest,
    testing::Values(form_case{"SharpS", U'ß', U"ss"}, form_case{"Ae", U'æ', U"ae"},
                    form_case{"CapitalAe", U'Æ', U"AE"}, form_case{"OStroke", U'ø', U"o"},
                    form_case{"LStroke", U'ł', U"l"}, form_case{"DStroke", U'đ', U"d"},
                    form_case{"Thorn", U'þ', U"th"}, form_case{"Oe", U'œ', U"oe"},
                    form_case{"DotlessI", U'ı', U"i"}, form_case{"Eng", U'ŋ', U"n"}),
    case_name);

// The number of ASCII characters differs by sign: a guillemet becomes two, the low double quote
// two commas, but the left double quote a single one.
INSTANTIATE_TEST_SUITE_P(
    TypographicPunctuationToAscii, SimplerFormTest,
    testing::Values(
        form_case{"EnDash", U'–', U"-"}, form_case{"EmDash", U'—', U"-"},
        form_case{"NonBreakingHyphen", U'\u2011', U"-"}, form_case{"LeftGuillemet", U'«', U"<<"},
        form_case{"RightGuillemet", U'»', U">>"}, form_case{"SingleLeftGuillemet", U'‹', U"<"},
        form_case{"SingleRightGuillemet", U'›', U">"}, form_case{"LeftSingleQuote", U'‘', U"'"},
        form_case{"RightSingleQuote", U'’', U"'"}, form_case{"LeftDoubleQuote", U'“', U"\""},
        form_case{"LowDoubleQuote", U'„', U",,"}, form_case{"HorizontalEllipsis", U'…', U"..."},
        form_case{"InvertedQuestionMark", U'¿', U"?"}),
    case_name);

// Each letter is answered without knowledge of its neighbours. That is why a capital becomes title
// case, Ч giving "Ch" even inside a word in capitals, and why е is "e" wherever it stands.
INSTANTIATE_TEST_SUITE_P(
    OtherScriptsToLatin, SimplerFormTest,
    testing::Values(
        form_case{"CyrillicZhe", U'ж', U"zh"}, form_case{"CyrillicKha", U'х', U"kh"},
        form_case{"CyrillicTse", U'ц', U"ts"}, form_case{"CyrillicShcha", U'щ', U"shch"},
        form_case{"CyrillicShortI", U'й', U"y"}, form_case{"CyrillicIeInsideAWord", U'е', U"e"},
        form_case{"CyrillicYo", U'ё', U"e"}, form_case{"CyrillicCapitalCheTitleCased", U'Ч', U"Ch"},
        form_case{"CyrillicCapitalYaTitleCased", U'Я', U"Ya"},
        form_case{"UkrainianYi", U'ї', U"yi"}, form_case{"SerbianLje", U'љ', U"lj"},
        form_case{"GreekTheta", U'θ', U"th"}, form_case{"GreekFinalSigma", U'ς', U"s"},
        form_case{"HangulSyllableHan", U'한', U"han"}, form_case{"HiraganaKa", U'か', U"ka"},
        form_case{"SmallTsuWithoutIcuMarker", U'っ', U"tsu"},
        form_case{"ArabicIndicDigitThree", U'٣', U"3"},
        form_case{"DevanagariDigitSeven", U'७', U"7"}),
    case_name);

// For a non-identical character, a form BIG5+ has comes first: the
// character in the width BIG5+ has rather than a spelling, then ICU's
// forms, then glibc's locale transliterations where ICU has none BIG5+ has.
INSTANTIATE_TEST_SUITE_P(FormsBig5PlusHas, SimplerFormTest,
                         testing::Values(form_case{"YenToFullwidthYen", U'¥', U"\uFFE5"},
                                         form_case{"PoundToFullwidthPound", U'£', U"\uFFE1"},
                                         form_case{"CentToFullwidthCent", U'¢', U"\uFFE0"},
                                         form_case{"EuroSpelledEur", U'€', U"EUR"},
                                         form_case{"BulletToO", U'•', U"o"},
                                         form_case{"NotLessThanAsBangLess", U'≮', U"!<"},
                                         form_case{"SpacingAcuteToApostrophe", U'\u00B4', U"'"},
                                         form_case{"LessThanOrEqualAsAscii", U'≤', U"<="},
                                         form_case{"NewSheqelSpelled", U'\u20AA', U"ILS"},
                                         form_case{"ArabicFinalPehRomanised", U'\uFB57', U"p"}),
                         case_name);

// Marks and invisible characters transliterate to nothing: the engine then
// writes nothing, so "e" followed by a combining acute comes out as "e".
INSTANTIATE_TEST_SUITE_P(ModifiersToNothing, SimplerFormTest,
                         testing::Values(form_case{"CombiningAcute", U'\u0301', U""},
                                         form_case{"CombiningDiaeresis", U'\u0308', U""},
                                         form_case{"CombiningKanaVoicedMark", U'\u3099', U""},
                                         form_case{"SoftHyphen", U'\u00AD', U""},
                                         form_case{"ZeroWidthSpace", U'\u200B', U""},
                                         form_case{"ZeroWidthJoiner", U'\u200D', U""},
                                         form_case{"LeftToRightMark", U'\u200E', U""},
                                         form_case{"VariationSelector16", U'\uFE0F', U""},
                                         form_case{"ZeroWidthNoBreakSpace", U'\uFEFF', U""}),
                         case_name);

// A whole text and its expected reading. The label doubles as the test's name, so the limits on
// names in form_case hold here too.
struct word_case {
    const char *what;
    std::u32string text;
    std::u32string form;
};

// Names the case in failure messages.
void PrintTo(const word_case &c, std::ostream *os) {
    *os << c.what;
}

class WordTest : public IdeoxlatTest, public testing::WithParamInterface<word_case> {};

// Joins separate one-value calls, so it covers what the reader sees when characters with a form
// stand among characters without one.
TEST_P(WordTest, ReadsAsTheWordCharacterByCharacter) {
    EXPECT_EQ(transliterated_text(GetParam().text), GetParam().form);
}

// Хрущёв is put together as Kh, r, u, shch, e, v. In Straße only ß has a form: the other letters
// answer 0 and are copied as they are, which gives "Strasse".
INSTANTIATE_TEST_SUITE_P(Words, WordTest,
                         testing::Values(word_case{"Moskva", U"Москва", U"Moskva"},
                                         word_case{"Chaykovskiy", U"Чайковский", U"Chaykovskiy"},
                                         word_case{"Khrushchev", U"Хрущёв", U"Khrushchev"},
                                         word_case{"Shchukin", U"Щукин", U"Shchukin"},
                                         word_case{"Zhukov", U"Жуков", U"Zhukov"},
                                         word_case{"Seoul", U"서울", U"seoul"},
                                         word_case{"DecomposedEAcute", U"Cafe\u0301", U"Cafe"},
                                         word_case{"Strasse", U"Straße", U"Strasse"},
                                         word_case{"Lodz", U"Łódź", U"Lodz"}),
                         [](const testing::TestParamInfo<word_case> &info) {
                             return info.param.what;
                         });

// The parameter carries a plain number, so the cases can include values that no character literal
// may spell, such as the lone surrogate 0xD800 or 0x110000.
class NoFormTest : public IdeoxlatTest, public testing::WithParamInterface<icv_test::code_point> {};

// 0 leaves the buffer and the length cell alone, so the target's "?" stands.
TEST_P(NoFormTest, AnswersZeroAndWritesNothing) {
    // Uses its own buffer in place of call(), which looks only at the guard behind the buffer;
    // here the buffer itself must be unchanged as well.
    std::array<uint32_t, TRANSLIT_BUF_CHARS> buffer;
    buffer.fill(UNTOUCHED);
    size_t len = UNTOUCHED_LEN;
    const uint32_t value = GetParam().value;
    EXPECT_EQ(library_transliterate()(buffer.data(), &len, &value, UCS4_SIZE), 0);
    EXPECT_EQ(len, UNTOUCHED_LEN);
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](uint32_t v) { return v == UNTOUCHED; }));
}

// Samples from the ranges that EveryUnifiedIdeographAnswersZero walks in full, plus U+FA0E, which
// lies among the compatibility ideographs, where most neighbours do have a form.
INSTANTIATE_TEST_SUITE_P(IdeographsWithoutDecomposition, NoFormTest,
                         testing::Values(0x4E00u, 0x4E2Du, 0x9F98u, 0x3400u,
                                         0xFA0Eu /* a unified one in the block */),
                         [](const auto &info) { return icv_test::test_name_of(info.param); });

// A negating overlay is no accent: dropping it would turn ≠ into =, though
// glibc's tables drop it.
INSTANTIATE_TEST_SUITE_P(NothingSimplerToSay, NoFormTest,
                         testing::Values(0x0041u /* A */, 0x0000u, 0x007Fu,
                                         0x0085u /* a C1 control */, 0x2665u /* ♥ */, 0xFFFDu,
                                         0x2260u /* ≠ */, 0x2030u /* ‰ */,
                                         0x0338u /* combining long solidus overlay */,
                                         0x20D2u /* combining long vertical line overlay */,
                                         0x20E0u /* combining enclosing circle backslash */,
                                         0x3105u /* bopomofo b */, 0xE000u /* private use */,
                                         0xD800u /* a lone surrogate */,
                                         0xFFFEu /* a noncharacter */, 0xFFFFu),
                         [](const auto &info) { return icv_test::test_name_of(info.param); });

// Outside the BMP, even where Unicode has a decomposition, and values whose
// low 16 bits are a code point with a form: a search on truncated keys would
// answer for them.
INSTANTIATE_TEST_SUITE_P(OutsideTheBmp, NoFormTest,
                         testing::Values(0x10000u, 0x1D400u /* mathematical bold A */,
                                         0x2F800u /* compatibility ideograph */, 0x1F600u,
                                         0x10FFFFu, 0x110000u, 0x100E9u, 0x1F900u, 0xF900F900u,
                                         0x7FFFFFFFu, 0xFFFFFFFFu),
                         [](const auto &info) { return icv_test::test_name_of(info.param); });

// The engine passes one value; the library is defined for any run.
TEST_F(IdeoxlatTest, RunOfSeveralValuesTakesEachValuesForm) {
    // A is kept, é gives e, the combining acute gives nothing and ß gives ss. Four values go in
    // and four come out, but only because the dropped mark makes up for the doubled s.
    const answer a = call_run(U"Aé\u0301ß");
    ASSERT_NE(a.result, 0);
    EXPECT_EQ(a.form, U"Aess");
    EXPECT_EQ(a.len, 4 * UCS4_SIZE);
}

// A run in which nothing changes is not copied to the buffer; it is answered like a single
// character without a form.
TEST_F(IdeoxlatTest, RunWithoutAnyFormAnswersZero) {
    const answer a = call_run(U"AB\u4E00");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.len, UNTOUCHED_LEN);
}

TEST_F(IdeoxlatTest, RunWhoseFormsOutgrowTheBufferAnswersZero) {
    // 18 values each: two fit no 32-value buffer.
    const answer one = call_run(U"\uFDFA");
    // Fatal, as the second half rests on it: with forms of 16 values or fewer, two would fit in
    // the 32-value buffer and the 0 expected below would be wrong.
    ASSERT_NE(one.result, 0);
    ASSERT_EQ(one.form.size(), 18u);
    const answer two = call_run(U"\uFDFA\uFDFA");
    EXPECT_EQ(two.result, 0);
    EXPECT_EQ(two.len, UNTOUCHED_LEN);
    EXPECT_TRUE(two.guard_intact);
}

// A run with the exact answer expected for it, so that the limits of the buffer can be listed as
// data.
struct run_case {
    const char *what;
    std::u32string run;
    // Compared for equality, so a run that changes must answer exactly 1, where the other tests
    // accept any nonzero result.
    int result;
    std::u32string form;  // when the result is not 0
};

void PrintTo(const run_case &c, std::ostream *os) {
    *os << c.what;
}

// Builds runs of a chosen length; a count of 0 gives an empty string.
std::u32string times(size_t count, const std::u32string &part) {
    std::u32string all;
    for (size_t i = 0; i < count; ++i) {
        all += part;
    }
    return all;
}

// U+FDFA takes 18 values, each é one: runs whose forms fill the 32-value
// buffer to one short of it, exactly, and one past it; and runs whose only
// changing value is not the last.
const std::u32string SALLALLAHOU =
    U"\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 "
    U"\u0648\u0633\u0644\u0645";

class RunTest : public IdeoxlatTest, public testing::WithParamInterface<run_case> {};

// A run is answered as a whole: either all of its values come out, changed or kept, or the result
// is 0 and the length cell stays as it was. No shortened form is accepted.
TEST_P(RunTest, AnswersForTheWholeRun) {
    const run_case &c = GetParam();
    const answer a = call_run(c.run);
    EXPECT_EQ(a.result, c.result);
    if (c.result != 0) {
        EXPECT_EQ(a.form, c.form);
        EXPECT_EQ(a.len, c.form.size() * UCS4_SIZE);
    } else {
        EXPECT_EQ(a.len, UNTOUCHED_LEN);
    }
    EXPECT_TRUE(a.guard_intact);
}

// Kept values take up room like changed ones. U+FDFA with 14 é needs 18 + 14 = 32 values and just
// fits; with 15 it needs 33 and is refused. In the last case 32 é already fill the buffer, so the
// A that follows, though unchanged, makes the run fail.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunTest,
    testing::Values(run_case{"ChangingValueFirst", U"\u00E9A", 1, U"eA"},
                    run_case{"ChangingValueInTheMiddle", U"A\u00E9B", 1, U"AeB"},
                    run_case{"ChangingValueLast", U"AB\u00E9", 1, U"ABe"},
                    run_case{"ChangingValuesFirstAndLast", U"\u00DFA\u00E9", 1, U"ssAe"},
                    run_case{"OneValueShortOfTheBuffer", times(31, U"\u00E9"), 1, times(31, U"e")},
                    run_case{"ExactlyTheBuffer", times(32, U"\u00E9"), 1, times(32, U"e")},
                    run_case{"ExactlyTheBufferAfterAnUnchangedValue", U"A" + times(31, U"\u00E9"),
                             1, U"A" + times(31, U"e")},
                    run_case{"ExactlyTheBufferWithALongForm", U"\uFDFA" + times(14, U"\u00E9"), 1,
                             SALLALLAHOU + times(14, U"e")},
                    run_case{"OneValuePastTheBuffer", times(33, U"\u00E9"), 0, U""},
                    run_case{"OneValuePastTheBufferWithALongForm", U"\uFDFA" + times(15, U"\u00E9"),
                             0, U""},
                    run_case{"UnchangedValuePastTheBuffer", times(32, U"\u00E9") + U"A", 0, U""}),
    [](const testing::TestParamInfo<run_case> &info) { return std::string(info.param.what); });

// Lengths 5 and 7 hold one complete é and part of another. They must be refused rather than
// rounded down to the complete value, which would answer "e". The array has 8 bytes, so even the
// longest length stays inside it.
TEST_F(IdeoxlatTest, RunOfNothingOrOfPartValuesAnswersZero) {
    const uint32_t values[2] = {0xE9, 0xE9};
    for (size_t len : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{7}}) {
        const answer a = call(values, len);
        EXPECT_EQ(a.result, 0) << "length " << len;
        EXPECT_EQ(a.len, UNTOUCHED_LEN) << "length " << len;
    }
}

// One pointer is null in each call while the others are valid, so each 0 can be traced to a single
// argument.
TEST_F(IdeoxlatTest, NullArgumentsAnswerZero) {
    uint32_t buffer[TRANSLIT_BUF_CHARS];
    size_t len = UNTOUCHED_LEN;
    const uint32_t value = 0xE9;
    translit_fn_t fn = library_transliterate();
    EXPECT_EQ(fn(nullptr, &len, &value, UCS4_SIZE), 0);
    EXPECT_EQ(fn(buffer, nullptr, &value, UCS4_SIZE), 0);
    EXPECT_EQ(fn(buffer, &len, nullptr, UCS4_SIZE), 0);
    // The first and third calls were given this cell, so it shows that neither stored a length
    // before refusing.
    EXPECT_EQ(len, UNTOUCHED_LEN);
}

// Every BMP code point: within the engine's buffer, a whole number of valid
// scalar values, never the character itself.
TEST_F(IdeoxlatTest, EveryBmpAnswerKeepsToTheContract) {
    size_t with_form = 0;
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. The range
    // includes the surrogates and noncharacters, which are passed like any other value.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        const answer a = call_one(c);
        ASSERT_TRUE(a.guard_intact) << hex(c);
        if (a.result == 0) {
            ASSERT_EQ(a.len, UNTOUCHED_LEN) << hex(c);
            // A character without a form is within the contract once its length cell is unchanged;
            // the checks below apply only to answers.
            continue;
        }
        ++with_form;
        // Comes before the checks on the form, because call leaves the form empty when the length
        // is too large, and an empty form would pass the loop below unnoticed.
        ASSERT_LE(a.len, TRANSLIT_BUF_BYTES) << hex(c);
        ASSERT_EQ(a.len % UCS4_SIZE, 0u) << hex(c);
        // A form equal to its character would be reported as a transliteration although nothing
        // had changed.
        ASSERT_NE(a.form, std::u32string(1, c)) << hex(c);
        for (char32_t v : a.form) {
            ASSERT_TRUE(v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                << hex(c) << " gives " << hex(v);
            ASSERT_TRUE(v >= 0x20 && v != 0x7F) << hex(c) << " gives the control " << hex(v);
        }
    }
    // Hangul syllables alone are over 11,000: a table that lost most of its
    // entries would still answer within the contract.
    EXPECT_GT(with_form, 15000u);
}

// Walks Extension A and then the main block from end to end, unassigned places included. ASSERT
// stops at the first that answers, since a table fault here could otherwise print thousands of
// failures.
TEST_F(IdeoxlatTest, EveryUnifiedIdeographAnswersZero) {
    for (uint32_t c = 0x3400; c <= 0x4DBF; ++c) {
        ASSERT_EQ(call_one(c).result, 0) << hex(c);
    }
    for (uint32_t c = 0x4E00; c <= 0x9FFF; ++c) {
        ASSERT_EQ(call_one(c).result, 0) << hex(c);
    }
}

// The range above 0x20000 is needed although the characters tested are all in the BMP: U+FACF, for
// one, decomposes to U+2284A. The compatibility block itself is left out, so a form that is still
// a compatibility ideograph from there fails.
bool is_unified_ideograph(char32_t v) {
    return (v >= 0x3400 && v <= 0x4DBF) || (v >= 0x4E00 && v <= 0x9FFF) ||
           (v >= 0x20000 && v <= 0x3134F);
}

TEST_F(IdeoxlatTest, EveryCompatibilityIdeographBecomesOneUnifiedIdeograph) {
    size_t unified = 0;
    for (uint32_t c = 0xF900; c <= 0xFAFF; ++c) {
        const answer a = call_one(c);
        // Unassigned places and the unified ideographs in this block both answer 0, so a 0 is no
        // failure by itself. An entry missing from the table is noticed through the total at the
        // end.
        if (a.result == 0) {
            continue;
        }
        // Must hold before form[0] is read on the next line.
        ASSERT_EQ(a.form.size(), 1u) << hex(c);
        ASSERT_TRUE(is_unified_ideograph(a.form[0])) << hex(c) << " gives " << hex(a.form[0]);
        ++unified;
    }
    // 472 assigned, of which 12 are unified ideographs themselves.
    EXPECT_EQ(unified, 460u);
}

TEST_F(IdeoxlatTest, OnlyTransliterateIsExported) {
    void *library = dlopen(IDEOXLAT_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    // Shows first that a lookup through this handle works, so that the nulls below mean the names
    // are not exported and not that the lookup failed.
    EXPECT_NE(dlsym(library, TRANSLIT_SYMBOL), nullptr);
    for (const char *internal : {"ideoxlat_tab", "ideoxlat_tab_len", "ideoxlat_pool"}) {
        EXPECT_EQ(dlsym(library, internal), nullptr) << internal;
    }
    // Gives back only the reference taken in this test; the one behind library_transliterate
    // stays, so its pointer remains good for other tests.
    dlclose(library);
}

}  // namespace
