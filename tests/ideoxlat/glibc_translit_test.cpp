// The generator's reader of glibc's locale transliteration tables, on small
// locale files written for each test.
#include "ideoxlat/glibc_translit.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using glibc_translit::alternatives;

const char HEADER[] = "escape_char /\ncomment_char %\n";

// Gives each test an empty directory of its own. The process id in the name keeps test programs
// that run at the same time apart, and TearDown removes the directory before the next test of this
// process uses the name again.
class GlibcTranslitReaderTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("glibc_translit_test." + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string &name, const std::string &text) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is handed to the reader.
        std::ofstream(path) << text;
        return path.string();
    }

    // A locale file whose LC_CTYPE holds one translit section of body.
    std::string write_locale(const std::string &name, const std::string &body) {
        // The body must end with a newline, or translit_end would run into its last entry.
        return write(name, std::string(HEADER) + "LC_CTYPE\ntranslit_start\n" + body +
                               "translit_end\nEND LC_CTYPE\n");
    }

  private:
    fs::path dir_;
};

TEST_F(GlibcTranslitReaderTest, ReadsNamesStringsAlternativesAndEmptyForms) {
    // A semicolon separates alternatives, and a quoted string is one alternative of several
    // characters. The empty string for U+0301 counts as a form with no characters, so the list
    // expected for it holds one empty string and is not itself empty. The comment after U+2018
    // names another character, which must not become an alternative.
    const auto tables = glibc_translit::load(write_locale("C",
                                                          "<U00A2> <U0063>\n"
                                                          "<U00A3> \"<U0047><U0042><U0050>\"\n"
                                                          "<U2219> <U2022>;<U00B7>\n"
                                                          "<U00C5> \"<U0041>\";<U0041><U0041>\n"
                                                          "<U0301> \"\"\n"
                                                          "<U2018> <U0027>  % not <U0060>\n"));
    const std::map<char32_t, alternatives> expected = {
        {0x00A2, {U"c"}},        {0x00A3, {U"GBP"}}, {0x2219, {U"\u2022", U"\u00B7"}},
        {0x00C5, {U"A", U"AA"}}, {0x0301, {U""}},    {0x2018, {U"'"}},
    };
    EXPECT_EQ(tables, expected);
}

TEST_F(GlibcTranslitReaderTest, ReadsOnlyTranslitSectionsAndOnlySingleCharacterSources) {
    // The entry for U+00E9 stands before translit_start, U+00E0 is commented out, and the two
    // sources made of A and a ring are longer than one character, so none of them may appear. The
    // slash at the end of the U+00E6 line continues the string on the next line, giving "ae". The
    // second section shows that reading goes on after the first translit_end.
    const auto tables =
        glibc_translit::load(write("C", std::string(HEADER) + "LC_CTYPE\n"
                                                              "<U00E9> <U0065>\n"
                                                              "translit_start\n"
                                                              "% <U00E0> <U0061>\n"
                                                              "\"<U0041><U030A>\" <U00C5>\n"
                                                              "<U0041><U030A> <U00C5>\n"
                                                              "default_missing <U003F>\n"
                                                              "<U00E6> \"<U0061>/\n"
                                                              "<U0065>\"\n"
                                                              "translit_end\n"
                                                              "translit_start\n"
                                                              "<U00DF> \"<U0073><U0073>\"\n"
                                                              "translit_end\n"
                                                              "END LC_CTYPE\n"));
    const std::map<char32_t, alternatives> expected = {{0x00E6, {U"ae"}}, {0x00DF, {U"ss"}}};
    EXPECT_EQ(tables, expected);
}

// localedef searches a file's own entries, then its includes in order.
TEST_F(GlibcTranslitReaderTest, OwnEntriesComeBeforeIncludedOnesEachAlternativeOnce) {
    write_locale("translit_second", "<U00C4> <U0041>;\"<U0041><U0045>\"\n<U00D6> <U004F>\n");
    write_locale("translit_first", "<U00C4> \"<U0041><U0045>\"\n");
    // For U+00C4 the first include gives AE and the second A, then AE again, so the result is AE,
    // A. For U+00D6 the file's own OE precedes the included O although the include lines stand
    // above it.
    const auto tables = glibc_translit::load(
        write_locale("C",
                     "include \"translit_first\";\"\"\ninclude \"translit_second\";\"\"\n"
                     "<U00D6> \"<U004F><U0045>\"\n"));
    const std::map<char32_t, alternatives> expected = {{0x00C4, {U"AE", U"A"}},
                                                       {0x00D6, {U"OE", U"O"}}};
    EXPECT_EQ(tables, expected);
}

using GlibcTranslitReaderDeathTest = GlibcTranslitReaderTest;

// Each load runs in a child process, since the reader ends the program with status 1; the pattern
// is matched against what the child writes to stderr. The files are written by the parent
// beforehand. In the last case the file includes itself, and the reader must notice this instead
// of recursing without end.
TEST_F(GlibcTranslitReaderDeathTest, StopsAtWhatItCannotRead) {
    const std::string trailing = write_locale("trailing", "<U00A2> <U0063> x\n");
    EXPECT_EXIT(glibc_translit::load(trailing), testing::ExitedWithCode(1),
                "trailing:5: unexpected text");
    const std::string bad_name = write_locale("bad_name", "<U00A2> <U00ZZ>\n");
    EXPECT_EXIT(glibc_translit::load(bad_name), testing::ExitedWithCode(1), "bad name");
    const std::string open_string = write_locale("open_string", "<U00A2> \"<U0063>\n");
    EXPECT_EXIT(glibc_translit::load(open_string), testing::ExitedWithCode(1), "unterminated");
    const std::string missing = write_locale("missing", "include \"translit_none\";\"\"\n");
    EXPECT_EXIT(glibc_translit::load(missing), testing::ExitedWithCode(1),
                "translit_none: cannot read");
    const std::string loop = write_locale("loop", "include \"loop\";\"\"\n");
    EXPECT_EXIT(glibc_translit::load(loop), testing::ExitedWithCode(1), "includes itself");
}

// The C locale's table lives inside the C library: Ͱ and « have ASCII forms
// there, é and ♥ none (the C locale has no combining table).
TEST(GlibcBuiltinCTable, AddsAsciiFormsAfterTheFilesOnes) {
    // U+0370 already has a form that is not ASCII, so H is added behind it. U+00AB already has its
    // ASCII form and must not get it twice. U+20AC has no entry yet and gets a new one.
    std::map<char32_t, alternatives> tables = {{0x0370, {U"\u0397"}}, {0x00AB, {U"<<"}}};
    glibc_translit::add_builtin_c_ascii_forms(tables);
    EXPECT_EQ(tables.at(0x0370), (alternatives{U"\u0397", U"H"}));
    EXPECT_EQ(tables.at(0x00AB), (alternatives{U"<<"}));
    EXPECT_EQ(tables.at(0x20AC), (alternatives{U"EUR"}));
    EXPECT_EQ(tables.count(0x00E9), 0u);
    EXPECT_EQ(tables.count(0x2665), 0u);
}

}  // namespace
