// The progress bar's lines from its own code, with standard error sent to a
// file: the percentage never passes 100 when more is read than the inputs'
// sizes said, a shorter line blanks what the longer one before it left, and
// times are rounded to the second, not cut.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "converter/progress_bar.h"
#include "tests/converter/terminal_text.h"

namespace converter_test {
namespace {

using big5pconv::input_extent;
using big5pconv::progress_bar;
using big5pconv::progress_mode;
using clock_type = std::chrono::steady_clock;

// Standard error goes to a file while it lives; what was written there.
class captured_stderr {
  public:
    captured_stderr() : file_(tmpfile()), saved_(dup(STDERR_FILENO)) {
        fflush(stderr);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~captured_stderr() {
        restore();
        fclose(file_);
    }
    captured_stderr(const captured_stderr &) = delete;
    captured_stderr &operator=(const captured_stderr &) = delete;

    std::string text() {
        restore();
        std::string all;
        rewind(file_);
        for (int c; (c = fgetc(file_)) != EOF;) {
            all += static_cast<char>(c);
        }
        return all;
    }

  private:
    void restore() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

    FILE *file_;
    int saved_;
};

// Standard error is a file, so the width is $COLUMNS.
void set_columns(size_t columns) {
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
}

struct percent_case {
    const char *name;
    uint64_t total;
    std::vector<uint64_t> reads;
    const char *percent;  // on the last line drawn
};

void PrintTo(const percent_case &c, std::ostream *os) {
    *os << c.name;
}

const percent_case PERCENT_CASES[] = {
    {"Half", 200, {100}, " 50%"},
    {"All", 200, {200}, "100%"},
    {"MoreThanTheSizesSaid", 100, {150}, "100%"},
    {"FarMoreThanTheSizesSaid", 1, {uint64_t{1} << 40}, "100%"},
    {"MoreAfterAll", 100, {100, 1}, "100%"},
};

class ProgressPercent : public testing::TestWithParam<percent_case> {};

// Each read of a new percentage is drawn; the first read is drawn anyway.
TEST_P(ProgressPercent, StopsAtAHundred) {
    const percent_case &c = GetParam();
    for (size_t columns : {30, 120}) {
        set_columns(columns);
        captured_stderr err;
        {
            progress_bar bar(progress_mode::always, input_extent{c.total, true});
            for (uint64_t bytes : c.reads) {
                bar.advance(bytes);
            }
            bar.make_way();
        }
        const std::vector<std::string> lines = drawn_lines(err.text());
        ASSERT_FALSE(lines.empty());
        const std::string &last = lines.back();
        EXPECT_NE(last.find(c.percent), std::string::npos) << last;
        EXPECT_LT(last.size(), columns) << last;
        if (columns == 120) {
            // The bar itself, never longer than its frame.
            EXPECT_NE(last.find("[#"), std::string::npos) << last;
            EXPECT_EQ(last.find("#]") != std::string::npos, std::string(c.percent) == "100%")
                << last;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reads, ProgressPercent, testing::ValuesIn(PERCENT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// "1023 KiB read" then "1.0 MiB read", in a width where only the amount
// fits: the screen must not keep the longer line's last letter.
TEST(ProgressLine, ShorterLineBlanksTheRestOfTheLongerOne) {
    set_columns(14);
    captured_stderr err;
    {
        progress_bar bar(progress_mode::always, input_extent{0, false});
        bar.advance(1023 * 1024);
        bar.advance(1024);
        bar.finish();
    }
    const std::string screen = err.text();
    const std::vector<std::string> drawn = drawn_lines(screen);
    ASSERT_FALSE(drawn.empty());
    ASSERT_EQ(drawn.front(), "1023 KiB read") << screen;
    EXPECT_EQ(shown_lines(screen), std::vector<std::string>{"1.0 MiB read"}) << screen;
}

// x rounded to the nearest second, halves up.
uint64_t rounded(double seconds) {
    return static_cast<uint64_t>(std::floor(seconds + 0.5));
}

double seconds_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// h:mm:ss or m:ss, followed by `word`, in the line: its seconds.
bool shown_seconds(const std::string &line, const std::string &word, uint64_t &seconds) {
    std::smatch m;
    if (!std::regex_search(line, m, std::regex("(?:(\\d+):)?(\\d+):(\\d\\d) " + word))) {
        return false;
    }
    const uint64_t hours = m[1].matched ? std::stoull(m[1]) : 0;
    if (m[1].matched && m[2].length() != 2) {
        return false;
    }
    seconds = hours * 3600 + std::stoull(m[2]) * 60 + std::stoull(m[3]);
    return true;
}

struct time_case {
    const char *name;
    input_extent extent;
    uint64_t read;
    const char *word;  // after the time
    double factor;     // the time shown is the elapsed time times this
};

void PrintTo(const time_case &c, std::ostream *os) {
    *os << c.name;
}

// About 0.7 s after the start: the time elapsed, the time left as long
// again, and a time left of hours.
const time_case TIME_CASES[] = {
    {"Elapsed", {0, false}, 1000, "elapsed", 1},
    {"LeftAsLongAgain", {2000, true}, 1000, "left", 1},
    {"LeftInHours", {10001000, true}, 1000, "left", 10000},
};

class ProgressTime : public testing::TestWithParam<time_case> {};

TEST_P(ProgressTime, IsRoundedToTheSecond) {
    const time_case &c = GetParam();
    set_columns(200);
    captured_stderr err;
    clock_type::time_point before_start;
    clock_type::time_point after_start;
    clock_type::time_point before_draw;
    clock_type::time_point after_draw;
    {
        before_start = clock_type::now();
        progress_bar bar(progress_mode::always, c.extent);
        after_start = clock_type::now();
        bar.advance(c.read);
        // Redrawn after the pause, with the rate and the times of then.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        before_draw = clock_type::now();
        bar.advance(0);
        after_draw = clock_type::now();
        bar.make_way();
    }
    const std::vector<std::string> lines = drawn_lines(err.text());
    ASSERT_EQ(lines.size(), 2u);
    uint64_t seconds = 0;
    ASSERT_TRUE(shown_seconds(lines.back(), c.word, seconds)) << lines.back();
    const uint64_t least = rounded(c.factor * seconds_between(after_start, before_draw));
    const uint64_t most = rounded(c.factor * seconds_between(before_start, after_draw));
    EXPECT_GE(seconds, least) << lines.back();
    EXPECT_LE(seconds, most) << lines.back();
}

INSTANTIATE_TEST_SUITE_P(Times, ProgressTime, testing::ValuesIn(TIME_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter_test
