// Inputs and outputs that go wrong: the converter says what and where, exits
// non-zero, has written everything converted before, and leaves an existing
// -o file alone.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

// The explicit length keeps the zero bytes: built from the bare literal, the string would end at
// the leading \x00 and be empty. TEXT_BIG5P is the same three characters converted: 41, then A4
// 40, then 0A.
const std::string TEXT_UCS2BE("\x00\x41\x4E\x00\x00\x0A", 6);  // "A", U+4E00, newline
const std::string TEXT_BIG5P("\x41\xA4\x40\x0A", 4);
const std::string OLD_CONTENT = "kept from before\n";

std::string units(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Expected output taken from the module through module_reference, without the converter, for texts
// whose result should be the module's own. No behaviour flags are set by default.
std::string big5p_of(const std::string &ucs2be, unsigned behaviour = 0) {
    return module_reference(ICV_MODULE_PATH, behaviour, ucs2be).output;
}

std::string message(const std::string &text) {
    return "big5pconv: " + text + "\n";
}

// GoogleTest builds a new fixture for each test and each parameter, so every run has its own
// scratch_dir object and file names such as "text" can be reused.
class BadInput : public ::testing::Test {
  protected:
    scratch_dir dir_;
};

TEST_F(BadInput, MissingFileIsReportedAndTheOthersStillConvert) {
    std::string text = dir_.write("text", TEXT_UCS2BE);
    std::string missing = dir_.file("missing");
    // The missing file stands between two good ones: output twice over shows that a file that
    // cannot be opened is skipped, while the exit code still records the failure.
    child_result run = run_converter({"-f", "UCS-2BE", text, missing, text});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err,
              message("cannot open input file '" + missing + "': No such file or directory"));
    EXPECT_TRUE(same_bytes(run.out, TEXT_BIG5P + TEXT_BIG5P));
}

struct unreadable_case {
    const char *name;
    const char *path;  // null: a directory of the scratch folder
    const char *error;
};

const unreadable_case UNREADABLE_CASES[] = {
    {"Directory", nullptr, "Is a directory"},
    // Opens for anyone, root included, and fails on the first read.
    {"FileFailingOnRead", "/proc/self/mem", "Input/output error"},
};

// Names the case in failure messages.
void PrintTo(const unreadable_case &c, std::ostream *os) {
    *os << c.name;
}

class UnreadableInput : public BadInput, public ::testing::WithParamInterface<unreadable_case> {};

// Unlike a file that cannot be opened, one that opens and then fails on reading ends the run: the
// text appears once, and the third argument is not converted.
TEST_P(UnreadableInput, EndsTheRunAfterWhatCameBefore) {
    std::string text = dir_.write("text", TEXT_UCS2BE);
    std::string bad = GetParam().path != nullptr ? GetParam().path : dir_.file("folder");
    // Made in both cases, though only the null path uses it. It must exist before the run, or the
    // converter would meet a missing file instead.
    std::filesystem::create_directory(dir_.file("folder"));
    child_result run = run_converter({"-f", "UCS-2BE", text, bad, text});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, message("error while reading '" + bad + "': " + GetParam().error));
    EXPECT_TRUE(same_bytes(run.out, TEXT_BIG5P));
}

// The generator turns the name field into the test name, so names must be unique within the table
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, UnreadableInput, ::testing::ValuesIn(UNREADABLE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Root reads any file whatever its mode, so the converter runs as nobody.
TEST_F(BadInput, FileWithoutReadPermissionIsReported) {
    // Stays empty for an ordinary user, whose converter is then started directly; as root it
    // becomes a setpriv command line put in front of the converter's.
    std::vector<std::string> as_user;
    if (geteuid() == 0) {
        as_user = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        if (access(as_user[0].c_str(), X_OK) != 0) {
            GTEST_SKIP() << "running as root and setpriv is missing: cannot drop privileges";
        }
    }
    // The other user needs search permission on the scratch directory; without it, opening the
    // readable file would fail too.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    std::string text = dir_.write("text", TEXT_UCS2BE);
    std::string secret = dir_.write("secret", TEXT_UCS2BE);
    ASSERT_EQ(chmod(secret.c_str(), 0), 0);

    // Starts the converter without arguments under the same identity first. A failure here comes
    // from the surroundings and says nothing about how unreadable input is reported, so the test
    // is skipped.
    child_request preflight;
    preflight.argv = as_user;
    preflight.argv.push_back(CONVERTER_PATH);
    if (run_child(preflight).exit_code != 0) {
        GTEST_SKIP() << "the converter or its module is not usable by an unprivileged user";
    }
    child_request request;
    request.argv = as_user;
    // The unreadable file comes first, so the converted text in the output proves that the run
    // went on past it.
    request.argv.insert(request.argv.end(), {CONVERTER_PATH, "-f", "UCS-2BE", secret, text});
    child_result run = run_child(request);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, message("cannot open input file '" + secret + "': Permission denied"));
    EXPECT_TRUE(same_bytes(run.out, TEXT_BIG5P));
}

