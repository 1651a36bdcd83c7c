// glibc's own iconv program converting to BIG5PLUS through the adapter, run
// as a user runs it, against the module called directly.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generic_iconv/icv_contract.h"
#include "tests/support/catalog_text.h"
#include "tests/support/child_process.h"
#include "tests/support/module_reference.h"
#include "tests/support/scratch_files.h"

namespace {

using namespace std::string_literals;
using icv_test::child_result;
using icv_test::convert_with_module;
using icv_test::first_difference;
using icv_test::module_run;
using icv_test::sample_text;
using icv_test::scratch_file;

// Both are behaviour words for convert_with_module. The cases pair IGNORE_BITS with iconv -c or
// //IGNORE and TRANSLIT_BITS with //TRANSLIT; 0 asks for neither.
constexpr int IGNORE_BITS = BEH_DISCARD_PAIR;
constexpr int TRANSLIT_BITS = BEH_NON_ID_TRANSLIT;

// An adapter folder and the module it loads from ../64.
struct tree {
    // Both pointers are borrowed, so the strings behind them must outlive the tree. The constants
    // below use build-time literals, while InstalledTreeTest points them at local strings.
    const char *gconv_dir;
    const char *module_path;
};

// The parameter lists below keep the addresses of these trees, so they must stay at namespace
// scope and live for the whole run.
const tree BUILD_TREE{ICV_GCONV_DIR, ICV_MODULE_PATH};
// Its module loads the test transliteration library, so //TRANSLIT shows.
const tree TRANSLIT_TREE{ICV_TRANSLIT_GCONV_DIR, ICV_TRANSLIT_MODULE_PATH};

// GCONV_PATH makes glibc look for the adapter in gconv_dir. LC_ALL=C fixes the language and
// quoting of iconv's messages, which the tests compare as literal text.
child_result run_iconv(const std::string &gconv_dir, const std::vector<std::string> &args) {
    return icv_test::run_in_environment(ICONV_PROGRAM, args,
                                        {"GCONV_PATH=" + gconv_dir, "LC_ALL=C"});
}

child_result run_iconv(const tree &t, const char *from, const char *to,
                       const std::vector<std::string> &options, const std::string &input_path) {
    // The caller's options go before -f and -t, and the input file comes last as an operand. No -o
    // is added, so the converted bytes arrive on standard output.
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-f", from, "-t", to, input_path});
    return run_iconv(t.gconv_dir, args);
}

enum class source { ucs2be, utf8 };

// googletest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the type it prints.
void PrintTo(source from, std::ostream *os) {
    *os << (from == source::ucs2be ? "UCS-2BE" : "UTF-8");
}

const char *charset_of(source from) {
    return from == source::ucs2be ? "UCS-2BE" : "UTF-8";
}

// Returns a reference into text, so text has to outlive the result. The tests rely on both members
// holding the same characters, since they compare a UTF-8 run with a reference made from the
// UCS-2BE form.
const std::string &text_in(source from, const sample_text &text) {
    return from == source::ucs2be ? text.ucs2be : text.utf8;
}

// Guards the fixture cases below. If this module wrote the same bytes with and without
// TRANSLIT_BITS, those cases would pass even when //TRANSLIT never reached it.
TEST(TranslitTreeTest, ItsModuleTransliteratesTheCatalogText) {
    const std::string &ucs2be = icv_test::zh_tw_catalog_text().ucs2be;
    EXPECT_NE(convert_with_module(TRANSLIT_TREE.module_path, TRANSLIT_BITS, ucs2be).output,
              convert_with_module(TRANSLIT_TREE.module_path, 0, ucs2be).output);
}

struct whole_text_case {
    const char *name;
    const tree *t;
    source from;
    const char *to;
    std::vector<std::string> options;
    // Must agree with the suffix in to and with options: the program is steered by those two, the
    // reference by this value alone.
    int behaviour;  // the module's handling the output must match
    // //IGNORE reports the characters it skipped (exit 1, a message);
    // iconv -c does not.
    int exit_status = 0;
};

void PrintTo(const whole_text_case &c, std::ostream *os) {
    *os << c.name;
}

class ProgramWholeCatalogsTest : public testing::TestWithParam<whole_text_case> {};

TEST_P(ProgramWholeCatalogsTest, WritesWhatTheModuleWrites) {
    const whole_text_case &c = GetParam();
    const sample_text &text = icv_test::zh_tw_catalog_text();
    // The reference is made from the UCS-2BE form even when the program reads UTF-8, so the
    // expected bytes do not depend on the source encoding.
    module_run expected = convert_with_module(c.t->module_path, c.behaviour, text.ucs2be);
    scratch_file input(text_in(c.from, text));

    child_result run = run_iconv(*c.t, charset_of(c.from), c.to, c.options, input.path());
    EXPECT_EQ(run.exit_code, c.exit_status) << run.err;
    // Standard error must be empty exactly when success is expected: a stray warning on exit 0
    // fails, and so does a silent exit 1.
    EXPECT_EQ(run.err.empty(), c.exit_status == 0) << run.err;
    if (c.exit_status == 0) {
        EXPECT_EQ(first_difference(run.out, expected.output), "");
    } else {
        // The program stops at the first call that reports a skip.
        EXPECT_FALSE(run.out.empty());
        // Only as much of the reference as the program wrote is compared: 32768 bytes of output
        // are checked against the first 32768 expected. If the program wrote more than the whole
        // reference, substr stops at its end and the extra bytes show up as a difference.
        EXPECT_EQ(first_difference(run.out, expected.output.substr(0, run.out.size())), "");
    }
}

// The name field becomes part of the test name, so it must be unique within the suite and hold
// only letters, digits and underscores. Fields are filled by position, and a case that leaves out
// the last one expects exit status 0.
INSTANTIATE_TEST_SUITE_P(
    , ProgramWholeCatalogsTest,
    testing::Values(
        whole_text_case{"ucs2be_translit",
                        &BUILD_TREE,
                        source::ucs2be,
                        "BIG5PLUS//TRANSLIT",
                        {},
                        TRANSLIT_BITS},
        whole_text_case{
            "utf8_translit", &BUILD_TREE, source::utf8, "BIG5PLUS//TRANSLIT", {}, TRANSLIT_BITS},
        whole_text_case{
            "utf8_alias", &BUILD_TREE, source::utf8, "BIG5-PLUS//TRANSLIT", {}, TRANSLIT_BITS},
        whole_text_case{"ucs2be_c", &BUILD_TREE, source::ucs2be, "BIG5PLUS", {"-c"}, IGNORE_BITS},
        whole_text_case{"utf8_c", &BUILD_TREE, source::utf8, "BIG5PLUS", {"-c"}, IGNORE_BITS},
        whole_text_case{
            "ucs2be_ignore", &BUILD_TREE, source::ucs2be, "BIG5PLUS//IGNORE", {}, IGNORE_BITS, 1},
        whole_text_case{"utf8_translit_fixture",
                        &TRANSLIT_TREE,
                        source::utf8,
                        "BIG5PLUS//TRANSLIT",
                        {},
                        TRANSLIT_BITS},
        // Transliteration first: nothing is left for -c to drop.
        whole_text_case{"utf8_translit_fixture_c",
                        &TRANSLIT_TREE,
                        source::utf8,
                        "BIG5PLUS//TRANSLIT",
                        {"-c"},
                        TRANSLIT_BITS},
        // From INTERNAL on glibc passes //TRANSLIT to every step, so it
        // reaches the module from UCS-2BE as well.
        whole_text_case{"ucs2be_translit_fixture",
                        &TRANSLIT_TREE,
                        source::ucs2be,
                        "BIG5PLUS//TRANSLIT",
                        {},
                        TRANSLIT_BITS}),
    [](const auto &info) { return std::string(info.param.name); });

struct stop_case {
    const char *name;
    const char *from;
    std::vector<std::string> options;
    // Written with the s suffix because the bytes include zeros: "\x00\x41"s has length 2, while
    // the plain literal turned into a std::string would be empty.
    std::string input;
    // Holds the characters that should survive, not output bytes, so no BIG5PLUS codes are spelt
    // out here.
    std::string expected_ucs2be;  // what the module turns into the expected output
    int exit_status;
    std::string message;  // "" for none
};

void PrintTo(const stop_case &c, std::ostream *os) {
    *os << c.name;
}

class ProgramStopTest : public testing::TestWithParam<stop_case> {};

TEST_P(ProgramStopTest, ReportsAndKeepsWhatWasConverted) {
    const stop_case &c = GetParam();
    scratch_file input(c.input);
    child_result run = run_iconv(BUILD_TREE, c.from, "BIG5PLUS", c.options, input.path());
    EXPECT_EQ(run.exit_code, c.exit_status);
    // The whole of standard error is compared, so any additional line fails the test, as does any
    // output when message is empty.
    EXPECT_EQ(run.err, c.message.empty() ? "" : "iconv: " + c.message + "\n");
    EXPECT_EQ(run.out, convert_with_module(ICV_MODULE_PATH, 0, c.expected_ucs2be).output);
}

// Positions are zero-based byte offsets into the input. In "surrogate", 4E2D and 0041 fill bytes 0
// to 3, so D800 is reported at 4; in "noncharacter_utf8" a three-byte character and a one-byte one
// also give 4. With -c the surrogate is skipped and the 0042 after it is kept, but a lone final
// byte still ends in exit 1.
INSTANTIATE_TEST_SUITE_P(
    , ProgramStopTest,
    testing::Values(stop_case{"surrogate",
                              "UCS-2BE",
                              {},
                              "\x4E\x2D\x00\x41\xD8\x00\x00\x42"s,
                              "\x4E\x2D\x00\x41"s,
                              1,
                              "illegal input sequence at position 4"},
                    stop_case{"surrogate_c",
                              "UCS-2BE",
                              {"-c"},
                              "\x4E\x2D\x00\x41\xD8\x00\x00\x42"s,
                              "\x4E\x2D\x00\x41\x00\x42"s,
                              0,
                              ""},
                    stop_case{"noncharacter_utf8",
                              "UTF-8",
                              {},
                              "\xE4\xB8\xAD\x41\xEF\xBF\xBF\x42"s,
                              "\x4E\x2D\x00\x41"s,
                              1,
                              "illegal input sequence at position 4"},
                    stop_case{"astral_character_utf8",
                              "UTF-8",
                              {},
                              "\x41\xF0\x9F\x98\x80\x42"s,
                              "\x00\x41"s,
                              1,
                              "illegal input sequence at position 1"},
                    stop_case{"odd_final_byte",
                              "UCS-2BE",
                              {},
                              "\x00\x41\x4E"s,
                              "\x00\x41"s,
                              1,
                              "incomplete character or shift sequence at end of buffer"},
                    stop_case{"odd_final_byte_c",
                              "UCS-2BE",
                              {"-c"},
                              "\x00\x41\x4E"s,
                              "\x00\x41"s,
                              1,
                              "incomplete character or shift sequence at end of buffer"}),
    [](const auto &info) { return std::string(info.param.name); });

// iconv writes in 32 KiB blocks: the position must count every block before.
class ProgramDeepStopTest : public testing::TestWithParam<source> {};

TEST_P(ProgramDeepStopTest, PositionCountsTheWholeFile) {
    const sample_text &text = icv_test::zh_tw_catalog_text();
    // DFFF is a lone low surrogate and the byte FF never occurs in UTF-8, so each is illegal in
    // its own source encoding.
    std::string bad = GetParam() == source::ucs2be ? "\xDF\xFF"s : "\xFF"s;
    const std::string &good = text_in(GetParam(), text);
    // Good text follows the bad bytes as well, so a program that skipped them and carried on would
    // write more than the single copy expected below.
    scratch_file input(good + bad + good);

    // //TRANSLIT, so that the text's non-identical characters do not stop it first.
    child_result run =
        run_iconv(BUILD_TREE, charset_of(GetParam()), "BIG5PLUS//TRANSLIT", {}, input.path());
    EXPECT_EQ(run.exit_code, 1);
    // The bad bytes start right after the first copy, so its size is their offset. For a copy of
    // 100000 bytes the position is 100000, beyond three full blocks of 32768; a count restarted at
    // each block would give 1696.
    EXPECT_EQ(run.err,
              "iconv: illegal input sequence at position " + std::to_string(good.size()) + "\n");
    EXPECT_EQ(first_difference(
                  run.out, convert_with_module(ICV_MODULE_PATH, TRANSLIT_BITS, text.ucs2be).output),
              "");
}

INSTANTIATE_TEST_SUITE_P(, ProgramDeepStopTest, testing::Values(source::ucs2be, source::utf8),
                         [](const auto &info) {
                             return std::string(info.param == source::ucs2be ? "ucs2be" : "utf8");
                         });

// iconv -f BIG5PLUS reads the catalogs back, across the program's blocks,
// as the decoding module does.
TEST(ProgramDecodingTest, ReadsTheCatalogsBackAsTheModuleDoes) {
    // The encoded text comes from the module rather than the program, so this test does not depend
    // on the encoding direction of the adapter.
    const std::string big5p =
        convert_with_module(ICV_MODULE_PATH, IGNORE_BITS, icv_test::zh_tw_catalog_text().ucs2be)
            .output;
    scratch_file input(big5p);
    child_result run = run_iconv(BUILD_TREE, "BIG5PLUS", "UTF-8", {}, input.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The input here is BIG5PLUS, not UCS-2BE: this second module decodes, and its UTF-8 output is
    // the reference.
    EXPECT_EQ(
        first_difference(run.out, convert_with_module(ICV_MODULE_BIG5P_UTF8_PATH, 0, big5p).output),
        "");
}

// The adapter alone, without the module in ../64, must make glibc report
// the conversion as unsupported rather than fail later or crash.
TEST(ProgramMissingModuleTest, ConversionIsNotSupported) {
    icv_test::scratch_dir lonely;
    // gconv-modules is copied too because glibc learns from it which charsets the folder offers.
    // Without it the conversion would be unknown by name, and the test would pass without the
    // adapter being tried.
    for (const char *name : {"BIG5PLUS.so", "gconv-modules"}) {
        std::filesystem::copy_file(std::filesystem::path(ICV_GCONV_DIR) / name,
                                   std::filesystem::path(lonely.path()) / name);
    }
    scratch_file input("\x00\x41"s);
    child_result run = run_iconv(lonely.path(), {"-f", "UCS-2BE", "-t", "BIG5PLUS", input.path()});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // Only part of the message is searched for, so the wording around it may differ. The uneven
    // quotes are those of the C locale.
    EXPECT_NE(run.err.find("conversion to `BIG5PLUS' is not supported"), std::string::npos)
        << run.err;
}

// cmake --install lays out the modules under the prefix and the adapter
// where this build installs it (its own folder, or glibc's gconv directory
// below the prefix with a fragment in gconv-modules.d/, which GCONV_PATH
// reads too): the installed adapter converts as the build tree's, and with
// the installed module, since it stops converting once that one is gone.
TEST(InstalledTreeTest, ConvertsThroughTheInstalledModule) {
    icv_test::scratch_dir prefix;
    // The --prefix option replaces the configured one for this run, so the files land in the
    // scratch folder.
    child_result install = icv_test::run_in_environment(
        CMAKE_COMMAND, {"--install", ICV_BUILD_DIR, "--prefix", prefix.path()},
        {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
    std::filesystem::path lib = std::filesystem::path(prefix.path()) / "lib/iconv";
    // This module reads UTF-8 directly and serves only as the reference; the adapter goes through
    // the INTERNAL ones checked below.
    const std::string module = lib / "64/UTF-8%BIG5+.so";
    const std::filesystem::path adapter_dir =
        std::filesystem::path(prefix.path()) / ICV_GCONV_INSTALL_DIR;
    const std::string gconv_dir = adapter_dir;
    ASSERT_TRUE(std::filesystem::exists(module));
    // The modules the adapter drives.
    const std::filesystem::path driven = lib / "64/INTERNAL%BIG5+.so";
    // Checked before the removal below, because std::filesystem::remove does not report a missing
    // file as an error.
    ASSERT_TRUE(std::filesystem::exists(driven));
    ASSERT_TRUE(std::filesystem::exists(lib / "64/BIG5+%INTERNAL.so"));
    ASSERT_TRUE(std::filesystem::exists(adapter_dir / "BIG5PLUS.so"));
    ASSERT_TRUE(std::filesystem::exists(adapter_dir / "gconv-modules") ||
                std::filesystem::exists(adapter_dir / "gconv-modules.d/big5plus.conf"));

    const sample_text &text = icv_test::zh_tw_catalog_text();
    scratch_file input(text.utf8);
    // Borrows from gconv_dir and module, which is why both are kept as named strings instead of
    // temporaries.
    const tree installed{gconv_dir.c_str(), module.c_str()};
    child_result run = run_iconv(installed, "UTF-8", "BIG5PLUS", {"-c"}, input.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The reference gets the UTF-8 text, as the installed module's source encoding is UTF-8.
    EXPECT_EQ(first_difference(run.out, convert_with_module(module, IGNORE_BITS, text.utf8).output),
              "");

    // Has to come after the successful run: the same command with the same input now differs only
    // in the missing module, so a conversion that still worked would be using a copy from
    // elsewhere.
    std::filesystem::remove(driven);
    child_result without_module = run_iconv(installed, "UTF-8", "BIG5PLUS", {"-c"}, input.path());
    EXPECT_EQ(without_module.exit_code, 1);
    EXPECT_EQ(without_module.out, "");
}

}  // namespace
