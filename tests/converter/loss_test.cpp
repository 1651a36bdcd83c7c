// What a run tells of the characters it loses: the warning at the end, -s,
// --missing=stop beside glibc's iconv(1), and the faults that lost data: a
// report written over an input or the output, or before the run ended, and
// output encoded by iconv(3) that a stop kept back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

constexpr const char PEER_LOCALE[] = "LC_ALL=C";
const std::string PEER_PREFIX = std::string(ICONV_PROGRAM) + ": ";

// a é b U+9FA6 (written as F9FE) c é \n
const std::string LOSSY_UTF8 =
    "a\xC3\xA9"
    "b\xE9\xBE\xA6"
    "c\xC3\xA9\n";
// the same in UCS-2BE
const std::string LOSSY_UCS2BE = std::string("\0a\0\xE9\0b\x9F\xA6\0c\0\xE9\0\n", 14);
// a é, an illegal FF, b
const std::string ILLEGAL_UTF8 =
    "a\xC3\xA9\xFF"
    "b";
// A 一 中 in BIG5+, the last two non-identical in ASCII
const std::string BIG5P_TEXT = "A\xA4\x40\xA4\xA4";
// a é, a lone surrogate, b in UTF-16LE
const std::string ILLEGAL_UTF16LE = std::string(
    "a\0\xE9\0\0\xD8"
    "b\0",
    8);
// a, the byte-order mark U+FEFF within the text, b
const std::string MARK_UTF8 =
    "a\xEF\xBB\xBF"
    "b";

struct warning_case {
    const char *name;
    std::vector<std::string> args;  // the input file's path follows
    const std::string *input;
    std::string err;
    std::string out;
};

void PrintTo(const warning_case &c, std::ostream *os) {
    *os << c.name;
}

const warning_case WARNING_CASES[] = {
    {"ReplacedAndPlaceholder",
     {"-f", "UTF-8"},
     &LOSSY_UTF8,
     loss_warning(3),
     "a?b\xF9\xFE"
     "c?\n"},
    {"FromUcs2be",
     {"-f", "UCS-2BE"},
     &LOSSY_UCS2BE,
     loss_warning(3),
     "a?b\xF9\xFE"
     "c?\n"},
    {"Silent",
     {"-f", "UTF-8", "-s"},
     &LOSSY_UTF8,
     "",
     "a?b\xF9\xFE"
     "c?\n"},
    {"SilentLong",
     {"-f", "UTF-8", "--silent"},
     &LOSSY_UTF8,
     "",
     "a?b\xF9\xFE"
     "c?\n"},
    {"Dropped",
     {"-f", "UTF-8", "--missing=discard"},
     &LOSSY_UTF8,
     loss_warning(3),
     "ab\xF9\xFE"
     "c\n"},
    // Escapes lose nothing: --restore turns them back.
    {"EscapedLeavesThePlaceholder",
     {"-f", "UTF-8", "--missing=hex"},
     &LOSSY_UTF8,
     loss_warning(1),
     "aNI--C3NI--A9b\xF9\xFE"
     "cNI--C3NI--A9\n"},
    {"Transliterated",
     {"-f", "UTF-8", "--missing=translit"},
     &LOSSY_UTF8,
     loss_warning(3),
     "aeb\xF9\xFE"
     "ce\n"},
    // -v tells the counts already.
    {"VerboseInstead",
     {"-f", "UTF-8", "-v"},
     &LOSSY_UTF8,
     "big5pconv: 2 characters not in BIG5+\nbig5pconv:   2 replaced by \"?\"\n"
     "big5pconv:   1 written as the placeholder F9FE\n",
     "a?b\xF9\xFE"
     "c?\n"},
    // Illegal input the run drops or replaces counts too.
    {"IllegalDropped", {"-f", "UTF-8", "-c"}, &ILLEGAL_UTF8, loss_warning(2), "ab"},
    {"IllegalReplaced",
     {"-f", "UTF-8", "--illegal=replace"},
     &ILLEGAL_UTF8,
     loss_warning(2),
     "a??b"},
    {"IllegalEscaped",
     {"-f", "UTF-8", "--illegal=hex"},
     &ILLEGAL_UTF8,
     loss_warning(1),
     "a?IL--FFb"},
    {"DecodedIllegalReplaced",
     {"-f", "UTF-16LE", "--illegal=replace"},
     &ILLEGAL_UTF16LE,
     loss_warning(2),
     "a??b"},
    {"ToAnEncodingIconvWrites",
     {"-f", "BIG5+", "-t", "ASCII"},
     &BIG5P_TEXT,
     loss_warning(2),
     "A??"},
    {"ToAnEncodingIconvWritesSilently",
     {"-f", "BIG5+", "-t", "ASCII", "-s"},
     &BIG5P_TEXT,
     "",
     "A??"},
    {"NothingLost", {"-f", "BIG5+", "-t", "UTF-8"}, &BIG5P_TEXT, "", "A\xE4\xB8\x80\xE4\xB8\xAD"},
};

