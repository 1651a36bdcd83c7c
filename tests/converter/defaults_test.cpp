// What big5pconv reads without -f, next to glibc's iconv program: the
// locale's charset (UTF-8 in the C locale, where iconv reads ASCII), the
// encoding a byte-order mark names; what -l lists; -o with a missing input;
// the width of --help.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

const std::string TEXT_UTF8 = "A\xE4\xB8\x80\n";  // "A", U+4E00, newline
// The length is given because the text holds zero bytes; built from the literal alone, this string
// would end before its first byte and be empty.
const std::string TEXT_UTF16BE("\x00\x41\x4E\x00\x00\x0A", 6);
const std::string TEXT_UTF16LE("\x41\x00\x00\x4E\x0A\x00", 6);
// U+4E00 is the two bytes A4 40 here, so the four bytes are "A", that character and the newline.
const std::string TEXT_BIG5P("\x41\xA4\x40\x0A", 4);
const std::string UTF8_MARK = "\xEF\xBB\xBF";
const std::string UTF16BE_MARK = "\xFE\xFF";
const std::string UTF16LE_MARK = "\xFF\xFE";
// Put into an output file before a run, to tell a file left alone from one written anew.
const std::string OLD_CONTENT = "kept from before\n";

// Like run_converter, it overwrites argv and passes on the rest of the request.
child_result run_iconv(const std::vector<std::string> &args, child_request request = {}) {
    request.argv = {ICONV_PROGRAM};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    return run_child(request);
}

// glibc's messages with the program name and quotes big5pconv writes.
std::string as_ours(const std::string &iconv_messages) {
    std::istringstream lines(iconv_messages);
    std::string ours;
    for (std::string line; std::getline(lines, line);) {
        std::replace(line.begin(), line.end(), '`', '\'');
        size_t name_end = line.find(": ");
        // Cuts at the first ": ", so "PROGRAM: message" becomes "big5pconv: message" whatever path
        // iconv was run by. A line without ": " keeps its text apart from the quotes, and each
        // line gets back the newline getline took.
        ours += (name_end == std::string::npos ? line : "big5pconv" + line.substr(name_end)) + "\n";
    }
    return ours;
}

// A locale and how -f is given. The converter must write the same bytes in all of these cases; the
// flag concerns iconv's result alone.
struct locale_case {
    const char *name;
    std::vector<std::string> environment;
    std::vector<std::string> from;  // {} or {"-f", ""}
    bool iconv_reads_utf8;          // false: glibc's iconv reads ASCII
};

// gtest finds this by argument-dependent lookup; without it a failure would show the struct as raw
// bytes.
void PrintTo(const locale_case &c, std::ostream *os) {
    *os << c.name;
}

// A locale that glibc cannot load leaves a program in the C locale, so UnknownLocale counts as one
// where iconv reads ASCII. Utf8LocaleFromLcCtype sets LANG to C as well, to show that LC_CTYPE
// decides over it.
const locale_case LOCALE_CASES[] = {
    {"CLocale", {"LC_ALL=C"}, {}, false},
    {"PosixLocale", {"LC_ALL=POSIX"}, {}, false},
    {"NoLocaleVariables", {}, {}, false},
    {"UnknownLocale", {"LC_ALL=xx_XX.NONSENSE"}, {}, false},
    {"Utf8Locale", {"LC_ALL=C.UTF-8"}, {}, true},
    {"Utf8LocaleFromLang", {"LANG=C.UTF-8"}, {}, true},
    {"Utf8LocaleFromLcCtype", {"LANG=C", "LC_CTYPE=C.UTF-8"}, {}, true},
    {"EmptyFromCodeInTheCLocale", {"LC_ALL=C"}, {"-f", ""}, false},
    {"EmptyFromCodeInAUtf8Locale", {"LC_ALL=C.UTF-8"}, {"-f", ""}, true},
};

class DefaultSourceEncoding : public ::testing::TestWithParam<locale_case> {
  protected:
    // gtest builds a new fixture for each test, so no scratch_dir object is shared between cases.
    scratch_dir dir_;
};

