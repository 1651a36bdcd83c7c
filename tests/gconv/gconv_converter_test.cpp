// glibc's iconv program through the adapter and the project's converter
// big5pconv must write the same bytes for the same text and handling.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/catalog_text.h"
#include "tests/support/child_process.h"
#include "tests/support/module_reference.h"
#include "tests/support/scratch_files.h"

namespace {

using icv_test::child_result;
using icv_test::first_difference;
using icv_test::sample_text;
using icv_test::scratch_file;

enum class source { ucs2be, utf8 };

struct same_output_case {
    const char *name;
    source from;
    const char *gconv_dir;
    // The module big5pconv reads the source with: the one the adapter in
    // gconv_dir loads, or the UTF-8 module loading the same library.
    const char *converter_module;
    std::vector<std::string> iconv_options;
    const char *iconv_to;
    std::vector<std::string> converter_options;
};

void PrintTo(const same_output_case &c, std::ostream *os) {
    *os << c.name;
}

const char *charset_of(source from) {
    return from == source::ucs2be ? "UCS-2BE" : "UTF-8";
}

class ConverterTest : public testing::TestWithParam<same_output_case> {};

TEST_P(ConverterTest, IconvThroughTheAdapterWritesWhatBig5pconvWrites) {
    const same_output_case &c = GetParam();
    const sample_text &text = icv_test::zh_tw_catalog_text();
    scratch_file input(c.from == source::ucs2be ? text.ucs2be : text.utf8);

    std::vector<std::string> iconv_args = c.iconv_options;
    iconv_args.insert(iconv_args.end(), {"-f", charset_of(c.from), "-t", c.iconv_to, input.path()});
    child_result iconv = icv_test::run_in_environment(ICONV_PROGRAM, iconv_args,
                                                      {std::string("GCONV_PATH=") + c.gconv_dir});

    std::vector<std::string> converter_args = c.converter_options;
    converter_args.insert(converter_args.end(), {std::string("--module=") + c.converter_module,
                                                 "-f", charset_of(c.from), input.path()});
    child_result converter = icv_test::run_in_environment(BIG5PCONV_PROGRAM, converter_args, {});

    EXPECT_EQ(iconv.exit_code, 0) << iconv.err;
    EXPECT_EQ(converter.exit_code, 0) << converter.err;
    EXPECT_FALSE(iconv.out.empty());
    EXPECT_EQ(first_difference(iconv.out, converter.out), "");
}

INSTANTIATE_TEST_SUITE_P(
    , ConverterTest,
    testing::Values(
        // glibc's conventions stop at a non-identical character: without a flag
        // iconv does not convert the whole text, so //TRANSLIT and iconv -c
        // meet the converter's --missing=translit and -c.
        same_output_case{"ucs2be_translit",
                         source::ucs2be,
                         ICV_GCONV_DIR,
                         ICV_MODULE_PATH,
                         {},
                         "BIG5PLUS//TRANSLIT",
                         {"--missing=translit"}},
        same_output_case{"utf8_translit_build_tree",
                         source::utf8,
                         ICV_GCONV_DIR,
                         ICV_MODULE_UTF8_BIG5P_PATH,
                         {},
                         "BIG5PLUS//TRANSLIT",
                         {"--missing=translit"}},
        same_output_case{
            "ucs2be_c", source::ucs2be, ICV_GCONV_DIR, ICV_MODULE_PATH, {"-c"}, "BIG5PLUS", {"-c"}},
        same_output_case{"utf8_c",
                         source::utf8,
                         ICV_GCONV_DIR,
                         ICV_MODULE_UTF8_BIG5P_PATH,
                         {"-c"},
                         "BIG5-PLUS",
                         {"-c"}},
        same_output_case{"utf8_translit",
                         source::utf8,
                         ICV_TRANSLIT_GCONV_DIR,
                         ICV_MODULE_TRANSLIT_UTF8_BIG5P_PATH,
                         {},
                         "BIG5PLUS//TRANSLIT",
                         {"--missing=translit"}}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