TEST_F(BadInput, OutputToAFullDeviceIsReported) {
    std::string text = dir_.write("text", TEXT_UCS2BE);
    child_request to_full;
    // Linux's /dev/full opens normally and fails each write with ENOSPC, so the error can only
    // show up when output is written or flushed.
    to_full.stdout_path = "/dev/full";
    child_result through_stdout = run_converter({"-f", "UCS-2BE", text}, to_full);
    EXPECT_EQ(through_stdout.exit_code, 1);
    EXPECT_EQ(through_stdout.err,
              message("cannot write to standard output: No space left on device"));

    child_result through_option = run_converter({"-f", "UCS-2BE", "-o", "/dev/full", text});
    EXPECT_EQ(through_option.exit_code, 1);
    EXPECT_EQ(through_option.err, message("cannot write to '/dev/full': No space left on device"));

    child_result help = run_converter({"--help"}, to_full);
    EXPECT_EQ(help.exit_code, 1);
    EXPECT_EQ(help.err, message("cannot write to standard output: No space left on device"));
}

// Input that stops the module, in the encoding it is given in.
struct stopping_case {
    const char *name;
    const char *from_code;
    // A std::string, because a const char * would be cut at the first zero byte of UCS-2 and
    // UTF-16 input.
    std::string input;
    std::vector<std::string> args;
    std::string out;  // what comes before the stop
    // Without the program name and newline, which message() adds.
    std::string err;
};

