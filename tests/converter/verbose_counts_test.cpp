// -v lets non-identical characters through the module in batches and
// stops only at illegal input, --report stops at every problem character:
// the output, exit and counts of both must be those of a plain run,
// wherever the problem characters fall among the calls and the reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// U+9FA6, written as the placeholder F9FE without being counted.
const char PLACEHOLDER_UTF8[] = "\xE9\xBE\xA6";
const char PLACEHOLDER_UCS2BE[] = "\x9F\xA6";

// Inserts `piece` after every `spacing`-th line end of text.
std::string spliced_at_lines(const std::string &text, const std::string &line_end,
                             const std::string &piece, size_t spacing) {
    std::string spliced;
    size_t start = 0;
    size_t lines = 0;
    for (size_t end = text.find(line_end); end != std::string::npos;
         end = text.find(line_end, start)) {
        end += line_end.size();
        spliced += text.substr(start, end - start);
        if (++lines % spacing == 0) {
            spliced += piece;
        }
        start = end;
    }
    return spliced + text.substr(start);
}

// BIG5+ of real text, with illegal bytes, a lead byte before a byte that
// cannot trail it, and escapes whole and cut, between lines.
std::string big5plus_text(const std::string &utf8) {
    child_request request;
    request.stdin_data = utf8;
    std::string big5plus = run_converter({"-f", "UTF-8", "-c"}, request).out;
    const std::string pieces[] = {"\x80",   "NI--E4NI--B8NI--80", "\xFF", "\xA4 ", "NI-",
                                  "IL--41", "\xA4\x40NI--E9"};
    for (size_t i = 0; i < std::size(pieces); ++i) {
        big5plus = spliced_at_lines(big5plus, "\n", pieces[i], 7 + 5 * i);
    }
    return big5plus;
}

enum class text_form { utf8, ucs2be, utf16le, big5plus };

struct input_form {
    const char *name;
    std::vector<std::string> args;
    text_form text;
};

const input_form INPUT_FORMS[] = {
    {"Utf8", {"-f", "UTF-8"}, text_form::utf8},
    {"Ucs2be", {"-f", "UCS-2BE"}, text_form::ucs2be},
    {"Utf16be", {"-f", "UTF-16BE"}, text_form::ucs2be},
    {"Utf16le", {"-f", "UTF-16LE"}, text_form::utf16le},
    {"DecodedUnicodeBig", {"-f", "UNICODEBIG"}, text_form::ucs2be},
    {"Big5PlusToUtf8", {"-f", "BIG5+", "-t", "UTF-8"}, text_form::big5plus},
    {"Big5PlusToUcs2be", {"-f", "BIG5+", "-t", "UCS-2BE"}, text_form::big5plus},
    {"Big5PlusToAscii", {"-f", "BIG5+", "-t", "ASCII"}, text_form::big5plus},
};

void PrintTo(const input_form &form, std::ostream *os) {
    *os << form.name;
}

std::string swapped_units(const std::string &units) {
    std::string swapped = units;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
        std::swap(swapped[i], swapped[i + 1]);
    }
    return swapped;
}

// One problem piece every 300 bytes and, further on, every 5,000: pieces
// with many, with one, and with none. Made once.
const std::string &text_in(text_form form) {
    static const input_pair dense = spiced_text(12000, 300);
    static const input_pair sparse = spiced_text(40000, 5000);
    static const std::string utf8 =
        spliced_at_lines(dense.utf8.bytes + sparse.utf8.bytes, "\n", PLACEHOLDER_UTF8, 11);
    switch (form) {
        case text_form::utf8:
            return utf8;
        case text_form::ucs2be: {
            static const std::string ucs2be =
                spliced_at_lines(dense.ucs2be.bytes + sparse.ucs2be.bytes.substr(2),
                                 std::string("\0\n", 2), PLACEHOLDER_UCS2BE, 11);
            return ucs2be;
        }
        case text_form::utf16le: {
            static const std::string utf16le = swapped_units(text_in(text_form::ucs2be));
            return utf16le;
        }
        case text_form::big5plus: {
            static const std::string big5plus = big5plus_text(utf8);
            return big5plus;
        }
    }
    return utf8;
}

// Handlings of each kind; the first stops at the first illegal input.
const std::vector<std::vector<std::string>> HANDLINGS = {
    {},
    {"-c"},
    {"--illegal=replace"},
    {"--illegal=hex", "--missing=hex"},
    {"--illegal=replace", "--missing=translit"},
    {"--illegal=discard", "--missing=discard", "--restore=both"},
    {"--illegal=hex", "--restore=ni"},
};

bool restores(const std::vector<std::string> &handling) {
    for (const std::string &arg : handling) {
        if (arg.starts_with("--restore")) {
            return true;
        }
    }
    return false;
}

// The summary at the end of a report: its lines that start with the
// program's name.
std::string summary_of(const std::string &report) {
    std::string summary;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        end = end == std::string::npos ? report.size() : end + 1;
        if (report.compare(start, 11, "big5pconv: ") == 0) {
            summary += report.substr(start, end - start);
        }
        start = end;
    }
    return summary;
}

class VerboseCounts : public ::testing::TestWithParam<input_form> {
  protected:
    scratch_dir dir_;
};