// Where glibc's iconv reads ASCII, and stops at the first other byte, the
// converter reads UTF-8.
TEST_P(DefaultSourceEncoding, IsTheLocalesCharsetAndUtf8InTheCLocale) {
    const locale_case &c = GetParam();
    std::string input = dir_.write("input", TEXT_UTF8);
    std::vector<std::string> ours_args = c.from;
    ours_args.push_back(input);
    child_result ours = run_converter(ours_args, in_environment(c.environment));
    EXPECT_EQ(ours.exit_code, 0) << ours;
    // Empty because the one character beyond ASCII has a code in BIG5+, so there is no loss to
    // warn about.
    EXPECT_EQ(ours.err, "");
    EXPECT_TRUE(same_bytes(ours.out, TEXT_BIG5P));

    std::vector<std::string> iconv_args = c.from;
    // The target is fixed to UTF-8, as iconv would otherwise take that from the locale too and the
    // case would test two things at once.
    iconv_args.insert(iconv_args.end(), {"-t", "UTF-8", input});
    child_result theirs = run_iconv(iconv_args, in_environment(c.environment));
    if (c.iconv_reads_utf8) {
        EXPECT_EQ(theirs.exit_code, 0) << theirs;
        EXPECT_EQ(theirs.out, TEXT_UTF8);
    } else {
        EXPECT_EQ(theirs.exit_code, 1) << theirs;
        // Read as ASCII, the byte E4 at offset 1 is illegal, so "A" is all that comes out before
        // the stop.
        EXPECT_EQ(theirs.out, "A");
    }
}

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Locales, DefaultSourceEncoding, ::testing::ValuesIn(LOCALE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// A locale of another charset, built in the scratch folder (LOCPATH): the
// converter decodes it as glibc's iconv program does.
TEST(DefaultSourceEncoding, IsALatin1LocalesCharset) {
    scratch_dir dir;
    child_request localedef;
    localedef.argv = {"/usr/bin/localedef",        "-i", "en_US", "-f", "ISO-8859-1",
                      dir.file("en_US.ISO-8859-1")};
    child_result made = run_child(localedef);
    // Whether the locale can be built depends on the machine, so a failure here skips the test
    // instead of failing it.
    if (made.exit_code != 0) {
        GTEST_SKIP() << "localedef cannot build en_US.ISO-8859-1 (Debian's locales package): "
                     << made;
    }
    // glibc looks for compiled locales in the LOCPATH folder, and the one built above has the name
    // LC_ALL asks for.
    std::vector<std::string> environment = {"LOCPATH=" + dir.path(), "LC_ALL=en_US.ISO-8859-1"};
    std::string input = dir.write("input", "caf\xE9\n");
    child_result theirs = run_iconv({"-t", "UTF-8", input}, in_environment(environment));
    ASSERT_EQ(theirs.exit_code, 0) << theirs;
    // Proves that the locale took effect: the lone byte E9 became "é" in UTF-8, which neither
    // ASCII nor UTF-8 input would give.
    ASSERT_EQ(theirs.out, "caf\xC3\xA9\n");
    // Converting iconv's decoding with an explicit -f UTF-8 gives the bytes that the locale-driven
    // runs below must match.
    child_result from_utf8 =
        run_converter({"-f", "UTF-8", "--missing=hex", dir.write("utf8", theirs.out)});
    ASSERT_EQ(from_utf8.exit_code, 0) << from_utf8;
    for (const std::vector<std::string> &from :
         {std::vector<std::string>{}, std::vector<std::string>{"-f", ""}}) {
        std::vector<std::string> args = from;
        args.insert(args.end(), {"--missing=hex", input});
        child_result ours = run_converter(args, in_environment(environment));
        EXPECT_EQ(ours.exit_code, 0) << ours;
        EXPECT_TRUE(same_bytes(ours.out, from_utf8.out));
        // The literal pins the result, so that two equally wrong outputs cannot pass: "é" is C3 A9
        // in UTF-8 and comes out as one NI-- escape per byte.
        EXPECT_TRUE(same_bytes(ours.out, "cafNI--C3NI--A9\n"));
    }
}

// An input with the exit code, output and complaint expected of it; the same expectation serves
// for a file and for standard input.
struct mark_case {
    const char *name;
    std::string input;
    int exit_code;
    std::string out;  // "@": what the UTF-8 module writes for the input as it is
    std::string err;
};

void PrintTo(const mark_case &c, std::ostream *os) {
    *os << c.name;
}

// Both illegal cases stop at 4: three mark bytes and "A" in UTF-8, or two mark bytes and the
// two-byte "A" in UTF-16BE. A cut-off mark names no encoding, so its bytes are read as UTF-8.
// There EF BB begins a valid sequence and is incomplete, while FE can begin none and is illegal at
// 0.
const mark_case MARK_CASES[] = {
    {"Utf8Mark", UTF8_MARK + TEXT_UTF8, 0, TEXT_BIG5P, ""},
    {"Utf16beMark", UTF16BE_MARK + TEXT_UTF16BE, 0, TEXT_BIG5P, ""},
    {"Utf16leMark", UTF16LE_MARK + TEXT_UTF16LE, 0, TEXT_BIG5P, ""},
    {"OnlyAMark", UTF16LE_MARK, 0, "", ""},
    {"NoMark", TEXT_UTF8, 0, TEXT_BIG5P, ""},
    {"Empty", "", 0, "", ""},
    // U+FEFF inside the text is a character like any other.
    {"MarkAfterTheStart", TEXT_UTF8 + UTF8_MARK, 0, "@", ""},
    {"MarkCutShort", "\xEF\xBB", 1, "",
     "big5pconv: incomplete character or shift sequence at end of buffer\n"},
    {"OneByteOfAUtf16Mark", "\xFE", 1, "", "big5pconv: illegal input sequence at position 0\n"},
    // Positions count the mark, as glibc's iconv counts it.
    {"IllegalAfterAUtf8Mark", UTF8_MARK + "A\xFF", 1, "A",
     "big5pconv: illegal input sequence at position 4\n"},
    {"IllegalAfterAUtf16beMark", UTF16BE_MARK + std::string("\x00\x41\xDC\x00", 4), 1, "A",
     "big5pconv: illegal input sequence at position 4\n"},
    {"OddByteAfterAUtf16leMark", UTF16LE_MARK + std::string("A\x00\x42", 3), 1, "A",
     "big5pconv: incomplete character or shift sequence at end of buffer\n"},
};

class ByteOrderMark : public ::testing::TestWithParam<mark_case> {
  protected:
    expected_run expected() const {
        const mark_case &c = GetParam();
        // "@" is resolved when the test runs, by giving the module the whole input, including the
        // U+FEFF at its end.
        std::string out =
            c.out == "@" ? module_reference(module_for("UTF-8"), 0, c.input).output : c.out;
        return {c.exit_code, out, c.err};
    }

    scratch_dir dir_;
};

TEST_P(ByteOrderMark, NamesTheEncodingOfAFileWithoutFromCode) {
    expect_run(run_converter({dir_.write("input", GetParam().input)}, in_environment({"LC_ALL=C"})),
               expected());
}

TEST_P(ByteOrderMark, NamesTheEncodingOfStandardInput) {
    // A UTF-8 locale here and the C locale in the file test: input without a mark is read as UTF-8
    // under both, so one table fits the two.
    child_request request = in_environment({"LC_ALL=C.UTF-8"});
    request.stdin_data = GetParam().input;
    expect_run(run_converter({}, request), expected());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ByteOrderMark, ::testing::ValuesIn(MARK_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Each file's own mark, or none, names its encoding.
TEST(ByteOrderMarks, AreReadPerFile) {
    scratch_dir dir;
    // The file without a mark follows a UTF-16LE one, so an encoding carried over from the
    // previous file would garble it.
    child_result run = run_converter(
        {dir.write("le", UTF16LE_MARK + TEXT_UTF16LE), dir.write("plain", TEXT_UTF8),
         dir.write("be", UTF16BE_MARK + TEXT_UTF16BE), dir.write("utf8", UTF8_MARK + TEXT_UTF8)},
        in_environment({"LC_ALL=C"}));
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_TRUE(same_bytes(run.out, TEXT_BIG5P + TEXT_BIG5P + TEXT_BIG5P + TEXT_BIG5P));
}

// -v counts the non-identical characters (here "é") over inputs of every encoding read.
TEST(ByteOrderMarks, VerboseCountsOverFilesOfDifferentEncodings) {
    scratch_dir dir;
    child_result run =
        run_converter({"-v", dir.write("le", UTF16LE_MARK + std::string("\xE9\x00", 2)),
                       dir.write("plain", "\xC3\xA9"),
                       dir.write("be", UTF16BE_MARK + std::string("\x00\xE9", 2))},
                      in_environment({"LC_ALL=C"}));
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.out, "???");
    // The whole of stderr is compared, so there must be one summary for the run, not one per file.
    EXPECT_EQ(run.err,
              "big5pconv: 3 characters not in BIG5+\n"
              "big5pconv:   3 replaced by \"?\"\n");
}

// With -f the mark is input of the encoding named: as ISO-8859-1, three
// letters, decoded as glibc's iconv decodes them.
TEST(ByteOrderMarks, AreInputOfTheEncodingFromCodeNames) {
    scratch_dir dir;
    std::string input = dir.write("input", UTF8_MARK + "A\n");
    child_result theirs = run_iconv({"-f", "ISO-8859-1", "-t", "UTF-8", input});
    ASSERT_EQ(theirs.exit_code, 0) << theirs;
    // Read as ISO-8859-1, EF BB BF are U+00EF, U+00BB and U+00BF, two bytes each in UTF-8. The
    // literal is split because "\xBF" directly followed by "A" would be taken as one longer hex
    // escape.
    ASSERT_EQ(theirs.out,
              "\xC3\xAF\xC2\xBB\xC2\xBF"
              "A\n");
    child_result from_utf8 =
        run_converter({"-f", "UTF-8", "--missing=hex", dir.write("utf8", theirs.out)});
    child_result ours = run_converter({"-f", "ISO-8859-1", "--missing=hex", input});
    EXPECT_EQ(ours.exit_code, 0) << ours;
    EXPECT_TRUE(same_bytes(ours.out, from_utf8.out));
    // "A" and a newline are what would remain if the mark had been dropped as a mark.
    EXPECT_NE(ours.out, "A\n");
}

// The names `iconv -l` prints, one a line or separated by commas; those
// without a "/" of their own end in "//".
std::set<std::string> iconv_names() {
    child_result listing = run_iconv({"-l"});
    // An EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(listing.exit_code, 0) << listing;
    std::set<std::string> names;
    std::istringstream lines(listing.out);
    std::string name;
    while (lines >> name) {
        // The comma goes first, since it would hide the "//" from the next check: "NAME//,"
        // becomes "NAME//" and then "NAME".
        if (name.ends_with(",")) {
            name.pop_back();
        }
        if (name.ends_with("//")) {
            name.resize(name.size() - 2);
        }
        names.insert(name);
    }
    return names;
}

TEST(EncodingList, NamesBig5PlusTheModulesFormsAndEveryEncodingOfGlibc) {
    for (const char *option : {"-l", "--list"}) {
        child_result run = run_converter({option});
        ASSERT_EQ(run.exit_code, 0) << run;
        EXPECT_EQ(run.err, "");
        std::vector<std::string> listed;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            listed.push_back(line);
        }
        const std::vector<std::string> own = {"BIG5+",    "BIG5PLUS", "BIG5-PLUS", "UCS-2BE",
                                              "UTF-8",    "UTF8",     "UTF-16LE",  "UTF16LE",
                                              "UTF-16BE", "UTF16BE"};
        // Must stop the test on failure, as the range built below reaches own.size() entries into
        // the list.
        ASSERT_GT(listed.size(), own.size());
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + own.size()), own)
            << option;
        std::set<std::string> unique(listed.begin(), listed.end());
        // The set drops repeats, so equal sizes mean that no name occurs twice.
        EXPECT_EQ(unique.size(), listed.size()) << option << ": a name listed twice";
        std::set<std::string> expected = iconv_names();
        // Checked before the converter's own names are merged in, so UTF-16LE must come from
        // iconv's listing.
        EXPECT_TRUE(expected.count("BIG5") && expected.count("UTF-16LE"));
        // Names that both sides have, such as UTF-16LE, merge into one, in line with the check
        // against repeats.
        expected.insert(own.begin(), own.end());
        EXPECT_EQ(unique, expected) << option;
    }
}

