// --report and -v: each problem character with its place, its Unicode name
// and what was written, in both directions and for every handling, and the
// summary by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// a é b \n 한 ␠ U+1F600 ␠ U+9FA6 ␠ (illegal FF) ␠ x \n
const std::string UTF8_TEXT =
    "a\xC3\xA9"
    "b\n\xED\x95\x9C \xF0\x9F\x98\x80 \xE9\xBE\xA6 \xFF x\n";
// A é 한 \n U+9FA6 (illegal D800)
const std::string UCS2BE_TEXT = std::string("\0A\0\xE9\xD5\x5C\0\n\x9F\xA6\xD8\0", 12);
// a é 한 \n U+9FA6 (a lone low surrogate)
// Lines of characters the output has before a problem one: U+4E0A's low
// byte is that of a newline. 上中 \n 上 é
const std::string UCS2BE_LINES = std::string("\x4E\x0A\x4E\x2D\0\n\x4E\x0A\0\xE9", 10);
// The same text as UCS2BE_LINES in UTF-8. The first line and its newline take 3 + 3 + 1 = 7 bytes
// and the next character 3, so é stands at byte 10 here and at byte 8 there, while its line and
// column stay 2:2.
const std::string UTF8_LINES = "\xE4\xB8\x8A\xE4\xB8\xAD\n\xE4\xB8\x8A\xC3\xA9";
// The length is given because the text holds NUL bytes, at which a plain literal would end. Five
// units of two bytes come before the lone surrogate, hence byte 10 in its expected line.
const std::string UTF16LE_TEXT = std::string("a\0\xE9\0\x5C\xD5\n\0\xA6\x9F\0\xDC", 12);
// a, the maximal subparts of ill-formed sequences (E4 before A, E0 then 80
// 80, ED then A0 80: overlong and surrogate), b, a byte-order mark, c
const std::string ILL_FORMED_UTF8 =
    "a\xE4"
    "A\xE0\x80\x80"
    "b\xED\xA0\x80\xEF\xBB\xBF"
    "c";
// KANGXI RADICAL ONE, CJK COMPATIBILITY IDEOGRAPH-F900, PARENTHESIZED
// IDEOGRAPH ONE, the unassigned U+0378
const std::string TRANSLITERATED_TO_IDEOGRAPHS = "\xE2\xBC\x80\xEF\xA4\x80\xE3\x88\xA0\xCD\xB8";
// x 日 § y, with its shift sequences
const std::string ISO_2022_JP_TEXT = "x\x1B$BF|!x\x1B(By";
// A 一 \n (illegal 80) 中 Ａ
const std::string BIG5P_TEXT = "A\xA4\x40\n\x80\xA4\xA4\xA2\xCF";
// a, lead byte A4 before a newline, b, lead byte 84 (no codes before ASCII)
// before @, FF, A4 with FF, c: the ASCII bytes after the lead bytes are read,
// the others go with them
const std::string BIG5P_BROKEN_LEADS =
    "a\xA4\nb\x84@\xFF\xA4\xFF"
    "c";
const std::string LEAD_A4 = "1:2: byte 1: illegal bytes A4: ";
// Only the lead byte is illegal: the @ after it is a character of its own in column 3, which puts
// the lone FF in column 4.
const std::string LEAD_84 = "2:2: byte 4: illegal bytes 84: ";
const std::string LONE_FF = "2:4: byte 6: illegal bytes FF: ";
// Bytes 7 and 8 are one illegal sequence. They take one column, and one "?" when replaced, but are
// escaped byte by byte as IL--A4IL--FF.
const std::string LEAD_A4_FF = "2:5: byte 7: illegal bytes A4 FF: ";

