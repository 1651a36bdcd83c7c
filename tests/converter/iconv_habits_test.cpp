// Habits of glibc's iconv(1) that big5pconv keeps: -t's default when the
// input is BIG5+, the suffixes //TRANSLIT and //IGNORE of -t, -V, and -o
// onto symbolic links, next to glibc's iconv where it can be run as a peer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// "A", U+4E00, U+00E9 and U+20AC (non-identical in BIG5+, and which
// translit writes as "e" and "EUR"), newline.
const std::string TEXT_UTF8 = "A\xE4\xB8\x80\xC3\xA9\xE2\x82\xAC\n";
// The same with a byte that starts no UTF-8 sequence.
const std::string ILLEGAL_UTF8 = "A\xFF\xE4\xB8\x80\xC3\xA9\n";
const std::string PLAIN_UTF8 = "A\xE4\xB8\x80\n";
// "A", U+4E00, newline.
const std::string TEXT_BIG5P("\x41\xA4\x40\x0A", 4);

child_result run_iconv(const std::vector<std::string> &args) {
    child_request request;
    request.argv = {ICONV_PROGRAM};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_child(request);
}

struct default_target_case {
    const char *name;
    std::vector<std::string> environment;
    std::vector<std::string> args;  // before the input
    std::string out;
};

void PrintTo(const default_target_case &c, std::ostream *os) {
    *os << c.name;
}

const default_target_case DEFAULT_TARGET_CASES[] = {
    {"FromBig5PlusUnderTheCLocale", {}, {"-f", "BIG5+"}, "A\xE4\xB8\x80\n"},
    {"FromBig5PlusUnderCUtf8", {"LC_ALL=C.UTF-8"}, {"-f", "big5plus"}, "A\xE4\xB8\x80\n"},
    {"EmptyToCodeFromBig5Plus", {}, {"-f", "BIG5-PLUS", "-t", ""}, "A\xE4\xB8\x80\n"},
    {"SuffixAloneFromBig5Plus", {}, {"-f", "BIG5+", "-t", "//TRANSLIT"}, "A\xE4\xB8\x80\n"},
    {"ToBig5PlusOtherwise", {}, {"-f", "UTF-8"}, TEXT_BIG5P},
};

class DefaultTarget : public ::testing::TestWithParam<default_target_case> {};

TEST_P(DefaultTarget, IsTheLocalesCharsetWhenTheInputIsBig5Plus) {
    scratch_dir dir;
    const default_target_case &c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back(dir.write("in", c.out == TEXT_BIG5P ? PLAIN_UTF8 : TEXT_BIG5P));
    child_result run = run_converter(args, in_environment(c.environment));
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(same_bytes(run.out, c.out));
}

