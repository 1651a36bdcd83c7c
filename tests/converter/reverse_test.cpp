// BIG5+ read back: -t UTF-8 and -t UCS-2BE through their modules, every
// other encoding through iconv(3) from UTF-8, each of BIG5+'s names, and
// text that goes to BIG5+ with its non-identical characters escaped and comes
// back whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/converter/converter_harness.h"
#include "tests/support/catalog_text.h"

namespace converter_test {
namespace {

constexpr unsigned RESTORE_BOTH = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

std::string big5p_of_utf8(const std::string &utf8, unsigned behaviour = 0) {
    module_run run = module_reference(ICV_MODULE_UTF8_BIG5P_PATH, behaviour, utf8);
    EXPECT_EQ(run.first_error(), 0);
    return run.output;
}

// About `bytes` of the real text, whole lines.
std::string whole_lines(size_t bytes) {
    const std::string &text = icv_test::zh_tw_utf8();
    return text.substr(0, text.rfind('\n', bytes) + 1);
}

// BIG5+ pieces that are not plain characters.
const std::vector<std::string> &problem_pieces() {
    static const std::vector<std::string> pieces = {
        "\x80",                // no lead byte
        "NI--E4NI--B8NI--AD",  // restorable: the UTF-8 of U+4E2D
        "\xA4\x0A",            // a lead byte, illegal alone before the newline
        "IL--FF",              // restorable
        "\xF9\xFE",            // the block that reads back as U+2588
        "\xFF",                // a byte that starts no character
        "\xA4\xFF",            // a lead byte with a byte from 0x80 up: one unit
        "\x84\x40",            // a lead byte without codes before ASCII
        "NI--4G",              // an escape broken by its digit
        "\xC8\x40",            // a code with no character
    };
    return pieces;
}

// Where the code after about `bytes` of text ends: a piece put in the
// middle of a code would be read as its trail byte.
size_t code_end_after(const std::string &big5p, size_t start, size_t bytes) {
    size_t i = start;
    while (i < big5p.size() && i - start < bytes) {
        i += static_cast<unsigned char>(big5p[i]) > 0x80 ? 2 : 1;
    }
    return std::min(i, big5p.size());
}

// Real text in BIG5+ with a problem piece after about every `spacing` bytes.
std::string spiced_big5p(size_t text_bytes, size_t spacing) {
    std::string text = big5p_of_utf8(whole_lines(text_bytes));
    std::string spiced;
    size_t next = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = code_end_after(text, start, spacing);
        spiced += text.substr(start, end - start);
        spiced += problem_pieces()[next++ % problem_pieces().size()];
        start = end;
    }
    return spiced;
}

struct target_case {
    const char *name;
    const char *to_code;
    const char *module_path;
};

void PrintTo(const target_case &c, std::ostream *os) {
    *os << c.name;
}

const target_case MODULE_TARGETS[] = {
    {"ToUtf8", "UTF-8", ICV_MODULE_BIG5P_UTF8_PATH},
    {"ToUcs2be", "UCS-2BE", ICV_MODULE_BIG5P_UCS2BE_PATH},
};

struct handling_case {
    const char *name;
    std::vector<std::string> args;
    unsigned behaviour;
};

void PrintTo(const handling_case &c, std::ostream *os) {
    *os << c.name;
}

const handling_case HANDLINGS[] = {
    {"Stop", {}, 0},
    {"C", {"-c"}, BEH_ILLEGAL_DISCARD},
    {"IllegalReplace", {"--illegal=replace"}, BEH_ILLEGAL_REPLACE},
    {"IllegalHex", {"--illegal=hex"}, BEH_ILLEGAL_TO_HEX},
    {"RestoreBothThenStop", {"--restore=both"}, RESTORE_BOTH},
    {"EscapesWrittenAndRestored",
     {"--illegal=hex", "--restore=both"},
     BEH_ILLEGAL_TO_HEX | RESTORE_BOTH},
};

// Sizes that cut codes (odd) and escapes (below 6), and one that cuts little.
constexpr size_t BUFFER_SIZES[] = {1, 2, 3, 5, 65536};

class ReverseModules
    : public ::testing::TestWithParam<std::tuple<target_case, handling_case, size_t>> {
  protected:
    static void SetUpTestSuite() {
        dir_ = new scratch_dir();
        input_ = new std::string(spiced_big5p(60000, 700));
        dir_->write("input", *input_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete input_;
    }

    static scratch_dir *dir_;
    static std::string *input_;
};

scratch_dir *ReverseModules::dir_ = nullptr;
std::string *ReverseModules::input_ = nullptr;

TEST_P(ReverseModules, WriteWhatTheModuleWritesAndStopWhereItStops) {
    const auto &[target, handling, size] = GetParam();
    module_run reference = module_reference(target.module_path, handling.behaviour, *input_);
    std::vector<std::string> args = {"-v", "-f",           "BIG5+",
                                     "-t", target.to_code, "--buffer-size=" + std::to_string(size)};
    args.insert(args.end(), handling.args.begin(), handling.args.end());
    args.push_back(dir_->file("input"));
    expect_run(run_converter(args), expected_from(reference, true, target.to_code));
}

INSTANTIATE_TEST_SUITE_P(EveryHandling, ReverseModules,
                         ::testing::Combine(::testing::ValuesIn(MODULE_TARGETS),
                                            ::testing::ValuesIn(HANDLINGS),
                                            ::testing::ValuesIn(BUFFER_SIZES)),
                         [](const ::testing::TestParamInfo<ReverseModules::ParamType> &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name + "_Buffer" +
                                    std::to_string(std::get<2>(info.param));
                         });

class ReverseDirection : public ::testing::Test {
  protected:
    scratch_dir dir_;
};

// glibc's own encoding of the module's UTF-8 is the peer; each encoding has
// every character of the text, UTF-7 with shifts in and out of base64.
TEST_F(ReverseDirection, OtherEncodingsAreIconvsEncodingOfTheModulesUtf8) {
    std::string big5p = big5p_of_utf8(whole_lines(200000));
    std::string input = dir_.write("input", big5p);
    module_run utf8 = module_reference(ICV_MODULE_BIG5P_UTF8_PATH, 0, big5p);
    ASSERT_EQ(utf8.first_error(), 0);
    std::string utf8_path = dir_.write("utf8", utf8.output);
    for (const char *to : {"UTF-16LE", "UTF-16", "UTF-32BE", "GB18030", "UTF-7"}) {
        child_request peer;
        peer.argv = {ICONV_PROGRAM, "-f", "UTF-8", "-t", to, utf8_path};
        child_result theirs = run_child(peer);
        ASSERT_EQ(theirs.exit_code, 0) << to << ": " << theirs.err;
        for (const char *size : {"--buffer-size=7", "--buffer-size=65536"}) {
            child_result ours = run_converter({"-f", "BIG5+", "-t", to, size, input});
            EXPECT_EQ(ours.exit_code, 0) << to << " " << size << ": " << ours.err;
            EXPECT_TRUE(same_bytes(ours.out, theirs.out)) << to << " " << size;
        }
    }
}

// Each file ends in the encoding's initial shift state, as iconv(1) ends it.
TEST_F(ReverseDirection, StatefulEncodingReturnsToItsInitialStateAfterEachFile) {
    std::string kanji = dir_.write("kanji", big5p_of_utf8("A中文"));
    child_result ours = run_converter({"-f", "BIG5+", "-t", "ISO-2022-JP", kanji, kanji});
    EXPECT_EQ(ours.exit_code, 0) << ours.err;
    const std::string one_file = "A\x1B$BCfJ8\x1B(B";
    EXPECT_TRUE(same_bytes(ours.out, one_file + one_file));
}

struct non_identical_case {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    const char *err;
};

void PrintTo(const non_identical_case &c, std::ostream *os) {
    *os << c.name;
}

// "A", U+4E2D, fullwidth "Ａ" in BIG5+, written as ASCII, in which the last
// two are non-identical; glibc transliterates only the fullwidth letter.
const non_identical_case NON_IDENTICAL_CASES[] = {
    {"Replaced",
     {"-v"},
     "A??",
     "big5pconv: 2 characters not in ASCII\nbig5pconv:   2 replaced by \"?\"\n"},
    {"Discarded",
     {"--missing=discard"},
     "A",
     "big5pconv: 2 characters replaced, dropped or written as the placeholder F9FE; "
     "--report lists them\n"},
    {"DroppedByC",
     {"-c"},
     "A",
     "big5pconv: 2 characters replaced, dropped or written as the placeholder F9FE; "
     "--report lists them\n"},
    {"DroppedSilently", {"-c", "-s"}, "A", ""},
    {"Escaped", {"--missing=hex"}, "ANI--E4NI--B8NI--ADNI--EFNI--BCNI--A1", ""},
    {"Transliterated",
     {"-v", "--missing=translit"},
     "A?A",
     "big5pconv: 2 characters not in ASCII\nbig5pconv:   1 replaced by \"?\"\n"
     "big5pconv:   1 transliterated\n"},
};

class NonIdenticalInTarget : public ReverseDirection,
                             public ::testing::WithParamInterface<non_identical_case> {};

TEST_P(NonIdenticalInTarget, IsHandledAsTowardBig5Plus) {
    std::string input = dir_.write("input", "A\xA4\xA4\xA2\xCF");
    std::vector<std::string> args = {"-f", "BIG5+", "-t", "ASCII"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(input);
    child_result run = run_converter(args);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_TRUE(same_bytes(run.out, GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Handlings, NonIdenticalInTarget, ::testing::ValuesIn(NON_IDENTICAL_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReverseDirection, RestorationNeedsAnOutputItWritesBytesOf) {
    child_result run =
        run_converter({"-f", "BIG5+", "-t", "ASCII", "--restore=ni", dir_.write("input", "abc")});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err,
              "big5pconv: --restore writes the bytes an escape spells as they are: it needs -t "
              "BIG5+, UTF-8 or UCS-2BE\nTry 'big5pconv --help' for more information.\n");
    EXPECT_EQ(run.out, "");
}

// Characters non-identical in BIG5+ leave as escapes of their UTF-8 bytes and
// come back as those bytes.
TEST_F(ReverseDirection, EscapedTextComesBackWhole) {
    const std::string text = "Big5+ 中文, café, 한국어, 𡵓 and 😀\n";
    std::string source = dir_.write("source", text);
    std::string big5p = dir_.file("big5p");
    child_result there = run_converter({"-f", "UTF-8", "--missing=hex", "-o", big5p, source});
    ASSERT_EQ(there.exit_code, 0) << there.err;
    child_result back = run_converter({"-f", "BIG5+", "-t", "UTF-8", "--restore=ni", big5p});
    EXPECT_EQ(back.exit_code, 0) << back.err;
    EXPECT_TRUE(same_bytes(back.out, text));
}

TEST_F(ReverseDirection, EveryNameOfBig5PlusNamesIt) {
    std::string utf8 = dir_.write("utf8", "A中\n");
    std::string big5p = dir_.write("big5p", "A\xA4\xA4\n");
    for (const char *name : {"BIG5+", "big5+", "BIG5PLUS", "Big5Plus", "BIG5-PLUS", "big5-plus"}) {
        child_result to = run_converter({"-f", "UTF-8", "-t", name, utf8});
        EXPECT_EQ(to.exit_code, 0) << name << ": " << to.err;
        EXPECT_TRUE(same_bytes(to.out, "A\xA4\xA4\n")) << name;
        child_result from = run_converter({"-f", name, "-t", "utf8", big5p});
        EXPECT_EQ(from.exit_code, 0) << name << ": " << from.err;
        EXPECT_TRUE(same_bytes(from.out, "A中\n")) << name;
    }
}

}  // namespace
}  // namespace converter_test