// The prefixes for UTF8_TEXT. A place is line:column, both counted from 1 and in characters, then
// the byte offset counted from 0. Here é is the second character and starts right after the one
// byte of a.
const std::string E_ACUTE = "1:2: byte 1: U+00E9 LATIN SMALL LETTER E WITH ACUTE: ";
const std::string HAN = "2:1: byte 5: U+D55C HANGUL SYLLABLE HAN: ";
// Column 3 follows the Hangul syllable and a space. The byte is 5 + 3 + 1 = 9, as the syllable
// takes three bytes and the space one.
const std::string GRINNING = "2:3: byte 9: U+1F600 GRINNING FACE: ";
// A whole line, unlike the prefixes around it: the character is written as F9FE under each
// handling tried here, so the cases append nothing. The summary counts it apart from the
// characters not in BIG5+.
const std::string PLACEHOLDER =
    "2:5: byte 14: U+9FA6 CJK UNIFIED IDEOGRAPH-9FA6: written as the placeholder F9FE\n";
// The offset 18 is also the position named by the error message when the run stops at this byte.
const std::string ILLEGAL_FF = "2:7: byte 18: illegal bytes FF: ";

// The prefixes for BIG5P_TEXT. Offsets count the Big5+ bytes of the input, while names and code
// points are those of the Unicode characters they stand for.
const std::string ONE = "1:2: byte 1: U+4E00 CJK UNIFIED IDEOGRAPH-4E00: ";
const std::string ILLEGAL_80 = "2:1: byte 4: illegal bytes 80: ";
const std::string MIDDLE = "2:2: byte 5: U+4E2D CJK UNIFIED IDEOGRAPH-4E2D: ";
// The illegal 80 takes a column like a character does, so 中 is in column 2 and this letter in
// column 3. The bytes are 4 for 80, 5 and 6 for 中, then 7.
const std::string FULLWIDTH_A = "2:3: byte 7: U+FF21 FULLWIDTH LATIN CAPITAL LETTER A: ";

