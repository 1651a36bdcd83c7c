// The progress bar on a real terminal (script(1)'s pseudo-terminal): what it
// shows, that every line it draws fits the terminal's width, in English and
// in Chinese, and that it follows a resize.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"
#include "tests/converter/terminal_text.h"

namespace converter_test {
namespace {

const std::string TEXT_UCS2BE("\x00\x41\x4E\x00\x00\x0A", 6);

std::string copies(const std::string &text, size_t count) {
    std::string all;
    all.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i) {
        all += text;
    }
    return all;
}

// Just over the size from which the bar is drawn by itself (8 MiB).
std::string long_text() {
    return copies(TEXT_UCS2BE, 9 * 1024 * 1024 / TEXT_UCS2BE.size());
}

bool has_script() {
    return access("/usr/bin/script", X_OK) == 0;
}

// The words the bar's parts are known by in each language.
struct language {
    const char *name;
    std::vector<std::string> env;
    const char *rate;       // after the amount per second
    const char *time_left;  // beside the time still needed
    const char *long_read;  // the long input's amount read, when the total is unknown
};

const language ENGLISH{"English", {"LANGUAGE=", "LC_ALL=C.UTF-8"}, "/s", " left", "9.0 MiB read"};
const language CHINESE{
    "Chinese", {"LANGUAGE=zh_TW", "LC_ALL=C.UTF-8"}, "/秒", "尚需 ", "已讀取 9.0 MiB"};

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

class TerminalProgress : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new scratch_dir;
        long_input_ = dir_->write("long", long_text());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the shell command on a terminal of the width; what the terminal showed.
    static child_result on_terminal(size_t columns, const std::string &command,
                                    const language &lang) {
        child_request request;
        request.argv = {"/usr/bin/script", "-qec",
                        "stty cols " + std::to_string(columns) + " rows 24; " + command,
                        "/dev/null"};
        request.extra_env = lang.env;
        return run_child(request);
    }