// "+" an input that converts, "!" a missing one.
struct missing_input_case {
    const char *name;
    // In command-line order, which the order of the error messages depends on.
    std::vector<std::string> inputs;
};

void PrintTo(const missing_input_case &c, std::ostream *os) {
    *os << c.name;
}

const missing_input_case MISSING_INPUT_CASES[] = {
    {"MissingFirst", {"!", "+"}},     {"MissingBetween", {"+", "!", "+"}},
    {"MissingLast", {"+", "+", "!"}}, {"TwoMissing", {"!", "+", "!"}},
    {"OnlyMissing", {"!"}},           {"AllMissing", {"!", "!"}},
};

class OutputWithAMissingInput : public ::testing::TestWithParam<missing_input_case> {
  protected:
    // The -o run of a program with the case's inputs; the output file held
    // OLD_CONTENT before.
    child_result run_with_output(bool ours, const std::string &output) {
        // Both programs start from an existing file, so the test can see whether it was replaced
        // or left alone.
        dir_.write(output, OLD_CONTENT);
        std::vector<std::string> args = {"-f", "UTF-8",          "-t", ours ? "BIG5+" : "UTF-8",
                                         "-o", dir_.file(output)};
        for (const std::string &input : GetParam().inputs) {
            // Each "+" rewrites and passes the same file, so {"+", "+", "!"} names "text" twice;
            // "missing" is never created.
            args.push_back(input == "+" ? dir_.write("text", TEXT_UTF8) : dir_.file("missing"));
        }
        return ours ? run_converter(args) : run_iconv(args);
    }