// One run of the converter with what it must leave on standard error and standard output. With
// --report, standard error is exactly the lines followed by the summary.
struct report_case {
    const char *name;
    // The tests append their own options and then the input's path, so nothing here may need to
    // come last.
    std::vector<std::string> args;  // the input file's path follows
    // Points to one of the constants above, which live as long as the program, so the copies of
    // the case that gtest keeps stay valid.
    const std::string *input;
    // Each line starts with the input's path and ':'.
    std::vector<std::string> lines;
    // Every line in it must end with a newline, since with_program_name() splits it there. For a
    // run that stops, this holds the error message in place of the counts.
    std::string summary;  // after the lines; "big5pconv: " starts each of its lines
    // 1 for the runs that stop at an illegal sequence. VerbosePrintsTheSummaryAlone also tells by
    // it whether the summary is one of counts.
    int exit_code = 0;
    // Since empty means unchecked, a case cannot use it to demand that nothing is written. Outputs
    // with NUL bytes need an explicit length, such as 22 for the eleven UCS-2BE units of
    // Big5PlusToUcs2beEscaped's kind of output.
    std::string out;  // unchecked when empty
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of report_case.
// Failures then show the case's name instead of a dump of the object's bytes.
void PrintTo(const report_case &c, std::ostream *os) {
    *os << c.name;
}

// The first two cases differ only in the input's encoding. In the UCS-2BE one a scan for the byte
// 0A would find three line ends before é, at bytes 1, 5 and 7, where only the one at byte 5 is a
// newline; the expected 2:2 catches that.
const report_case REPORT_CASES[] = {
    {"Ucs2beLinesOfCharactersBig5PlusHas",
     {"-f", "UCS-2BE"},
     &UCS2BE_LINES,
     {"2:2: byte 8: U+00E9 LATIN SMALL LETTER E WITH ACUTE: replaced by \"?\""},
     "1 character not in BIG5+\n  1 replaced by \"?\"\n",
     0,
     "\xA4\x57\xA4\xA4\n\xA4\x57?"},
    {"Utf8LinesOfCharactersBig5PlusHas",
     {"-f", "UTF-8"},
     &UTF8_LINES,
     {"2:2: byte 10: U+00E9 LATIN SMALL LETTER E WITH ACUTE: replaced by \"?\""},
     "1 character not in BIG5+\n  1 replaced by \"?\"\n",
     0,
     "\xA4\x57\xA4\xA4\n\xA4\x57?"},
    {"Utf8Replaced",
     {"-f", "UTF-8", "--illegal=replace"},
     &UTF8_TEXT,
     {E_ACUTE + "replaced by \"?\"", HAN + "replaced by \"?\"", GRINNING + "replaced by \"?\"",
      PLACEHOLDER, ILLEGAL_FF + "replaced by \"?\""},
     "3 characters not in BIG5+\n  3 replaced by \"?\"\n  1 written as the placeholder F9FE\n"
     "  1 illegal sequences replaced by \"?\"\n",
     0,
     "a?b\n? ? \xF9\xFE ? x\n"},
    {"Utf8DroppedByC",
     {"-f", "UTF-8", "-c"},
     &UTF8_TEXT,
     {E_ACUTE + "dropped", HAN + "dropped", GRINNING + "dropped", PLACEHOLDER,
      ILLEGAL_FF + "dropped"},
     "3 characters not in BIG5+\n  3 dropped\n  1 written as the placeholder F9FE\n"
     "  1 illegal sequences dropped\n",
     0,
     "ab\n  \xF9\xFE  x\n"},
    {"Utf8Escaped",
     {"-f", "UTF-8", "--illegal=hex", "--missing=hex"},
     &UTF8_TEXT,
     {E_ACUTE + "escaped as NI--C3NI--A9", HAN + "escaped as NI--EDNI--95NI--9C",
      GRINNING + "escaped as NI--F0NI--9FNI--98NI--80", PLACEHOLDER,
      ILLEGAL_FF + "escaped as IL--FF"},
     "3 characters not in BIG5+\n  3 escaped as NI--XX\n  1 written as the placeholder F9FE\n"
     "  1 illegal sequences escaped as IL--XX\n",
     0,
     "aNI--C3NI--A9b\nNI--EDNI--95NI--9C NI--F0NI--9FNI--98NI--80 \xF9\xFE IL--FF x\n"},
    {"Utf8Transliterated",
     {"-f", "UTF-8", "--illegal=replace", "--missing=translit"},
     &UTF8_TEXT,
     {E_ACUTE + "transliterated to \"e\"", HAN + "transliterated to \"han\"",
      GRINNING + "replaced by \"?\"", PLACEHOLDER, ILLEGAL_FF + "replaced by \"?\""},
     "3 characters not in BIG5+\n  1 replaced by \"?\"\n  2 transliterated\n"
     "  1 written as the placeholder F9FE\n  1 illegal sequences replaced by \"?\"\n",
     0,
     "aeb\nhan ? \xF9\xFE ? x\n"},
    // The lines come as the characters are met; a stop leaves no summary.
    {"Utf8StoppedAtIllegal",
     {"-f", "UTF-8"},
     &UTF8_TEXT,
     {E_ACUTE + "replaced by \"?\"", HAN + "replaced by \"?\"", GRINNING + "replaced by \"?\"",
      PLACEHOLDER},
     "illegal input sequence at position 18\n",
     1,
     "a?b\n? ? \xF9\xFE "},
    {"Ucs2be",
     {"-f", "UCS-2BE", "--illegal=hex"},
     &UCS2BE_TEXT,
     {"1:2: byte 2: U+00E9 LATIN SMALL LETTER E WITH ACUTE: replaced by \"?\"",
      "1:3: byte 4: U+D55C HANGUL SYLLABLE HAN: replaced by \"?\"",
      "2:1: byte 8: U+9FA6 CJK UNIFIED IDEOGRAPH-9FA6: written as the placeholder F9FE\n",
      "2:2: byte 10: illegal bytes D8 00: escaped as IL--D8IL--00"},
     "2 characters not in BIG5+\n  2 replaced by \"?\"\n  1 written as the placeholder F9FE\n"
     "  1 illegal sequences escaped as IL--XX\n",
     0,
     "A??\n\xF9\xFEIL--D8IL--00"},
    // Offsets in the input as given, before decoding.
    {"DecodedUtf16le",
     {"-f", "UTF-16LE", "--illegal=discard"},
     &UTF16LE_TEXT,
     {"1:2: byte 2: U+00E9 LATIN SMALL LETTER E WITH ACUTE: replaced by \"?\"",
      "1:3: byte 4: U+D55C HANGUL SYLLABLE HAN: replaced by \"?\"",
      "2:1: byte 8: U+9FA6 CJK UNIFIED IDEOGRAPH-9FA6: written as the placeholder F9FE\n",
      "2:2: byte 10: illegal bytes 00 DC: dropped"},
     "2 characters not in BIG5+\n  2 replaced by \"?\"\n  1 written as the placeholder F9FE\n"
     "  1 illegal sequences dropped\n",
     0,
     "a??\n\xF9\xFE"},
    {"Utf8IllFormed",
     {"-f", "UTF-8", "--illegal=hex"},
     &ILL_FORMED_UTF8,
     {"1:2: byte 1: illegal bytes E4: escaped as IL--E4",
      "1:4: byte 3: illegal bytes E0: escaped as IL--E0",
      "1:5: byte 4: illegal bytes 80: escaped as IL--80",
      "1:6: byte 5: illegal bytes 80: escaped as IL--80",
      "1:8: byte 7: illegal bytes ED: escaped as IL--ED",
      "1:9: byte 8: illegal bytes A0: escaped as IL--A0",
      "1:10: byte 9: illegal bytes 80: escaped as IL--80",
      "1:11: byte 10: U+FEFF ZERO WIDTH NO-BREAK SPACE: dropped"},
     "0 characters not in BIG5+\n  1 byte-order marks (U+FEFF) dropped\n"
     "  7 illegal sequences escaped as IL--XX\n",
     0,
     "aIL--E4AIL--E0IL--80IL--80bIL--EDIL--A0IL--80c"},
    // What is not printable ASCII is shown as the target's bytes.
    {"Utf8TransliteratedToIdeographs",
     {"-f", "UTF-8", "--missing=translit"},
     &TRANSLITERATED_TO_IDEOGRAPHS,
     {"1:1: byte 0: U+2F00 KANGXI RADICAL ONE: transliterated to BIG5+ A4 40",
      "1:2: byte 3: U+F900 CJK COMPATIBILITY IDEOGRAPH-F900: transliterated to BIG5+ B0 5A",
      "1:3: byte 6: U+3220 PARENTHESIZED IDEOGRAPH ONE: transliterated to BIG5+ 28 A4 40 29",
      "1:4: byte 9: U+0378 <unnamed>: replaced by \"?\""},
     "4 characters not in BIG5+\n  1 replaced by \"?\"\n  3 transliterated\n",
     0,
     "\xA4\x40\xB0\x5A(\xA4\x40)?"},
    // Decoded a character at a time, shift sequences included.
    {"DecodedStateful",
     {"-f", "ISO-2022-JP"},
     &ISO_2022_JP_TEXT,
     {},
     "0 characters not in BIG5+\n",
     0,
     "x\xA4\xE9\xA1\xB1y"},
    {"Big5PlusToUtf8",
     {"-f", "BIG5+", "-t", "UTF-8", "--illegal=replace"},
     &BIG5P_TEXT,
     {ILLEGAL_80 + "replaced by \"?\""},
     "0 characters not in UTF-8\n  1 illegal sequences replaced by \"?\"\n",
     0,
     "A\xE4\xB8\x80\n?\xE4\xB8\xAD\xEF\xBC\xA1"},
    {"Big5PlusToUcs2be",
     {"-f", "BIG5+", "-t", "UCS-2BE", "--illegal=hex"},
     &BIG5P_TEXT,
     {ILLEGAL_80 + "escaped as IL--80"},
     "0 characters not in UCS-2BE\n  1 illegal sequences escaped as IL--XX\n",
     0,
     std::string("\0A\x4E\0\0\n\0I\0L\0-\0-\0"
                 "8\0"
                 "0\x4E\x2D\xFF\x21",
                 22)},
    {"Big5PlusToAsciiReplaced",
     {"-f", "BIG5+", "-t", "ASCII", "--illegal=discard"},
     &BIG5P_TEXT,
     {ONE + "replaced by \"?\"", ILLEGAL_80 + "dropped", MIDDLE + "replaced by \"?\"",
      FULLWIDTH_A + "replaced by \"?\""},
     "3 characters not in ASCII\n  3 replaced by \"?\"\n  1 illegal sequences dropped\n",
     0,
     "A?\n??"},
    {"Big5PlusToAsciiEscaped",
     {"-f", "BIG5+", "-t", "ASCII", "--illegal=discard", "--missing=hex"},
     &BIG5P_TEXT,
     {ONE + "escaped as NI--E4NI--B8NI--80", ILLEGAL_80 + "dropped",
      MIDDLE + "escaped as NI--E4NI--B8NI--AD", FULLWIDTH_A + "escaped as NI--EFNI--BCNI--A1"},
     "3 characters not in ASCII\n  3 escaped as NI--XX\n  1 illegal sequences dropped\n",
     0,
     "ANI--E4NI--B8NI--80\nNI--E4NI--B8NI--ADNI--EFNI--BCNI--A1"},
    {"Big5PlusBrokenLeadsReplaced",
     {"-f", "BIG5+", "-t", "UTF-8", "--illegal=replace"},
     &BIG5P_BROKEN_LEADS,
     {LEAD_A4 + "replaced by \"?\"", LEAD_84 + "replaced by \"?\"", LONE_FF + "replaced by \"?\"",
      LEAD_A4_FF + "replaced by \"?\""},
     "0 characters not in UTF-8\n  4 illegal sequences replaced by \"?\"\n",
     0,
     "a?\nb?@??c"},
    {"Big5PlusBrokenLeadsToUcs2beReplaced",
     {"-f", "BIG5+", "-t", "UCS-2BE", "--illegal=replace"},
     &BIG5P_BROKEN_LEADS,
     {LEAD_A4 + "replaced by \"?\"", LEAD_84 + "replaced by \"?\"", LONE_FF + "replaced by \"?\"",
      LEAD_A4_FF + "replaced by \"?\""},
     "0 characters not in UCS-2BE\n  4 illegal sequences replaced by \"?\"\n",
     0,
     std::string("\0a\0?\0\n\0b\0?\0@\0?\0?\0c", 18)},
    {"Big5PlusBrokenLeadsDroppedByC",
     {"-f", "BIG5+", "-t", "UTF-8", "-c"},
     &BIG5P_BROKEN_LEADS,
     {LEAD_A4 + "dropped", LEAD_84 + "dropped", LONE_FF + "dropped", LEAD_A4_FF + "dropped"},
     "0 characters not in UTF-8\n  4 illegal sequences dropped\n",
     0,
     "a\nb@c"},
    {"Big5PlusBrokenLeadsEscaped",
     {"-f", "BIG5+", "-t", "UTF-8", "--illegal=hex"},
     &BIG5P_BROKEN_LEADS,
     {LEAD_A4 + "escaped as IL--A4", LEAD_84 + "escaped as IL--84", LONE_FF + "escaped as IL--FF",
      LEAD_A4_FF + "escaped as IL--A4IL--FF"},
     "0 characters not in UTF-8\n  4 illegal sequences escaped as IL--XX\n",
     0,
     "aIL--A4\nbIL--84@IL--FFIL--A4IL--FFc"},
    {"Big5PlusBrokenLeadStops",
     {"-f", "BIG5+", "-t", "UTF-8"},
     &BIG5P_BROKEN_LEADS,
     {},
     "illegal input sequence at position 1\n",
     1,
     "a"},
    // glibc transliterates the fullwidth letter alone.
    {"Big5PlusToAsciiTransliterated",
     {"-f", "BIG5+", "-t", "ASCII", "--illegal=discard", "--missing=translit"},
     &BIG5P_TEXT,
     {ONE + "replaced by \"?\"", ILLEGAL_80 + "dropped", MIDDLE + "replaced by \"?\"",
      FULLWIDTH_A + "transliterated to \"A\""},
     "3 characters not in ASCII\n  2 replaced by \"?\"\n  1 transliterated\n"
     "  1 illegal sequences dropped\n",
     0,
     "A?\n?A"},
};

std::string with_program_name(const std::string &summary) {
    std::string prefixed;
    size_t start = 0;
    while (start < summary.size()) {
        // One past the newline, so each piece keeps its own. For "1 character not in BIG5+\n" the
        // newline is at index 24 and the next piece starts at 25.
        size_t end = summary.find('\n', start) + 1;
        // An indented line keeps its two spaces after the one of the prefix, giving "big5pconv:
        // 1 replaced by ...".
        prefixed += "big5pconv: " + summary.substr(start, end - start);
        start = end;
    }
    return prefixed;
}

std::string expected_report(const report_case &c, const std::string &path) {
    std::string report;
    for (const std::string &line : c.lines) {
        // Most lines in the table leave out the newline, while PLACEHOLDER brings its own; adding
        // it only where it is absent lets both kinds be listed together.
        report += path + ":" + line + (line.ends_with('\n') ? "" : "\n");
    }
    // The summary covers the whole run, so it carries the program's name and no input path.
    return report + with_program_name(c.summary);
}

// gtest builds a new fixture for each test and case, so no two of them share a scratch directory.
class ProblemReport : public ::testing::TestWithParam<report_case> {
  protected:
    // Writes the file anew at each call, with the same bytes, and gives its path. The name must
    // match the one ListsEveryProblemCharacterThenTheSummary uses to build the expected report.
    std::string input_path() const { return dir_.write("input.txt", *GetParam().input); }
    std::vector<std::string> args_with(const std::string &option) const {
        std::vector<std::string> args = GetParam().args;
        args.push_back(option);
        args.push_back(input_path());
        return args;
    }

