// ideoxlat.so.1 against glibc's own transliteration, on every BMP character
// that neither glibc's BIG5 nor BIG5+ encodes: where glibc's iconv program
// with -t BIG5//TRANSLIT writes a form that BIG5+ has, the module with
// transliteration must write one too, not "?".
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "loader/icv_loader.h"
#include "tests/ideoxlat/text_cases.h"
#include "tests/support/catalog_text.h"
#include "tests/support/child_process.h"

namespace {

constexpr char16_t FIRST_NON_ASCII = 0x80;
constexpr char16_t LINE_END = u'\n';

const icv::module &ideoxlat_module() {
    static const icv::module m(MODULE_IDEOXLAT_PATH);
    return m;
}

std::string hex(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Surrogates, and U+FFFE and U+FFFF, which the module takes for illegal
// input.
bool is_convertible(char16_t c) {
    return (c < 0xD800 || c > 0xDFFF) && c < 0xFFFE;
}

// Whether glibc's BIG5 writes c without help.
bool glibc_big5_encodes(iconv_t cd, char16_t c) {
    char in[2] = {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    char out[8];
    char *in_ptr = in;
    char *out_ptr = out;
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == 0 && in_left == 0;
}

std::vector<char16_t> non_identical_in_glibc_big5() {
    const iconv_t cd = iconv_open("BIG5", "UCS-2BE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open BIG5";
        return {};
    }
    std::vector<char16_t> non_id;
    for (char32_t c = FIRST_NON_ASCII; c <= 0xFFFF; ++c) {
        const auto c16 = static_cast<char16_t>(c);
        if (is_convertible(c16) && !glibc_big5_encodes(cd, c16)) {
            non_id.push_back(c16);
        }
    }
    iconv_close(cd);
    return non_id;
}

std::u16string one_per_line(const std::vector<char16_t> &chars) {
    std::u16string text;
    for (char16_t c : chars) {
        text.push_back(c);
        text.push_back(LINE_END);
    }
    return text;
}

// Output split at line ends; a line end never occurs inside a BIG5+ or BIG5
// code, whose trail bytes are 0x40 and up.
template <typename String>
std::vector<String> lines_of(const String &text) {
    std::vector<String> lines;
    String line;
    for (auto c : text) {
        if (c == static_cast<decltype(c)>('\n')) {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    return lines;
}

// BIG5+ output of text, one line per line of text.
std::vector<std::string> module_lines(unsigned behaviour, const std::u16string &text) {
    const icv_test::module_run run = ideoxlat_test::convert(ideoxlat_module(), behaviour, text);
    EXPECT_TRUE(run.complete());
    return lines_of(run.output);
}

// glibc's iconv program over text, in UTF-16 read back from BIG5.
std::vector<std::u16string> glibc_translit_lines(const std::string &locale,
                                                 const std::u16string &text) {
    icv_test::child_request iconv_program;
    iconv_program.argv = {ICONV_PROGRAM, "-f", "UTF-8", "-t", "BIG5//TRANSLIT"};
    iconv_program.extra_env = {"LC_ALL=" + locale};
    iconv_program.stdin_data = icv_test::utf8(text);
    const icv_test::child_result run = icv_test::run_child(iconv_program);
    EXPECT_EQ(run.exit_code, 0) << run;
    const std::string ucs2be = icv_test::glibc_convert(run.out, "BIG5", "UCS-2BE");
    std::u16string decoded;
    for (size_t i = 0; i + 1 < ucs2be.size(); i += 2) {
        decoded.push_back(static_cast<char16_t>((static_cast<unsigned char>(ucs2be[i]) << 8) |
                                                static_cast<unsigned char>(ucs2be[i + 1])));
    }
    return lines_of(decoded);
}

size_t question_marks(const std::string &s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '?'));
}

size_t question_marks(const std::u16string &s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), u'?'));
}