const stopping_case STOPPING_CASES[] = {
    {"OddFinalByte",
     "UCS-2BE",
     units({0x00, 0x41, 0x4E, 0x00, 0x00}),
     {},
     "\x41\xA4\x40",
     "incomplete character or shift sequence at end of buffer"},
    // No illegal-input handling applies to a cut-off character.
    {"OddFinalByteWithReplace",
     "UCS-2BE",
     units({0x00, 0x41, 0x00}),
     {"--illegal=replace"},
     "A",
     "incomplete character or shift sequence at end of buffer"},
    {"OddFinalByteInOneByteChunks",
     "UCS-2BE",
     units({0x00, 0x41, 0x00}),
     {"--buffer-size=1"},
     "A",
     "incomplete character or shift sequence at end of buffer"},
    // Characters of a possible escape held when the input stops are still
    // written.
    {"OddFinalByteAfterAnEscapeFragment",
     "UCS-2BE",
     units({0x00, 0x41, 0x00, 0x4E, 0x00, 0x49, 0x00, 0x2D, 0x00}),
     {"--restore=ni"},
     "ANI-",
     "incomplete character or shift sequence at end of buffer"},
    {"CutUtf8Character",
     "UTF-8",
     "ab\xE4\xB8",
     {},
     "ab",
     "incomplete character or shift sequence at end of buffer"},
    {"LoneSurrogate",
     "UCS-2BE",
     units({0x00, 0x41, 0xD8, 0x00, 0x00, 0x42}),
     {},
     "A",
     "illegal input sequence at position 2"},
    {"LoneLowSurrogateAfterTwoChunks",
     "UCS-2BE",
     units({0x00, 0x41, 0x00, 0x42, 0xDC, 0x00}),
     {"--buffer-size=3"},
     "AB",
     "illegal input sequence at position 4"},
    {"OverlongUtf8",
     "UTF-8",
     "ab\xC0\xAF"
     "c",
     {},
     "ab",
     "illegal input sequence at position 2"},
    {"Utf8CutAfterTwoChunks",
     "UTF-8",
     "ab\xE4\xB8",
     {"--buffer-size=1"},
     "ab",
     "incomplete character or shift sequence at end of buffer"},
    // Decoded by iconv(3): positions in the bytes as given.
    {"LoneSurrogateInUtf16le",
     "UTF-16LE",
     units({0x41, 0x00, 0x42, 0x00, 0x00, 0xD8, 0x43, 0x00}),
     {"--buffer-size=3"},
     "AB",
     "illegal input sequence at position 4"},
    {"CutUtf16leUnit",
     "UTF-16LE",
     units({0x41, 0x00, 0x42}),
     {},
     "A",
     "incomplete character or shift sequence at end of buffer"},
    // The end of the file tells the illegal sequence, three bytes of four,
    // from the cut character after it, whoever writes what stands for it.
    {"IllegalBeforeACutCharacterAtTheEnd",
     "UTF-8",
     "a\xF0\x9F\x89\xC3",
     {"--illegal=replace"},
     "a?",
     "incomplete character or shift sequence at end of buffer"},
    {"IllegalBeforeACutCharacterAtTheEndCounted",
     "UTF-8",
     "a\xF0\x9F\x89\xC3",
     {"--illegal=replace", "-v"},
     "a?",
     "incomplete character or shift sequence at end of buffer"},
    {"IllegalBeforeACutCharacterAtTheEndInOneByteChunks",
     "UTF-8",
     "a\xF0\x9F\x89\xC3",
     {"-c", "--illegal=hex", "--buffer-size=1"},
     "aIL--F0IL--9FIL--89",
     "incomplete character or shift sequence at end of buffer"},
    {"Big5PlusLeadByteAtTheEndCounted",
     "BIG5+",
     "a\xA4\x40\xA4",
     {"-t", "UTF-8", "-v"},
     "a\xE4\xB8\x80",
     "incomplete character or shift sequence at end of buffer"},
    {"InvalidUtf8Byte",
     "UTF-8",
     "\xE4\xB8\x80"
     "a\xFF"
     "b",
     {},
     "\xA4\x40"
     "a",
     "illegal input sequence at position 4"},
};

// Names the case in failure messages.
void PrintTo(const stopping_case &c, std::ostream *os) {
    *os << c.name;
}

class StoppingInput : public BadInput, public ::testing::WithParamInterface<stopping_case> {};

TEST_P(StoppingInput, IsReportedAfterEverythingBeforeIt) {
    const stopping_case &c = GetParam();
    std::vector<std::string> args = {"-f", c.from_code};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir_.write("input", c.input));
    child_result run = run_converter(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, message(c.err));
    EXPECT_TRUE(same_bytes(run.out, c.out));
}

