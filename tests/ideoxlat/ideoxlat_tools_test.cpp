// ideoxlat.so.1 end to end through the tools people convert with: the
// converter's --missing=translit, and glibc's iconv with //TRANSLIT through
// the gconv adapter, each reaching a module that loads the library from the
// build tree.
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>

#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "loader/icv_loader.h"
#include "tests/ideoxlat/text_cases.h"
#include "tests/support/catalog_text.h"
#include "tests/support/child_process.h"

namespace {

using ideoxlat_test::real_texts;
using ideoxlat_test::text_case;

// glibc reads its configuration once, at the first iconv_open of the process.
const bool gconv_path_set = setenv("GCONV_PATH", IDEOXLAT_GCONV_DIR, 1) == 0;

const icv::module &plain_module() {
    static const icv::module m(ICV_MODULE_PATH);
    return m;
}

// The simpler text in BIG5+, written without any help.
std::string big5p_of(const text_case &c) {
    const icv_test::module_run plain = ideoxlat_test::convert(plain_module(), 0, c.simpler);
    EXPECT_TRUE(plain.complete());
    EXPECT_EQ(plain.result, 0u) << "the expected text must be all BIG5+";
    return plain.output;
}

std::string case_name(const testing::TestParamInfo<text_case> &info) {
    return info.param.what;
}

class ConverterTest : public testing::TestWithParam<text_case> {};

TEST_P(ConverterTest, MissingTranslitWritesTheSimplerForm) {
    const text_case &c = GetParam();
    icv_test::child_request converter;
    converter.argv = {BIG5PCONV_PATH, "--module=" MODULE_IDEOXLAT_PATH, "--missing=translit"};
    converter.stdin_data = icv_test::ucs2be(c.text);
    const icv_test::child_result run = icv_test::run_child(converter);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, big5p_of(c));
}

INSTANTIATE_TEST_SUITE_P(RealText, ConverterTest, testing::ValuesIn(real_texts()), case_name);

// One iconv(3) call over the whole text, from UTF-8.
std::string glibc_convert(const char *to, const std::string &utf8) {
    const iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv_open " << to;
        return {};
    }
    std::string out(utf8.size() * 8, '\0');
    char *in_ptr = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    EXPECT_NE(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
    EXPECT_NE(iconv(cd, nullptr, nullptr, &out_ptr, &out_left), static_cast<size_t>(-1));
    EXPECT_EQ(in_left, 0u);
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

class GlibcIconvTest : public testing::TestWithParam<text_case> {
  protected:
    void SetUp() override { ASSERT_TRUE(gconv_path_set); }
};

TEST_P(GlibcIconvTest, TranslitWritesTheSimplerForm) {
    const text_case &c = GetParam();
    EXPECT_EQ(glibc_convert("BIG5PLUS//TRANSLIT", icv_test::utf8(c.text)), big5p_of(c));
}

INSTANTIATE_TEST_SUITE_P(RealText, GlibcIconvTest, testing::ValuesIn(real_texts()), case_name);

// The folders glibc's iconv program finds the adapter in: the build tree's
// own, right after the build, and the test tree beside it.
struct gconv_tree {
    const char *name;
    const char *gconv_dir;
};

const gconv_tree GCONV_TREES[] = {
    {"BuildTree", ICV_GCONV_DIR},
    {"TestTree", IDEOXLAT_GCONV_DIR},
};

using program_param = std::tuple<gconv_tree, text_case>;

class GlibcIconvProgramTest : public testing::TestWithParam<program_param> {};

TEST_P(GlibcIconvProgramTest, WithTranslitWritesTheSimplerForm) {
    const auto &[tree, c] = GetParam();
    icv_test::child_request iconv_program;
    iconv_program.argv = {ICONV_PROGRAM, "-f", "UTF-8", "-t", "BIG5PLUS//TRANSLIT"};
    iconv_program.extra_env = {std::string("GCONV_PATH=") + tree.gconv_dir, "LC_ALL=C"};
    iconv_program.stdin_data = icv_test::utf8(c.text);
    const icv_test::child_result run = icv_test::run_child(iconv_program);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, big5p_of(c));
}

INSTANTIATE_TEST_SUITE_P(RealText, GlibcIconvProgramTest,
                         testing::Combine(testing::ValuesIn(GCONV_TREES),
                                          testing::ValuesIn(real_texts())),
                         [](const testing::TestParamInfo<program_param> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).what;
                         });

// Without //TRANSLIT the same tree stops at the first non-identical
// character, as glibc's conventions say, so the transliteration above is the
// library's doing.
TEST(GlibcIconvDefault, StopsAtTheFirstNonIdenticalCharacterWithoutTranslit) {
    ASSERT_TRUE(gconv_path_set);
    const iconv_t cd = iconv_open("BIG5PLUS", "UTF-8");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string utf8 = "A" + icv_test::utf8(u"Москва");
    std::string out(64, '\0');
    char *in_ptr = utf8.data();
    size_t in_left = utf8.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    errno = 0;
    EXPECT_EQ(iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1));
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(utf8.size() - in_left, 1u);
    EXPECT_EQ(out.substr(0, out.size() - out_left), "A");
    iconv_close(cd);
}

}  // namespace