    scratch_dir dir_;
};

// Read a byte or a few at a time, characters and lines cross reads.
TEST_P(ProblemReport, ListsEveryProblemCharacterThenTheSummary) {
    const report_case &c = GetParam();
    // The expected report is the same for each size, as places must not depend on how the input is
    // cut. In reads of 3 bytes, UTF8_TEXT's syllable at bytes 5 to 7 is split after its first
    // byte, and the emoji at 9 to 12 before its last.
    for (const char *buffer_size : {"65536", "1", "3"}) {
        SCOPED_TRACE(buffer_size);
        std::vector<std::string> args = c.args;
        args.push_back(std::string("--buffer-size=") + buffer_size);
        args.push_back("--report");
        args.push_back(input_path());
        child_result run = run_converter(args);
        EXPECT_EQ(run.exit_code, c.exit_code);
        // The whole of standard error is compared, so a wrong order, a repeated line or a stray
        // message fails too.
        EXPECT_EQ(run.err, expected_report(c, dir_.file("input.txt")));
        if (!c.out.empty()) {
            EXPECT_TRUE(same_bytes(run.out, c.out));
        }
    }
}

TEST_P(ProblemReport, VerbosePrintsTheSummaryAlone) {
    const report_case &c = GetParam();
    child_result run = run_converter(args_with("-v"));
    EXPECT_EQ(run.exit_code, c.exit_code);
    // A run that stops has no counts to print, even with -v. Its summary is a single error line,
    // so one prefix is enough.
    EXPECT_EQ(run.err, c.exit_code == 0 ? with_program_name(c.summary) : "big5pconv: " + c.summary);
}

// The output must not change when a report is kept.
TEST_P(ProblemReport, WritesWhatTheRunWithoutReportWrites) {
    // The yardstick is a run of the same arguments without --report rather than the table, so this
    // holds on its own even for a case with no expected output.
    std::vector<std::string> args = GetParam().args;
    args.push_back(input_path());
    child_result plain = run_converter(args);
    child_result reported = run_converter(args_with("--report"));
    EXPECT_EQ(reported.exit_code, plain.exit_code);
    EXPECT_TRUE(same_bytes(reported.out, plain.out));
}

// The names become the ends of the test names, so gtest needs them unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(EveryKind, ProblemReport, ::testing::ValuesIn(REPORT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

class ReportDestination : public ::testing::Test {
  protected:
    scratch_dir dir_;
};

TEST_F(ReportDestination, FileTakesTheLinesAndVerboseStillCountsOnStandardError) {
    std::string input = dir_.write("in.txt", "x\xC3\xA9\n");
    std::string report = dir_.file("report.txt");
    const std::string line =
        input + ":1:2: byte 1: U+00E9 LATIN SMALL LETTER E WITH ACUTE: " + "replaced by \"?\"\n";
    const std::string summary =
        "big5pconv: 1 character not in BIG5+\nbig5pconv:   1 replaced by \"?\"\n";

    // With a file named and no -v, the summary goes into the file after the lines, and standard
    // error stays empty.
    child_result quiet = run_converter({"-f", "UTF-8", "--report=" + report, input});
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read_file(report), line + summary);