TEST_P(VerboseCounts, AsTheReportAndThePlainRunWherePiecesAndReadsFall) {
    const input_form &form = GetParam();
    std::string input = dir_.write("input", text_in(form.text));
    std::string report = dir_.file("report.txt");
    for (const std::vector<std::string> &handling : HANDLINGS) {
        // glibc's encoder writes no escape back into bytes.
        if (form.args.back() == "ASCII" && restores(handling)) {
            continue;
        }
        for (const char *buffer_size : {"65536", "4097", "1000"}) {
            std::vector<std::string> args = form.args;
            args.insert(args.end(), handling.begin(), handling.end());
            args.push_back(std::string("--buffer-size=") + buffer_size);
            args.push_back(input);
            std::string options;
            for (const std::string &arg : args) {
                options += arg + " ";
            }
            SCOPED_TRACE(options);

            child_result plain = run_converter(args);
            std::vector<std::string> verbose_args = args;
            verbose_args.insert(verbose_args.begin(), "-v");
            child_result verbose = run_converter(verbose_args);
            std::vector<std::string> reported_args = args;
            reported_args.insert(reported_args.begin(), "--report=" + report);
            child_result reported = run_converter(reported_args);

            EXPECT_EQ(verbose.exit_code, plain.exit_code);
            EXPECT_EQ(reported.exit_code, plain.exit_code);
            EXPECT_TRUE(same_bytes(verbose.out, plain.out));
            EXPECT_TRUE(same_bytes(reported.out, plain.out));
            if (plain.exit_code == 0) {
                EXPECT_NE(summary_of(read_file(report)), "");
                EXPECT_EQ(verbose.err, summary_of(read_file(report)));
            } else {
                EXPECT_EQ(verbose.err, plain.err);
            }
        }
    }
}

// Runs of 1 to 40 non-identical characters (U+00E9), an illegal unit after
// every third run (each of `illegal` in turn), in two files: the batches the
// module lets them through in end at a stop, at illegal input, at the end of
// a read and of a file, and the units fall at every place of a block.
struct batched_text {
    std::string bytes;
    uint64_t non_identical = 0;
    uint64_t illegal = 0;
};

batched_text runs_between_illegal_units(const std::string &non_identical, const std::string &plain,
                                        const std::vector<std::string> &illegal) {
    batched_text text;
    for (uint64_t run = 1; run <= 40; ++run) {
        for (uint64_t i = 0; i < run; ++i) {
            text.bytes += non_identical;
        }
        text.non_identical += run;
        text.bytes += plain;
        if (run % 3 == 0) {
            text.bytes += illegal[text.illegal % illegal.size()];
            ++text.illegal;
        }
    }
    return text;
}

struct batch_handling {
    std::vector<std::string> args;
    const char *non_identical_kind;
    const char *illegal_kind;
    bool loses;  // the warning counts what was written for either
};

const batch_handling BATCH_HANDLINGS[] = {
    {{"--illegal=replace"}, "replaced by \"?\"", "illegal sequences replaced by \"?\"", true},
    {{"-c"}, "dropped", "illegal sequences dropped", true},
    {{"--illegal=hex", "--missing=hex"},
     "escaped as NI--XX",
     "illegal sequences escaped as IL--XX",
     false},
};

TEST(VerboseCountsInBatches, CountEveryCharacterWhereverABatchEnds) {
    const struct {
        const char *from_code;
        batched_text text;
    } forms[] = {
        {"UTF-8", runs_between_illegal_units("\xC3\xA9", "x", {"\xFF", "\x80", "\xC0"})},
        {"UCS-2BE", runs_between_illegal_units(
                        std::string("\0\xE9", 2), std::string("\0x", 2),
                        {std::string("\xD8\x00", 2), "\xDB\xFF", std::string("\xDC\x00", 2),
                         "\xDF\xFF", "\xFF\xFE", "\xFF\xFF"})},
        {"UTF-16LE", runs_between_illegal_units(
                         std::string("\xE9\0", 2), std::string("x\0", 2),
                         {std::string("\0\xD8", 2), std::string("\0\xDC", 2), "\xFE\xFF"})},
        // U+1F600, a non-identical surrogate pair.
        {"UTF-16BE", runs_between_illegal_units(
                         std::string("\xD8\x3D\xDE\x00", 4), std::string("\0x", 2),
                         {std::string("\xD8\0", 2), std::string("\xDF\0", 2), "\xFF\xFF"})},
    };
    scratch_dir dir;
    for (const auto &form : forms) {
        std::string first = dir.write("first", form.text.bytes);
        std::string second = dir.write("second", form.text.bytes);
        const uint64_t non_identical = 2 * form.text.non_identical;
        const uint64_t illegal = 2 * form.text.illegal;
        for (const batch_handling &handling : BATCH_HANDLINGS) {
            for (const char *buffer_size : {"65536", "7", "1"}) {
                std::vector<std::string> args = {"-f", form.from_code};
                args.insert(args.end(), handling.args.begin(), handling.args.end());
                args.insert(args.end(),
                            {std::string("--buffer-size=") + buffer_size, first, second});
                SCOPED_TRACE(std::string(form.from_code) + " " + handling.args[0] + " " +
                             buffer_size);

                std::vector<std::string> verbose_args = args;
                verbose_args.insert(verbose_args.begin(), "-v");
                child_result verbose = run_converter(verbose_args);
                child_result plain = run_converter(args);
                EXPECT_EQ(verbose.exit_code, 0);
                EXPECT_EQ(verbose.err, "big5pconv: " + std::to_string(non_identical) +
                                           " characters not in BIG5+\n" +
                                           "big5pconv:   " + std::to_string(non_identical) + " " +
                                           handling.non_identical_kind + "\n" +
                                           "big5pconv:   " + std::to_string(illegal) + " " +
                                           handling.illegal_kind + "\n");
                EXPECT_EQ(plain.err, loss_warning(handling.loses ? non_identical + illegal : 0));
                EXPECT_TRUE(same_bytes(verbose.out, plain.out));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, VerboseCounts, ::testing::ValuesIn(INPUT_FORMS),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace converter_test
