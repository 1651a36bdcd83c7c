// The command line itself: documentation of every option, the progress bar,
// standard input, and bad command lines.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// Three characters, U+0041, U+4E00 and a newline, as high-byte-first units. The explicit length is
// needed because the text holds NUL bytes: built from the literal alone, the string would end at
// the first one, which is its very first byte.
const std::string TEXT_UCS2BE("\x00\x41\x4E\x00\x00\x0A", 6);
// The same three characters after conversion: one byte, two bytes, one byte. Six bytes in
// therefore give four bytes out, a ratio the long texts below keep.
const std::string TEXT_BIG5P("\x41\xA4\x40\x0A", 4);

// Spells an option the way the man page source does, with a backslash before each dash:
// --from-code becomes \-\-from\-code. The search runs over the unformatted page, so an unescaped
// name would not match.
std::string roff_escaped(const std::string &option) {
    std::string escaped;
    for (char c : option) {
        escaped += c == '-' ? "\\-" : std::string(1, c);
    }
    return escaped;
}

struct documented_option {
    const char *long_name;  // without the leading dashes
    char short_name;        // 0 when there is none
};

// Kept by hand: an option added to the program is checked against the help and the man page only
// once it has a row here. A row needs at least one of the two names, since both the printer and
// the test name fall back to the short one.
const documented_option OPTIONS[] = {
    {"from-code", 'f'}, {"to-code", 't'}, {"list", 'l'},      {"output", 'o'},  {nullptr, 'c'},
    {"illegal", 0},     {"missing", 0},   {"restore", 0},     {"verbose", 'v'}, {"progress", 0},
    {"no-progress", 0}, {"module", 0},    {"buffer-size", 0}, {"help", 0},      {"version", 0},
    {"report", 0},      {"silent", 's'},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type.
void PrintTo(const documented_option &option, std::ostream *os) {
    if (option.long_name != nullptr) {
        *os << "--" << option.long_name;
    } else {
        *os << "-" << option.short_name;
    }
}

class Documentation : public ::testing::TestWithParam<documented_option> {};

TEST_P(Documentation, HelpAndManPageDescribeTheOption) {
    child_result help = run_converter({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    std::string man_page = read_file(BIG5PCONV_MAN_PAGE);
    const documented_option &option = GetParam();
    if (option.long_name != nullptr) {
        std::string name = std::string("--") + option.long_name;
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
        EXPECT_NE(man_page.find(roff_escaped(name)), std::string::npos) << name;
    }
    if (option.short_name != 0) {
        std::string name = std::string("-") + option.short_name;
        // The two spaces tie the match to the start of an option entry. A bare -f would also be
        // found inside --from-code, and the check would pass with the short form undocumented.
        EXPECT_NE(help.out.find("  " + name), std::string::npos) << name;
        // An option with both forms is expected under the alternating-font macro, as in ".BR \-f",
        // and one with only a short form under plain bold, as in ".B \-c".
        EXPECT_NE(
            man_page.find(".B" + std::string(option.long_name ? "R " : " ") + roff_escaped(name)),
            std::string::npos)
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOption, Documentation, ::testing::ValuesIn(OPTIONS),
                         [](const auto &info) {
                             std::string name = info.param.long_name != nullptr
                                                    ? info.param.long_name
                                                    : std::string(1, info.param.short_name);
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so buffer-size becomes buffer_size.
                             for (char &c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST(Help, FitsEightyColumns) {
    child_result help = run_converter({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    size_t start = 0;
    while (start < help.out.size()) {
        size_t end = help.out.find('\n', start);
        // Requires a newline after the last line too. It must stop the test, because going on with
        // npos would wrap start round to 0 and repeat the loop forever.
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, size_t{80}) << help.out.substr(start, end - start);
        start = end + 1;
    }
}

TEST(ManPage, FormatsWithoutWarnings) {
    child_request groff;
    // -ww turns on all warnings and -z drops the formatted page. Warnings go to standard error
    // without making groff fail, so the empty-error check below is what catches them.
    groff.argv = {"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", BIG5PCONV_MAN_PAGE};
    child_result run = run_child(groff);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
}

TEST(StandardInput, IsReadWhenNoFileIsNamed) {
    child_request request;
    request.stdin_data = TEXT_UCS2BE;
    child_result run = run_converter({"-f", "UCS-2BE"}, request);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.out, TEXT_BIG5P));
}

class ProgressBar : public ::testing::Test {
  protected:
    // Enough chunks of --buffer-size=4096 for the bar to move several times.
    static constexpr size_t LONG_TEXT_COPIES = 40000;

    static std::string copies(const std::string &text, size_t count) {
        std::string all;
        for (size_t i = 0; i < count; ++i) {
            all += text;
        }
        return all;
    }
    std::string long_text() const { return copies(TEXT_UCS2BE, LONG_TEXT_COPIES); }
    // Standard error is a pipe: the bar's width comes from $COLUMNS.
    static child_request on_80_columns() {
        child_request request;
        request.extra_env = {"COLUMNS=80"};
        return request;
    }
    std::string big5p_of_long_text() const { return copies(TEXT_BIG5P, LONG_TEXT_COPIES); }

    // Belongs to the fixture object, so each test starts with its own directory.
    scratch_dir dir_;
};

TEST_F(ProgressBar, ForcedBarRedrawsInPlaceUpToTheWholeInput) {
    std::string input = dir_.write("input", long_text());
    child_result run = run_converter({"-f", "UCS-2BE", "--progress", "--buffer-size=4096", input},
                                     on_80_columns());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.out, big5p_of_long_text()));
    // rfind with position 0 tests for a prefix. As an assertion it also ensures that the text is
    // not empty before back() is called on it below.
    ASSERT_EQ(run.err.rfind("\rbig5pconv: [", 0), 0u) << run.err;
    EXPECT_GT(std::count(run.err.begin(), run.err.end(), '\r'), 2);
    // 240000 bytes, with the rate and the time left.
    EXPECT_NE(run.err.find("] 100% 234 of 234 KiB, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("/s, 0:00 left"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
}

TEST_F(ProgressBar, OnAPipeCountsWhatWasRead) {
    child_request request;
    request.stdin_data = long_text();
    request.extra_env = on_80_columns().extra_env;
    child_result run = run_converter({"-f", "UCS-2BE", "--progress"}, request);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.out, big5p_of_long_text()));
    // A pipe has no size known ahead, so the line gives the amount read and the time elapsed in
    // place of a percentage and the time left.
    EXPECT_NE(run.err.find("\rbig5pconv: 234 KiB read, "), std::string::npos) << run.err;
    // The search for the elapsed time starts at the final count, so an earlier redraw can't
    // satisfy it.
    EXPECT_NE(run.err.find(" elapsed", run.err.find("234 KiB read")), std::string::npos) << run.err;
}

TEST_F(ProgressBar, LastOfTheTwoOptionsWins) {
    std::string input = dir_.write("input", long_text());
    EXPECT_EQ(run_converter({"-f", "UCS-2BE", "--progress", "--no-progress", input}).err, "");
}

TEST_F(ProgressBar, MessageAfterTheBarStartsOnALineOfItsOwn) {
    // A high surrogate with nothing after it, which makes the input illegal right after the long
    // text. The length is given because its second byte is NUL.
    std::string input = dir_.write("input", long_text() + std::string("\xD8\x00", 2));
    child_result run = run_converter({"-f", "UCS-2BE", "--progress", input});
    EXPECT_EQ(run.exit_code, 1);
    // The position counts input bytes from 0, so it equals the length of the valid text, 240000.
    std::string message = "big5pconv: illegal input sequence at position " +
                          std::to_string(long_text().size()) + "\n";
    // Keeps the subtraction below from wrapping: the tail compared is one character longer than
    // the message, to take in the newline that ends the bar.
    ASSERT_GT(run.err.size(), message.size());
    EXPECT_EQ(run.err.substr(run.err.size() - message.size() - 1), "\n" + message) << run.err;
}

// Standard error on a terminal, through script(1)'s pseudo-terminal.
TEST_F(ProgressBar, ShownOnATerminalOnlyForLongInput) {
    if (access("/usr/bin/script", X_OK) != 0) {
        GTEST_SKIP() << "script(1) is missing: no pseudo-terminal to run under";
    }
    auto on_terminal = [this](const std::string &input) {
        child_request request;
        // With -e, script returns the exit status of the command it runs, so the checks below see
        // the converter's own. The converted text goes to a file, which leaves only messages and
        // the bar on the terminal.
        request.argv = {"/usr/bin/script", "-qec",
                        std::string(CONVERTER_PATH) + " -o " + dir_.file("out") + " " + input,
                        "/dev/null"};
        return run_child(request);
    };
    // Just over the size from which the bar is drawn (8 MiB).
    std::string long_input = dir_.write("long", copies(long_text(), 40));
    child_result long_run = on_terminal(long_input);
    EXPECT_EQ(long_run.exit_code, 0);
    // The bar is looked for in standard output because script copies there whatever reaches its
    // pseudo-terminal, the converter's standard error included.
    EXPECT_NE(long_run.out.find("100%"), std::string::npos) << long_run.out;

    child_result short_run = on_terminal(dir_.write("short", TEXT_UCS2BE));
    EXPECT_EQ(short_run.exit_code, 0);
    EXPECT_EQ(short_run.out.find("big5pconv"), std::string::npos) << short_run.out;
}

struct bad_command_line {
    const char *name;
    std::vector<std::string> args;
    // Only the middle of the first line: the test adds the program name before it and the pointer
    // to help after it, then compares the whole of standard error.
    const char *message;
};

// Values the program rejects are reported under the long option name even when the short one was
// typed, as for -o. The abbreviations must stay unambiguous: --verb fits only --verbose, while
// --ver would fit --version as well.
const bad_command_line BAD_COMMAND_LINES[] = {
    {"BadIllegalHandling", {"--illegal=maybe"}, "invalid argument 'maybe' for '--illegal'"},
    {"BadMissingHandling", {"--missing=keep"}, "invalid argument 'keep' for '--missing'"},
    {"BadRestoreChoice", {"--restore=all"}, "invalid argument 'all' for '--restore'"},
    {"ZeroBufferSize", {"--buffer-size=0"}, "invalid argument '0' for '--buffer-size'"},
    {"BufferSizeWithAUnit", {"--buffer-size=4k"}, "invalid argument '4k' for '--buffer-size'"},
    {"NegativeBufferSize", {"--buffer-size=-1"}, "invalid argument '-1' for '--buffer-size'"},
    {"EmptyOutputName", {"-o", ""}, "invalid argument '' for '--output'"},
    {"UnknownShortOption", {"-x"}, "invalid option -- 'x'"},
    {"UnknownLongOption", {"--frobnicate"}, "unrecognized option '--frobnicate'"},
    {"ShortOptionWithoutItsArgument", {"-f"}, "option requires an argument -- 'f'"},
    {"LongOptionWithoutItsArgument", {"--module"}, "option '--module' requires an argument"},
    // Messages glibc's iconv program gives too, naming an abbreviated option in full.
    {"AbbreviatedOptionWithoutItsArgument",
     {"--from"},
     "option '--from-code' requires an argument"},
    {"LongOptionGivenAnArgument", {"--verbose=1"}, "option '--verbose' doesn't allow an argument"},
    {"AbbreviatedOptionGivenAnArgument",
     {"--verb=1"},
     "option '--verbose' doesn't allow an argument"},
    {"LongOnlyOptionGivenAnArgument",
     {"--progress=yes"},
     "option '--progress' doesn't allow an argument"},
    {"EmptyModulePath", {"--module="}, "invalid argument '' for '--module'"},
};

// The command line as typed, in failure messages.
void PrintTo(const bad_command_line &c, std::ostream *os) {
    *os << c.name << ":";
    // The quotes keep an empty argument visible, as in -o followed by ''.
    for (const std::string &arg : c.args) {
        *os << " '" << arg << "'";
    }
}

class BadCommandLine : public ::testing::TestWithParam<bad_command_line> {};

TEST_P(BadCommandLine, IsRejectedWithAPointerToHelp) {
    child_result run = run_converter(GetParam().args);
    // Status 2 sets a bad command line apart from input that can't be converted, which ends with 1
    // in the illegal input test above.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("big5pconv: ") + GetParam().message +
                           "\nTry 'big5pconv --help' for more information.\n");
}

// The name field becomes part of the test name as it stands, so it must be unique and free of
// dashes and spaces.
INSTANTIATE_TEST_SUITE_P(Cases, BadCommandLine, ::testing::ValuesIn(BAD_COMMAND_LINES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter_test