    // Writes to the same report file again. The last check below expects one copy of the line and
    // summary, so the file must be replaced, not appended to.
    child_result verbose = run_converter({"-v", "-f", "UTF-8", "--report=" + report, input});
    EXPECT_EQ(verbose.exit_code, 0);
    EXPECT_EQ(verbose.err, summary);
    EXPECT_EQ(read_file(report), line + summary);

    // On standard error the summary comes once.
    child_result both = run_converter({"-v", "-f", "UTF-8", "--report", input});
    EXPECT_EQ(both.err, line + summary);
}

// The inputs are a file and standard input, which the report calls "-". Places start over for the
// second, but the summary adds up both.
TEST_F(ReportDestination, NamesEachInputAndCountsPlacesFromItsStart) {
    std::string first = dir_.write("first.txt", "\xC3\xA9");
    child_request request;
    request.stdin_data = "ab\n\n c\xC3\xA9";
    child_result run = run_converter({"-f", "UTF-8", "--report", first, "-"}, request);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(
        run.err,
        first + ":1:1: byte 0: U+00E9 LATIN SMALL LETTER E WITH ACUTE: " + "replaced by \"?\"\n" +
            "-:3:3: byte 6: U+00E9 LATIN SMALL LETTER E WITH ACUTE: " + "replaced by \"?\"\n" +
            "big5pconv: 2 characters not in BIG5+\n" + "big5pconv:   2 replaced by \"?\"\n");
}