INSTANTIATE_TEST_SUITE_P(Inputs, StoppingInput, ::testing::ValuesIn(STOPPING_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Bytes iconv(3) cannot decode, handled as the module handles its own
// illegal input: a code unit of the encoding at a time, so that decoding
// resumes in step, escapes spelling the bytes as given.
struct undecodable_case {
    const char *name;
    const char *from_code;
    std::string input;
    const char *handling;
    std::string out;
};

// "a", a lone surrogate, "b" in UTF-16LE; "a", a lead byte without its
// trail byte, "b" in glibc's BIG5.
const std::string LONE_SURROGATE_UTF16LE = units({0x61, 0x00, 0x00, 0xD8, 0x62, 0x00});
// The newline 0A cannot be a trail byte, so only A4 is illegal and 0A is decoded afresh, which is
// why the expected outputs keep the newline.
const std::string BAD_TRAIL_BIG5 = units({0x61, 0xA4, 0x0A, 0x62});

// The surrogate bytes 00 D8 count as one unit: replacing gives a single "?", and escaping gives
// IL--00 then IL--D8, in input order rather than as the value D800. Dropping only one byte would
// pair D8 with 62 and lose the "b".
const undecodable_case UNDECODABLE_CASES[] = {
    {"SurrogateDiscarded", "UTF-16LE", LONE_SURROGATE_UTF16LE, "--illegal=discard", "ab"},
    {"SurrogateReplaced", "UTF-16LE", LONE_SURROGATE_UTF16LE, "--illegal=replace", "a?b"},
    {"SurrogateEscaped", "UTF-16LE", LONE_SURROGATE_UTF16LE, "--illegal=hex", "aIL--00IL--D8b"},
    {"SurrogateUnderC", "UTF-16LE", LONE_SURROGATE_UTF16LE, "-c", "ab"},
    {"LeadByteReplaced", "BIG5", BAD_TRAIL_BIG5, "--illegal=replace", "a?\nb"},
    {"LeadByteEscaped", "BIG5", BAD_TRAIL_BIG5, "--illegal=hex", "aIL--A4\nb"},
};

// Names the case in failure messages.
void PrintTo(const undecodable_case &c, std::ostream *os) {
    *os << c.name;
}

class UndecodableInput : public BadInput, public ::testing::WithParamInterface<undecodable_case> {};

TEST_P(UndecodableInput, IsHandledAsTheModuleHandlesIllegalInput) {
    const undecodable_case &c = GetParam();
    for (const char *size : {"--buffer-size=1", "--buffer-size=65536"}) {
        child_result run =
            run_converter({"-f", c.from_code, c.handling, size, dir_.write("input", c.input)});
        EXPECT_EQ(run.exit_code, 0) << size;
        // An escape loses nothing.
        bool escaped = std::string(c.handling) == "--illegal=hex";
        EXPECT_EQ(run.err, loss_warning(escaped ? 0 : 1)) << size;
        EXPECT_TRUE(same_bytes(run.out, c.out)) << size;
    }
}

INSTANTIATE_TEST_SUITE_P(Handlings, UndecodableInput, ::testing::ValuesIn(UNDECODABLE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// An escape the module holds when undecodable bytes come does not reach
// across them, as it does not across the module's own illegal input.
TEST_F(BadInput, UndecodableBytesEndAnEscapeTheModuleHolds) {
    // The characters are NI--A, a lone surrogate and 4. With the surrogate discarded, its
    // neighbours would spell the complete escape NI--A4 if the module still held the first part;
    // the plain text in the output shows that they were not joined.
    std::string input = dir_.write("input", units({'N', 0x00, 'I', 0x00, '-', 0x00, '-', 0x00, 'A',
                                                   0x00, 0x00, 0xD8, '4', 0x00}));
    child_result run =
        run_converter({"-f", "UTF-16LE", "--restore=ni", "--illegal=discard", input});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(run.out, "NI--A4"));
}

// Several files: positions count from each file's start and a stop ends the
// run, both as glibc's iconv program does.
TEST_F(BadInput, PositionIsCountedWithinTheFileAsIconvCountsIt) {
    std::string first = dir_.write("first", TEXT_UCS2BE);
    // The surrogate is at offset 4 of this file; counted across the run it would be at 10, after
    // the 6 bytes of the first file.
    std::string second = dir_.write("second", units({0x00, 0x42, 0x00, 0x43, 0xD8, 0x00}));
    child_result ours = run_converter({"-f", "UCS-2BE", first, second, first});
    child_request iconv_program;
    // The installed iconv supplies the expected message and exit code, so no wording is fixed
    // here.
    iconv_program.argv = {"/usr/bin/iconv", "-f", "UCS-2BE", "-t", "UTF-8", first, second, first};
    child_result theirs = run_child(iconv_program);
    // glibc names itself by argv[0].
    size_t name_end = theirs.err.find(": ");
    // Must end the test on failure: substr(npos) in the comparison below would throw.
    ASSERT_NE(name_end, std::string::npos) << theirs.err;
    EXPECT_EQ(ours.err, "big5pconv" + theirs.err.substr(name_end));
    EXPECT_EQ(ours.exit_code, theirs.exit_code);
    EXPECT_TRUE(same_bytes(ours.out, TEXT_BIG5P + "BC"));
}

// Each file is converted on its own: an escape cut by the end of one is
// written as it stands and does not join the next.
TEST_F(BadInput, EscapeCutByTheEndOfAFileIsWrittenAsItStands) {
    std::string head = units({0x00, 'N', 0x00, 'I', 0x00, '-', 0x00, '-', 0x00, 'A'});
    // Begins with the 4 that would complete the cut escape, then has a whole one, NI--41, which
    // does become "A".
    std::string tail =
        units({0x00, '4', 0x00, 'N', 0x00, 'I', 0x00, '-', 0x00, '-', 0x00, '4', 0x00, '1'});
    child_result run = run_converter(
        {"-f", "UCS-2BE", "--restore=ni", dir_.write("head", head), dir_.write("tail", tail)});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(same_bytes(
        run.out, big5p_of(head, BEH_NON_ID_FROM_HEX) + big5p_of(tail, BEH_NON_ID_FROM_HEX)));
    // The literal pins the result independently of the module: NI--A from the first file, then 4
    // and the restored A from the second.
    EXPECT_TRUE(same_bytes(run.out, "NI--A4A"));
}

// --module is checked as the engine checks the transliteration library:
// what is no regular file is refused before it is opened (a FIFO would block
// the open), every symbol is bound at once, and an entry point must be a
// function.
struct unloadable_module_case {
    const char *name;
    const char *module;  // "FIFO" and "ABSENT" stand for files the test makes or not
    const char *err;     // after "big5pconv: ", with MODULE for the path
};

void PrintTo(const unloadable_module_case &c, std::ostream *os) {
    *os << c.name;
}

const unloadable_module_case UNLOADABLE_MODULE_CASES[] = {
    {"Missing", "ABSENT", "cannot load module 'MODULE': No such file or directory"},
    {"Fifo", "FIFO", "cannot load module 'MODULE': not a regular file"},
    {"Directory", ICV_TRANSLIT_DIRECTORY_PATH, "cannot load module 'MODULE': not a regular file"},
    {"NotAModule", ICV_TRANSLIT_FIXTURE_PATH, "module 'MODULE' lacks the function _icv_open"},
    {"EntryPointsAreData", DATA_SYMBOLS_FIXTURE_PATH,
     "module 'MODULE' lacks the function _icv_open"},
    // Lazy binding would load it and fail at the first call of that function.
    {"UndefinedFunction", ICV_TRANSLIT_UNRESOLVED_PATH,
     "cannot load module 'MODULE': MODULE: undefined symbol: "},
};

class UnloadableModule : public BadInput,
                         public ::testing::WithParamInterface<unloadable_module_case> {};

TEST_P(UnloadableModule, IsReportedWithoutOutput) {
    const unloadable_module_case &c = GetParam();
    std::string module = c.module;
    if (module == "FIFO") {
        module = dir_.file("fifo.so");
        ASSERT_EQ(mkfifo(module.c_str(), 0600), 0);
    } else if (module == "ABSENT") {
        module = dir_.file("absent.so");
    }
    child_request request;
    request.time_limit = std::chrono::seconds(10);
    child_result run = run_converter(
        {"-f", "UCS-2BE", "--module", module, dir_.write("text", TEXT_UCS2BE)}, request);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, 1) << run;
    std::string expected = c.err;
    for (size_t at; (at = expected.find("MODULE")) != std::string::npos;) {
        expected.replace(at, 6, module);
    }
    // dlerror's text ends with the symbol's mangled name.
    EXPECT_TRUE(run.err.starts_with("big5pconv: " + expected)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Modules, UnloadableModule, ::testing::ValuesIn(UNLOADABLE_MODULE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

struct unsupported_case {
    const char *name;
    std::vector<std::string> args;
    const char *err;
};

const unsupported_case UNSUPPORTED_CASES[] = {
    {"UnknownInputEncoding",
     {"-f", "NO-SUCH-ENCODING"},
     "conversion from 'NO-SUCH-ENCODING' is not supported"},
    {"UnknownOutputEncoding",
     {"-f", "BIG5+", "-t", "NO-SUCH-ENCODING"},
     "conversion to 'NO-SUCH-ENCODING' is not supported"},
    {"NeitherSideBig5Plus",
     {"-f", "UTF-8", "-t", "UTF-16"},
     "conversion from 'UTF-8' to 'UTF-16' is not supported: exactly one side must be BIG5+"},
    {"BothSidesBig5Plus",
     {"-f", "BIG5PLUS", "-t", "BIG5+"},
     "conversion from 'BIG5PLUS' to 'BIG5+' is not supported: exactly one side must be BIG5+"},
};

// Names the case in failure messages.
void PrintTo(const unsupported_case &c, std::ostream *os) {
    *os << c.name;
}

class UnsupportedConversion : public BadInput,
                              public ::testing::WithParamInterface<unsupported_case> {};

TEST_P(UnsupportedConversion, IsReportedBeforeAnyOutput) {
    std::vector<std::string> args = GetParam().args;
    args.push_back(dir_.write("text", "abc"));
    child_result run = run_converter(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, message(GetParam().err));
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Encodings, UnsupportedConversion, ::testing::ValuesIn(UNSUPPORTED_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Runs that fail with -o naming an existing file.
struct failing_output_case {
    const char *name;
    // "@" names an input that stops the module, "+" one that converts, "!" a
    // missing file.
    std::vector<std::string> args;
};

// IllegalInput names a good file first, so there is converted text when the stop comes, and it
// still must not reach the -o file. OddFinalByte passes --illegal=replace to get past the
// surrogate and fail on the last byte, which that option does not cover.
const failing_output_case FAILING_OUTPUT_CASES[] = {
    {"IllegalInput", {"+", "@"}},
    {"OddFinalByte", {"--illegal=replace", "@"}},
    {"UnloadableModule", {"--module", "!", "+"}},
};

// Names the case in failure messages.
void PrintTo(const failing_output_case &c, std::ostream *os) {
    *os << c.name;
}

class FailedRun : public BadInput, public ::testing::WithParamInterface<failing_output_case> {};

TEST_P(FailedRun, LeavesTheExistingOutputFileUntouched) {
    std::string output = dir_.write("output", OLD_CONTENT);
    // One file serves two failures: after 6 good bytes, D8 00 is a surrogate at offset 6, and the
    // final 00 at offset 8 is half a unit.
    std::string stopping = dir_.write("stopping", TEXT_UCS2BE + units({0xD8, 0x00, 0x00}));
    std::string converting = dir_.write("converting", TEXT_UCS2BE);
    std::vector<std::string> args = {"-f", "UCS-2BE", "-o", output};
    for (const std::string &arg : GetParam().args) {
        args.push_back(arg == "@"   ? stopping
                       : arg == "+" ? converting
                       : arg == "!" ? dir_.file("missing")
                                    : arg);
    }
    child_result run = run_converter(args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_file(output), OLD_CONTENT);
    // The exact list also catches a temporary file left behind. The converting file is written in
    // each case, used or not, so one list fits them all.
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"converting", "output", "stopping"}));
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedRun, ::testing::ValuesIn(FAILING_OUTPUT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BadInput, SuccessfulRunReplacesTheOutputKeepingItsMode) {
    std::string output = dir_.write("output", OLD_CONTENT);
    // 0640 differs from the 0644 a new file usually gets under the common umask 022, so a mode
    // that is not carried over shows up.
    ASSERT_EQ(chmod(output.c_str(), 0640), 0);
    child_result run =
        run_converter({"-f", "UCS-2BE", "-o", output, dir_.write("input", TEXT_UCS2BE)});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(read_file(output), TEXT_BIG5P);
    struct stat st;
    ASSERT_EQ(stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"input", "output"}));
}

TEST_F(BadInput, OutputThroughASymbolicLinkReplacesItsTarget) {
    std::string target = dir_.write("target", OLD_CONTENT);
    std::filesystem::create_symlink(target, dir_.file("link"));
    child_result run =
        run_converter({"-f", "UCS-2BE", "-o", dir_.file("link"), dir_.write("input", TEXT_UCS2BE)});
    EXPECT_EQ(run.exit_code, 0);
    // Renaming a new file over the link would leave a regular file here and the old text in the
    // target; the two checks together rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("link")));
    EXPECT_EQ(read_file(target), TEXT_BIG5P);
}

}  // namespace
}  // namespace converter_test