    // The lines the bar drew: the ones showing a rate.
    static std::vector<std::string> bar_lines(const std::string &screen, const language &lang) {
        std::vector<std::string> lines;
        for (const std::string &line : drawn_lines(screen)) {
            if (contains(line, lang.rate)) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    static scratch_dir *dir_;
    static std::string long_input_;
};

scratch_dir *TerminalProgress::dir_ = nullptr;
std::string TerminalProgress::long_input_;

// The inputs of a run, "long" standing for the long input and "missing" for
// a file that does not exist.
struct bar_case {
    const char *name;
    size_t columns;
    std::vector<std::string> inputs;
    bool total_known;  // the bar shows a percentage and the time left
    bool bar_drawn;    // wide enough for the [###   ] itself
    const language *lang;
};

void PrintTo(const bar_case &c, std::ostream *os) {
    *os << c.name;
}

const bar_case BAR_CASES[] = {
    {"Narrow", 40, {"long"}, true, false, &ENGLISH},
    {"Usual", 80, {"long"}, true, true, &ENGLISH},
    {"Wide", 200, {"long"}, true, true, &ENGLISH},
    {"NarrowMissingLaterInput", 40, {"long", "missing"}, false, false, &ENGLISH},
    {"UsualMissingLaterInput", 80, {"long", "missing"}, false, false, &ENGLISH},
    {"WideMissingFirstInput", 200, {"missing", "long"}, false, false, &ENGLISH},
    {"NarrowChinese", 40, {"long"}, true, false, &CHINESE},
    {"UsualChinese", 80, {"long"}, true, true, &CHINESE},
    {"NarrowChineseMissingLaterInput", 40, {"long", "missing"}, false, false, &CHINESE},
    {"WideChineseMissingLaterInput", 200, {"long", "missing"}, false, false, &CHINESE},
};

class ProgressOnATerminal : public TerminalProgress,
                            public ::testing::WithParamInterface<bar_case> {};

TEST_P(ProgressOnATerminal, EveryLineFitsAndShowsAmountRateAndTime) {
    if (!has_script()) {
        GTEST_SKIP() << "script(1) is missing: no pseudo-terminal to run under";
    }
    const bar_case &c = GetParam();
    std::string command = std::string(CONVERTER_PATH) + " -f UCS-2BE -o " + dir_->file("out");
    for (const std::string &input : c.inputs) {
        command += " " + (input == "long" ? long_input_ : dir_->file("missing"));
    }
    child_result run = on_terminal(c.columns, command, *c.lang);
    EXPECT_EQ(run.exit_code, c.total_known ? 0 : 1) << run;
    std::vector<std::string> lines = bar_lines(run.out, *c.lang);
    ASSERT_FALSE(lines.empty()) << "no bar drawn:\n" << run.out;
    for (const std::string &line : lines) {
        // The last column stays free, so that no terminal wraps the line.
        EXPECT_LT(columns_of(line), c.columns) << line;
    }
    const std::string &last = lines.back();
    if (c.total_known) {
        EXPECT_TRUE(contains(last, "100%")) << last;
        EXPECT_TRUE(contains(last, "MiB")) << last;
        EXPECT_TRUE(contains(last, c.lang->time_left)) << last;
    } else {
        EXPECT_FALSE(contains(last, "%")) << last;
        EXPECT_TRUE(contains(last, c.lang->long_read)) << last;
    }
    EXPECT_EQ(contains(last, "[#"), c.bar_drawn) << last;
    if (c.columns >= 80) {
        EXPECT_EQ(last.rfind("big5pconv: ", 0), 0u) << last;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressOnATerminal, ::testing::ValuesIn(BAR_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Lines drawn after the terminal narrows fit the new width: the bar measures
// the terminal again after SIGWINCH.
TEST_F(TerminalProgress, FollowsAResize) {
    if (!has_script()) {
        GTEST_SKIP() << "script(1) is missing: no pseudo-terminal to run under";
    }
    constexpr const char MARK[] = "RESIZED-TO-40";
    // From a pipe the bar shows what was read; the pauses let it draw at
    // each width.
    std::string command = "{ cat " + long_input_ + "; sleep 0.3; stty cols 40 </dev/tty; printf '" +
                          MARK + "\\n' >/dev/tty; sleep 0.3; cat " + long_input_ + "; } | " +
                          CONVERTER_PATH + " -f UCS-2BE --progress -o " + dir_->file("out");
    child_result run = on_terminal(120, command, ENGLISH);
    EXPECT_EQ(run.exit_code, 0) << run;
    size_t mark = run.out.find(MARK);
    ASSERT_NE(mark, std::string::npos) << run.out;
    std::vector<std::string> before = bar_lines(run.out.substr(0, mark), ENGLISH);
    std::vector<std::string> after = bar_lines(run.out.substr(mark), ENGLISH);
    ASSERT_FALSE(before.empty()) << run.out;
    ASSERT_FALSE(after.empty()) << run.out;
    EXPECT_GE(columns_of(before.back()), 40u) << before.back();
    for (const std::string &line : after) {
        EXPECT_LT(columns_of(line), 40u) << line;
    }
    EXPECT_TRUE(contains(after.back(), "18.0 MiB read")) << after.back();
}

// Without a terminal the width is $COLUMNS.
TEST(ProgressWidth, FollowsColumnsWithoutATerminal) {
    scratch_dir dir;
    std::string input = dir.write("input", copies(TEXT_UCS2BE, 100000));
    for (size_t columns : {30, 60, 120}) {
        child_request request;
        request.extra_env = {"COLUMNS=" + std::to_string(columns), "LANGUAGE=", "LC_ALL=C.UTF-8"};
        child_result run =
            run_converter({"-f", "UCS-2BE", "--progress", "--buffer-size=4096", input}, request);
        EXPECT_EQ(run.exit_code, 0) << run;
        std::vector<std::string> lines = drawn_lines(run.err);
        ASSERT_GT(lines.size(), 2u) << run.err;
        for (const std::string &line : lines) {
            EXPECT_LT(columns_of(line), columns) << line;
        }
        EXPECT_TRUE(contains(lines.back(), "100%")) << lines.back();
    }
}

}  // namespace
}  // namespace converter_test