class LossWarning : public ::testing::TestWithParam<warning_case> {
  protected:
    scratch_dir dir_;
};

TEST_P(LossWarning, CountsWhatWasLostOnOneLine) {
    const warning_case &c = GetParam();
    for (const char *size : {"--buffer-size=1", "--buffer-size=65536"}) {
        std::vector<std::string> args = c.args;
        args.push_back(size);
        args.push_back(dir_.write("input", *c.input));
        child_result run = run_converter(args);
        EXPECT_EQ(run.exit_code, 0) << size;
        EXPECT_EQ(run.err, c.err) << size;
        EXPECT_TRUE(same_bytes(run.out, c.out)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryHandling, LossWarning, ::testing::ValuesIn(WARNING_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Placeholders at every offset within the blocks the count looks at, beside
// characters that share their first bytes: the warning counts what -v
// counts character by character.
TEST(LossWarningCount, FindsEveryPlaceholderWhereverItStands) {
    std::string utf8;
    for (size_t offset = 0; offset < 70; ++offset) {
        // U+9FA6, U+9F80 and U+9FA5 (which BIG5+ has), U+9FFF
        utf8 += std::string(offset, 'a') + "\xE9\xBE\xA6\xE9\xBE\x80\xE9\xBE\xA5\xE9\xBF\xBF\n";
    }
    scratch_dir dir;
    const std::string inputs[][2] = {{"UTF-8", dir.write("utf8", utf8)},
                                     {"UCS-2BE", dir.write("ucs2", utf8_to_ucs2be(utf8))}};
    for (const auto &[from_code, input] : inputs) {
        child_result verbose = run_converter({"-f", from_code, "-v", input});
        const std::string counted = "big5pconv:   140 written as the placeholder F9FE\n";
        EXPECT_NE(verbose.err.find(counted), std::string::npos) << verbose.err;
        child_result plain = run_converter({"-f", from_code, input});
        EXPECT_EQ(plain.exit_code, 0);
        // -v's first line: how many non-identical characters, replaced.
        uint64_t replaced = std::stoull(verbose.err.substr(std::string("big5pconv: ").size()));
        EXPECT_EQ(plain.err, loss_warning(140 + replaced)) << from_code;
    }
}

// The sum of -v's lines, on text long enough to go through the module in
// pieces: non-identical characters and illegal bytes among plain ones.
uint64_t verbose_lost(const std::string &err) {
    const std::string indent = "big5pconv:   ";
    uint64_t lost = 0;
    size_t start = 0;
    while ((start = err.find(indent, start)) != std::string::npos) {
        size_t count_end = err.find(' ', start + indent.size());
        size_t line_end = err.find('\n', count_end);
        std::string kind = err.substr(count_end + 1, line_end - count_end - 1);
        if (kind == "replaced by \"?\"" || kind == "dropped" ||
            kind == "illegal sequences replaced by \"?\"" || kind == "illegal sequences dropped") {
            lost += std::stoull(err.substr(start + indent.size(), count_end));
        }
        start = line_end;
    }
    return lost;
}

TEST(LossWarningCount, AddsUpWhatVerboseCountsByKind) {
    std::string text;
    for (size_t line = 0; line < 3000; ++line) {
        text += std::string(line % 97, 'x') + (line % 3 == 0 ? "\xC3\xA9" : "") +
                (line % 7 == 0 ? "\xFF" : "") + "\xE4\xB8\x80\n";
    }
    scratch_dir dir;
    std::string input = dir.write("input", text);
    for (const char *handling : {"-c", "--illegal=replace", "--illegal=discard"}) {
        child_result verbose = run_converter({"-f", "UTF-8", handling, "-v", input});
        uint64_t lost = verbose_lost(verbose.err);
        EXPECT_EQ(lost, 1000u + 429u) << verbose.err;
        child_result plain = run_converter({"-f", "UTF-8", handling, input});
        EXPECT_EQ(plain.err, loss_warning(lost)) << handling;
        EXPECT_EQ(plain.out, verbose.out) << handling;
    }
}

// Each input with the encodings glibc's iconv(1) names for the same
// conversion; its BIG5 has every character of these inputs that BIG5+ has,
// and not the one non-identical in BIG5+.
struct stop_case {
    const char *name;
    std::string from_code;  // big5pconv's
    std::string to_code;
    std::string peer_from;  // iconv(1)'s
    std::string peer_to;
    std::string input;
};

void PrintTo(const stop_case &c, std::ostream *os) {
    *os << c.name;
}

std::string long_run(char c) {
    return std::string(100000, c);
}

const stop_case STOP_CASES[] = {
    {"Utf8", "UTF-8", "BIG5+", "UTF-8", "BIG5",
     "a\xEA\xB0\x80"
     "b"},
    {"Utf8AfterHan", "UTF-8", "BIG5+", "UTF-8", "BIG5",
     "a\xE4\xB8\x80\xEA\xB0\x80"
     "b"},
    {"Utf8Late", "UTF-8", "BIG5+", "UTF-8", "BIG5", long_run('a') + "\xC3\xA9" + long_run('b')},
    {"Ucs2be", "UCS-2BE", "BIG5+", "UCS-2BE", "BIG5", std::string("\0a\x4E\0\0\xE9\0b", 8)},
    {"Decoded", "ISO-8859-1", "BIG5+", "ISO-8859-1", "BIG5",
     "ab\xE9"
     "c"},
    {"DecodedLate", "ISO-8859-1", "BIG5+", "ISO-8859-1", "BIG5",
     long_run('a') + "\xE9" + long_run('b')},
    // 日 then 〆, non-identical in BIG5+, after a shift: the stop is found
    // where the decoder stood before its last step.
    {"DecodedWithShifts", "ISO-2022-JP", "BIG5+", "ISO-2022-JP", "BIG5", "ab\x1B$BF|!:\x1B(Bc"},
    {"DecodedWithShiftsLate", "ISO-2022-JP", "BIG5+", "ISO-2022-JP", "BIG5",
     long_run('a') + "\x1B$B" +
         [] {
             std::string days;
             for (int i = 0; i < 3000; ++i) {
                 days += "F|";
             }
             return days;
         }() +
         "!:\x1B(Bc"},
    {"WrittenByIconv", "BIG5+", "ISO-8859-1", "BIG5", "ISO-8859-1",
     "ABC\xA4\x40"
     "D"},
    {"WrittenByIconvLate", "BIG5+", "ASCII", "BIG5", "ASCII",
     long_run('A') + "\xA4\x40" + long_run('B')},
};

class MissingStop : public ::testing::TestWithParam<stop_case> {
  protected:
    scratch_dir dir_;
};

// Everything before the character, iconv(1)'s message and position, and
// exit status 1; the placeholder F9FE is no stop, as for iconv -t BIG5PLUS.
TEST_P(MissingStop, StopsWhereIconvStops) {
    const stop_case &c = GetParam();
    std::string input = dir_.write("input", c.input);
    child_request peer_request;
    peer_request.argv = {"/usr/bin/env", PEER_LOCALE, ICONV_PROGRAM, "-f",
                         c.peer_from,    "-t",        c.peer_to,     input};
    child_result peer = run_child(peer_request);
    ASSERT_EQ(peer.exit_code, 1) << peer.err;
    ASSERT_TRUE(peer.err.starts_with(PEER_PREFIX)) << peer.err;
    std::string expected_err = "big5pconv: " + peer.err.substr(PEER_PREFIX.size());
    // -v and --report convert otherwise; they have nothing to tell before
    // the stop.
    for (const char *counting : {"--no-progress", "-v", "--report"}) {
        for (const char *size : {"--buffer-size=1", "--buffer-size=1000", "--buffer-size=65536"}) {
            child_result run = run_converter(
                {"-f", c.from_code, "-t", c.to_code, "--missing=stop", counting, size, input});
            EXPECT_EQ(run.exit_code, 1) << counting << " " << size;
            EXPECT_EQ(run.err, expected_err) << counting << " " << size;
            // BIG5+ writes ASCII and U+4E00 as BIG5 does.
            EXPECT_TRUE(same_bytes(run.out, peer.out)) << counting << " " << size;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, MissingStop, ::testing::ValuesIn(STOP_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MissingStopChoice, TheLastHandlingGivenWins) {
    scratch_dir dir;
    std::string input = dir.write("input",
                                  "a\xC3\xA9"
                                  "b");
    child_result replaced = run_converter({"--missing=stop", "--missing=replace", input});
    EXPECT_EQ(replaced.exit_code, 0);
    EXPECT_EQ(replaced.out, "a?b");
    child_result dropped = run_converter({"--missing=stop", "-c", input});
    EXPECT_EQ(dropped.exit_code, 0);
    EXPECT_EQ(dropped.out, "ab");
    child_result stopped = run_converter({"-c", "--missing=stop", input});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(stopped.out, "a");
    child_result placeholder = run_converter({"--missing=stop", dir.write("p", "a\xE9\xBE\xA6")});
    EXPECT_EQ(placeholder.exit_code, 0);
    EXPECT_EQ(placeholder.out, "a\xF9\xFE");
    EXPECT_EQ(placeholder.err, loss_warning(1));
}

// A run --missing=stop does not stop counts and reports as any other, also
// toward an encoding iconv(3) writes, whose sink takes each character's
// output at once.
TEST(MissingStopChoice, ARunItDoesNotStopIsReportedAsAnyOther) {
    scratch_dir dir;
    std::string input = dir.write("input",
                                  "\xA4\xA4"
                                  "a\x80"
                                  "b\n");  // 中 a, an illegal 80, b
    const std::string illegal_line = input + ":1:3: byte 3: illegal bytes 80: escaped as IL--80\n";
    for (const char *to_code : {"UTF-8", "UTF-16LE", "ISO-2022-JP"}) {
        std::string counts = std::string("big5pconv: 0 characters not in ") + to_code +
                             "\nbig5pconv:   1 illegal sequences escaped as IL--XX\n";
        for (const char *counting : {"-v", "--report"}) {
            std::string expected_err =
                std::string_view(counting) == "--report" ? illegal_line + counts : counts;
            child_result replaced =
                run_converter({"-f", "BIG5+", "-t", to_code, "--illegal=hex", counting, input});
            child_result stopped = run_converter(
                {"-f", "BIG5+", "-t", to_code, "--illegal=hex", "--missing=stop", counting, input});
            EXPECT_EQ(replaced.err, expected_err) << to_code << " " << counting;
            EXPECT_EQ(stopped.exit_code, 0) << to_code << " " << counting;
            EXPECT_EQ(stopped.err, expected_err) << to_code << " " << counting;
            EXPECT_TRUE(same_bytes(stopped.out, replaced.out)) << to_code << " " << counting;
        }
    }
}

// U+FEFF within the text is dropped, and counted where counts are kept.
TEST(ByteOrderMark, DroppedInTheTextIsCounted) {
    scratch_dir dir;
    std::string input = dir.write("input", MARK_UTF8);
    child_result verbose = run_converter({"-f", "UTF-8", "-v", input});
    EXPECT_EQ(verbose.exit_code, 0);
    EXPECT_EQ(verbose.out, "ab");
    EXPECT_EQ(verbose.err,
              "big5pconv: 0 characters not in BIG5+\n"
              "big5pconv:   1 byte-order marks (U+FEFF) dropped\n");
    child_result report = run_converter(
        {"-f", "UCS-2BE", "--report", dir.write("ucs2", std::string("\0a\xFE\xFF\0b", 6))});
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_EQ(report.out, "ab");
    EXPECT_EQ(report.err, dir.file("ucs2") +
                              ":1:2: byte 2: U+FEFF ZERO WIDTH NO-BREAK SPACE: dropped\n"
                              "big5pconv: 0 characters not in BIG5+\n"
                              "big5pconv:   1 byte-order marks (U+FEFF) dropped\n");
}

class ReportFile : public ::testing::Test {
  protected:
    scratch_dir dir_;
};

// The report never replaces an input or the output, whatever name it has.
TEST_F(ReportFile, RefusesAnInputOrTheOutput) {
    const std::string text =
        "a\xC3\xA9"
        "b";
    std::string input = dir_.write("in.txt", text);
    ASSERT_EQ(::link(input.c_str(), dir_.file("linked.txt").c_str()), 0);
    std::string output = dir_.file("out.txt");
    struct refused {
        std::vector<std::string> args;
        std::string message;
    };
    const refused cases[] = {
        {{"-c", "--report=" + input, "-o", output, input},
         "the report '" + input + "' would replace the input '" + input + "'"},
        {{"--report=" + dir_.file("linked.txt"), "-o", output, input},
         "the report '" + dir_.file("linked.txt") + "' would replace the input '" + input + "'"},
        {{"--report=" + output, "-o", dir_.path() + "/./out.txt", input},
         "the report '" + output + "' would replace the output"},
    };
    for (const refused &c : cases) {
        child_result run = run_converter(c.args);
        EXPECT_EQ(run.exit_code, 1) << c.args[1];
        EXPECT_EQ(run.err, "big5pconv: " + c.message + "\n");
        EXPECT_EQ(read_file(input), text);
        struct stat st;
        EXPECT_NE(::stat(output.c_str(), &st), 0) << "the output was written";
    }
    child_request to_file;
    to_file.stdout_path = dir_.write("stdout.txt", "kept");
    child_result run = run_converter({"--report=" + to_file.stdout_path, input}, to_file);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              "big5pconv: the report '" + to_file.stdout_path + "' would replace the output\n");
    child_request from_file;
    from_file.stdin_path = input;
    run = run_converter({"--report=" + input}, from_file);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(input), text);
}

// A run that stops leaves the report it would have replaced as it was.
TEST_F(ReportFile, IsReplacedOnlyWhenTheRunSucceeds) {
    std::string report = dir_.write("report.txt", "the last run's report\n");
    std::string input = dir_.write("in.txt",
                                   "a\xC3\xA9\xFF"
                                   "b");
    child_result stopped = run_converter({"--report=" + report, input});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_EQ(read_file(report), "the last run's report\n");
    child_result done = run_converter({"--report=" + report, "--illegal=replace", input});
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(read_file(report), input +
                                     ":1:2: byte 1: U+00E9 LATIN SMALL LETTER E WITH ACUTE: "
                                     "replaced by \"?\"\n" +
                                     input +
                                     ":1:3: byte 3: illegal bytes FF: replaced by \"?\"\n"
                                     "big5pconv: 1 character not in BIG5+\n"
                                     "big5pconv:   1 replaced by \"?\"\n"
                                     "big5pconv:   1 illegal sequences replaced by \"?\"\n");
}

// A report that cannot be written fails the run before the output is put
// in place.
TEST_F(ReportFile, UnwritableFailsBeforeTheOutputIsCommitted) {
    std::string input = dir_.write("in.txt",
                                   "a\xC3\xA9"
                                   "b");
    std::string output = dir_.file("out.txt");
    child_result run = run_converter({"--report=/dev/full", "-o", output, input});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.starts_with("big5pconv: cannot write to '/dev/full': ")) << run.err;
    struct stat st;
    EXPECT_NE(::stat(output.c_str(), &st), 0) << "the output was written";
}

// BIG5+ 一 and A, repeated, then a byte that starts no character.
std::string big5p_ending_in_illegal(size_t copies) {
    std::string text;
    for (size_t i = 0; i < copies; ++i) {
        text +=
            "\xA4\x40"
            "A";
    }
    return text + "\x80";
}

class StopOfAnIconvTarget : public ::testing::Test {
  protected:
    scratch_dir dir_;
};

// Everything converted before the stop reaches the output, as much for an
// encoding iconv(3) writes as for one a module writes, whatever the buffer.
TEST_F(StopOfAnIconvTarget, WritesEverythingConvertedBeforeIt) {
    const size_t copies = 30000;
    std::string input = dir_.write("big.big5", big5p_ending_in_illegal(copies));
    for (const char *size : {"--buffer-size=1", "--buffer-size=4096", "--buffer-size=65536",
                             "--buffer-size=1000000"}) {
        child_result module = run_converter({"-f", "BIG5+", "-t", "UCS-2BE", size, input});
        child_result iconv = run_converter({"-f", "BIG5+", "-t", "UTF-16LE", size, input});
        std::string message =
            "big5pconv: illegal input sequence at position " + std::to_string(3 * copies) + "\n";
        EXPECT_EQ(module.err, message) << size;
        EXPECT_EQ(iconv.err, message) << size;
        EXPECT_EQ(module.out.size(), 4 * copies) << size;
        ASSERT_EQ(iconv.out.size(), module.out.size()) << size;
        std::string swapped = module.out;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
            std::swap(swapped[i], swapped[i + 1]);
        }
        EXPECT_TRUE(same_bytes(iconv.out, swapped)) << size;
    }
}

// Escapes are written whole up to the stop.
TEST_F(StopOfAnIconvTarget, EndsAfterTheLastWholeEscape) {
    const size_t copies = 20000;
    std::string input = dir_.write("big.big5", big5p_ending_in_illegal(copies));
    std::string expected;
    for (size_t i = 0; i < copies; ++i) {
        expected += "NI--E4NI--B8NI--80A";
    }
    for (const char *size : {"--buffer-size=1", "--buffer-size=65536"}) {
        child_result run =
            run_converter({"-f", "BIG5+", "-t", "ASCII", "--missing=hex", size, input});
        EXPECT_EQ(run.exit_code, 1) << size;
        EXPECT_TRUE(same_bytes(run.out, expected)) << size;
    }
}

}  // namespace
}  // namespace converter_test