// What the module holds of an escape is written before the character that
// ends it, not taken for what was written for that character.
TEST_F(ReportDestination, HeldEscapeIsNotPartOfTheCharacter) {
    // NI- could begin an escape, but é follows it, so it goes out as it is; NI--41 is a whole
    // escape and becomes the byte 41, the letter A. The report must show "?" for é, not "NI-?".
    std::string input = dir_.write("in.txt", "NI-\xC3\xA9NI--41");
    child_result run = run_converter({"-f", "UTF-8", "--restore=ni", "--report", input});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "NI-?A");
    EXPECT_EQ(run.err, input + ":1:4: byte 3: U+00E9 LATIN SMALL LETTER E WITH ACUTE: " +
                           "replaced by \"?\"\n" + "big5pconv: 1 character not in BIG5+\n" +
                           "big5pconv:   1 replaced by \"?\"\n");
}

TEST_F(ReportDestination, UnwritableOrEmptyFileIsRefused) {
    std::string input = dir_.write("in.txt", "x");
    // The directory "none" is not there, so the report cannot be created.
    child_result unwritable =
        run_converter({"-f", "UTF-8", "--report=" + dir_.file("none/report.txt"), input});
    EXPECT_EQ(unwritable.exit_code, 1);
    EXPECT_TRUE(unwritable.err.starts_with("big5pconv: cannot create the report '"))
        << unwritable.err;
    // The input would convert without trouble, so empty output shows that the run ended before
    // writing any of it.
    EXPECT_EQ(unwritable.out, "");

    child_result empty = run_converter({"-f", "UTF-8", "--report=", input});
    // A bad argument ends with 2, unlike the 1 for a file that cannot be created.
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_TRUE(empty.err.starts_with("big5pconv: invalid argument '' for '--report'"))
        << empty.err;
}

}  // namespace
}  // namespace converter_test