// Marks that say "not", which glibc's tables drop: ≠ spelt = with U+0338
// would read as =. The module keeps its "?" for them.
const std::set<char16_t> NEGATING_MARKS = {
    0x0334, 0x0335, 0x0336, 0x0337, 0x0338,  // overlays on letters and symbols
    0x20D2, 0x20D3, 0x20D8, 0x20D9, 0x20DA,  // overlays, symbol marks
    0x20E5, 0x20E6, 0x20EA, 0x20EB,          // overlays, symbol marks
    0x20E0,                                  // enclosing circle backslash: prohibition
};

// Every character non-identical in both encodings, with what each side makes
// of it.
struct comparison {
    std::vector<char16_t> chars;
    std::vector<std::u16string> glibc;     // glibc's form, read back
    std::vector<std::string> glibc_big5p;  // glibc's form in BIG5+, without help
    std::vector<std::string> ours;         // the module with transliteration
};

comparison compare_with_glibc(const std::string &locale) {
    const std::vector<char16_t> candidates = non_identical_in_glibc_big5();
    const std::vector<std::string> plain = module_lines(0, one_per_line(candidates));
    comparison c;
    if (plain.size() != candidates.size()) {
        ADD_FAILURE() << "the module wrote " << plain.size() << " lines for " << candidates.size();
        return c;
    }
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (plain[i] == "?") {
            c.chars.push_back(candidates[i]);
        }
    }
    const std::u16string text = one_per_line(c.chars);
    c.glibc = glibc_translit_lines(locale, text);
    std::u16string glibc_text;
    for (const std::u16string &form : c.glibc) {
        glibc_text += form + LINE_END;
    }
    c.glibc_big5p = module_lines(0, glibc_text);
    c.ours = module_lines(BEH_NON_ID_TRANSLIT, text);
    return c;
}

class GlibcPeerProgramTest : public testing::TestWithParam<const char *> {};

TEST_P(GlibcPeerProgramTest, NoQuestionMarkWhereGlibcFindsAFormBig5PlusHas) {
    const comparison c = compare_with_glibc(GetParam());
    ASSERT_EQ(c.glibc.size(), c.chars.size());
    ASSERT_EQ(c.glibc_big5p.size(), c.chars.size());
    ASSERT_EQ(c.ours.size(), c.chars.size());
    size_t glibc_found = 0;
    std::vector<std::string> worse;
    for (size_t i = 0; i < c.chars.size(); ++i) {
        const bool glibc_has_form =
            c.glibc[i] != u"?" && question_marks(c.glibc_big5p[i]) == question_marks(c.glibc[i]);
        if (!glibc_has_form) {
            continue;
        }
        ++glibc_found;
        if (question_marks(c.ours[i]) <= question_marks(c.glibc[i])) {
            continue;
        }
        if (NEGATING_MARKS.count(c.chars[i]) != 0) {
            EXPECT_TRUE(c.glibc[i].empty()) << hex(c.chars[i]) << ": glibc drops negating marks";
            continue;
        }
        worse.push_back(hex(c.chars[i]));
    }
    RecordProperty("non_identical_in_both", static_cast<int>(c.chars.size()));
    RecordProperty("glibc_finds_a_big5p_form", static_cast<int>(glibc_found));
    // Some 41,000 characters are non-identical in both; glibc finds forms
    // BIG5+ has for some 2,800 in C.UTF-8 and 700 in C.
    EXPECT_GT(c.chars.size(), 40000u);
    EXPECT_GT(glibc_found, 500u);
    EXPECT_TRUE(worse.empty()) << worse.size() << " characters, the first "
                               << testing::PrintToString(std::vector<std::string>(
                                      worse.begin(),
                                      worse.begin() + std::min<size_t>(worse.size(), 100)));
}

// C.UTF-8 reads glibc's locale files; C has a table of its own built in.
INSTANTIATE_TEST_SUITE_P(Locales, GlibcPeerProgramTest, testing::Values("C.UTF-8", "C"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).find("UTF") != std::string::npos
                                        ? std::string("CUtf8")
                                        : std::string("C");
                         });

}  // namespace