    size_t readable_inputs() const {
        return std::count(GetParam().inputs.begin(), GetParam().inputs.end(), "+");
    }

    // The expected file content: the inputs are converted one after another into one output, and a
    // count of 0 gives an empty string.
    static std::string copies(const std::string &text, size_t count) {
        std::string all;
        while (count-- > 0) {
            all += text;
        }
        return all;
    }

    scratch_dir dir_;
};

// The readable inputs are converted and written, every missing one is
// reported, the run fails; with none readable the output is left alone.
TEST_P(OutputWithAMissingInput, WritesTheOthersAsIconvDoes) {
    child_result theirs = run_with_output(false, "theirs");
    child_result ours = run_with_output(true, "ours");
    // Pins iconv's own result first, so the comparison that follows cannot pass on two runs that
    // both succeed.
    EXPECT_EQ(theirs.exit_code, 1) << theirs;
    EXPECT_EQ(ours.exit_code, theirs.exit_code) << ours;
    EXPECT_EQ(ours.out, "");
    // Comparing all of stderr checks the number, order and wording of the complaints together.
    EXPECT_EQ(ours.err, as_ours(theirs.err));
    size_t readable = readable_inputs();
    EXPECT_EQ(read_file(dir_.file("theirs")),
              readable == 0 ? OLD_CONTENT : copies(TEXT_UTF8, readable));
    EXPECT_TRUE(same_bytes(read_file(dir_.file("ours")),
                           readable == 0 ? OLD_CONTENT : copies(TEXT_BIG5P, readable)));
    std::vector<std::string> entries = dir_.entries();
    // An exact listing also shows that the run left no extra file behind. "text" is there only if
    // the case has a "+" input.
    EXPECT_EQ(entries, readable == 0 ? (std::vector<std::string>{"ours", "theirs"})
                                     : (std::vector<std::string>{"ours", "text", "theirs"}));
}

INSTANTIATE_TEST_SUITE_P(Inputs, OutputWithAMissingInput, ::testing::ValuesIn(MISSING_INPUT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

constexpr size_t TERMINAL_COLUMNS = 80;

TEST(Help, FitsEightyColumns) {
    child_result help = run_converter({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    std::istringstream lines(help.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // size() counts bytes, which equal columns for ASCII text. Tabs are ruled out below
        // because one byte of tab can fill up to eight columns.
        EXPECT_LE(line.size(), TERMINAL_COLUMNS) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
    // Without a minimum, empty help would pass, as the loop would have no line to check.
    EXPECT_GT(count, 20u);
}

}  // namespace
}  // namespace converter_test