INSTANTIATE_TEST_SUITE_P(Locales, DefaultTarget, ::testing::ValuesIn(DEFAULT_TARGET_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// A suffix of -t against the options it stands for: the same output, and
// with //IGNORE a failure once something was dropped.
struct suffix_case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> same_as;
    const std::string *input;
    int exit_code;
    std::string err;
};

void PrintTo(const suffix_case &c, std::ostream *os) {
    *os << c.name;
}

const std::string DROPPED_TWO = "big5pconv: 2 characters could not be converted and were dropped\n";
const std::string DROPPED_ONE = "big5pconv: 1 character could not be converted and was dropped\n";

// What a run transliterated or replaced, told at its end.
const std::string LOST_TWO = loss_warning(2);

const suffix_case SUFFIX_CASES[] = {
    {"Translit", {"-t", "BIG5+//TRANSLIT"}, {"--missing=translit"}, &TEXT_UTF8, 0, LOST_TWO},
    {"TranslitInLowerCase",
     {"-t", "big5+//translit"},
     {"--missing=translit"},
     &TEXT_UTF8,
     0,
     LOST_TWO},
    {"Ignore", {"-t", "BIG5+//IGNORE"}, {"-c"}, &TEXT_UTF8, 1, DROPPED_TWO},
    {"IgnoreDropsIllegalInput", {"-t", "BIG5+//IGNORE"}, {"-c"}, &ILLEGAL_UTF8, 1, DROPPED_TWO},
    {"IgnoreWithNothingToDrop", {"-t", "BIG5+//IGNORE"}, {}, &PLAIN_UTF8, 0, ""},
    {"TranslitIgnore",
     {"-t", "BIG5+//TRANSLIT//IGNORE"},
     {"--missing=translit", "--illegal=discard"},
     &ILLEGAL_UTF8,
     1,
     DROPPED_ONE},
    {"IgnoreTranslitWithComma",
     {"-t", "BIG5+//IGNORE,TRANSLIT"},
     {"--missing=translit", "--illegal=discard"},
     &TEXT_UTF8,
     0,
     LOST_TWO},
    {"OptionOverridesTheSuffix",
     {"-t", "BIG5+//IGNORE", "--missing=hex"},
     {"--illegal=discard", "--missing=hex"},
     &TEXT_UTF8,
     0,
     ""},
    {"OptionBeforeTheSuffixOverridesIt",
     {"--illegal=replace", "-t", "BIG5+//IGNORE"},
     {"--illegal=replace", "--missing=discard"},
     &ILLEGAL_UTF8,
     1,
     DROPPED_ONE},
    {"EmptySuffix", {"-t", "BIG5+//"}, {}, &TEXT_UTF8, 0, LOST_TWO},
    {"TranslitFromBig5PlusToAscii",
     {"-f", "BIG5+", "-t", "ASCII//TRANSLIT"},
     {"-f", "BIG5+", "-t", "ASCII", "--missing=translit"},
     &TEXT_BIG5P,
     0,
     loss_warning(1)},
    {"IgnoreFromBig5PlusToAscii",
     {"-f", "BIG5+", "-t", "ASCII//IGNORE"},
     {"-f", "BIG5+", "-t", "ASCII", "-c"},
     &TEXT_BIG5P,
     1,
     DROPPED_ONE},
};

class TargetSuffix : public ::testing::TestWithParam<suffix_case> {};

TEST_P(TargetSuffix, MeansTheOptionsItStandsFor) {
    scratch_dir dir;
    const suffix_case &c = GetParam();
    std::string input = dir.write("in", *c.input);
    std::vector<std::string> args = {"-f", "UTF-8"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(input);
    std::vector<std::string> reference = {"-f", "UTF-8"};
    reference.insert(reference.end(), c.same_as.begin(), c.same_as.end());
    reference.push_back(input);
    child_result run = run_converter(args);
    child_result expected = run_converter(reference);
    ASSERT_EQ(expected.exit_code, 0) << expected;
    EXPECT_EQ(run.exit_code, c.exit_code) << run;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(same_bytes(run.out, expected.out));
}

INSTANTIATE_TEST_SUITE_P(Suffixes, TargetSuffix, ::testing::ValuesIn(SUFFIX_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// glibc's iconv writing ASCII from the UTF-8 big5pconv reads BIG5+ into:
// "A", U+FF21, U+2026, U+4E00, newline; the second and third have ASCII
// transliterations, the fourth none. glibc ends a file with //IGNORE at the
// end of the block it dropped something in and reports a position there:
// the message is big5pconv's own.
struct peer_case {
    const char *suffix;
    int exit_code;
};

void PrintTo(const peer_case &c, std::ostream *os) {
    *os << c.suffix;
}

const peer_case PEER_CASES[] = {
    {"//TRANSLIT", 0},
    {"//IGNORE", 1},
    {"//TRANSLIT//IGNORE", 0},
};

class TargetSuffixAgainstIconv : public ::testing::TestWithParam<peer_case> {};

TEST_P(TargetSuffixAgainstIconv, WritesWhatIconvWrites) {
    scratch_dir dir;
    std::string to = std::string("ASCII") + GetParam().suffix;
    child_result iconv = run_iconv(
        {"-f", "UTF-8", "-t", to, dir.write("utf8", "A\xEF\xBC\xA1\xE2\x80\xA6\xE4\xB8\x80\n")});
    child_result ours = run_converter(
        {"-f", "BIG5+", "-t", to, dir.write("big5p", "\x41\xA2\xCF\xA1\x4B\xA4\x40\x0A")});
    EXPECT_EQ(iconv.exit_code, GetParam().exit_code) << iconv;
    EXPECT_EQ(ours.exit_code, GetParam().exit_code) << ours;
    EXPECT_TRUE(same_bytes(ours.out, iconv.out));
}

INSTANTIATE_TEST_SUITE_P(Suffixes, TargetSuffixAgainstIconv, ::testing::ValuesIn(PEER_CASES),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param.suffix; *c != '\0'; ++c) {
                                 name += *c == '/' ? std::string() : std::string(1, *c);
                             }
                             return name;
                         });

TEST(TargetSuffix, UnknownOneIsRefused) {
    child_result run = run_converter({"-t", "BIG5+//TRANSLIT//FAST"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              "big5pconv: unknown suffix '//FAST' in 'BIG5+//TRANSLIT//FAST': iconv(1)'s "
              "//TRANSLIT and //IGNORE are known\n"
              "Try 'big5pconv --help' for more information.\n");
}

TEST(Version, IsAlsoAnsweredToV) {
    child_result shortened = run_converter({"-V"});
    child_result whole = run_converter({"--version"});
    EXPECT_EQ(shortened.exit_code, 0);
    EXPECT_EQ(shortened.out.rfind("big5pconv ", 0), 0u) << shortened.out;
    EXPECT_EQ(shortened.out, whole.out);
}

}  // namespace
}  // namespace converter_test
