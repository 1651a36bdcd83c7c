// The converter in its users' language: messages and --help in Traditional
// Chinese chosen by the locale exactly as glibc's iconv(1) chooses its own,
// and the Chinese manual documenting what the English one does.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/converter/converter_harness.h"
#include "tests/converter/terminal_text.h"

namespace converter_test {
namespace {

// Runs the converter as a child process under chosen locale environments and judges the language
// of what it prints. The locale tests put glibc's iconv through the same environment and hold both
// programs to one expected answer, so the expectations are checked against glibc itself. They
// share a zh_TW.UTF-8 locale and an empty folder, both prepared once per suite and reached through
// LOCPATH. Further tests compare whole Chinese messages, the options and line widths of the
// Chinese help, and the options and formatting of the Chinese manual.
constexpr const char MISSING_FILE[] = "/nonexistent/input";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool is_ascii(const std::string &text) {
    for (char c : text) {
        // Where char is signed, a byte of a multibyte character is negative and would pass as
        // below 0x80 without the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The language a program answered in, told by its words for "Usage" or
// "cannot open input file".
enum class answer { english, chinese, transliterated, other };

// Lets a failed EXPECT_EQ print the answer by name. The array is indexed by the enumerator's
// value, so its order must follow the enum's.
std::ostream &operator<<(std::ostream &os, answer a) {
    const char *names[] = {"english", "chinese", "transliterated (ASCII)", "other"};
    return os << names[static_cast<int>(a)];
}

// The phrases are searched before the ASCII test, since English is ASCII too. Any other pure ASCII
// text counts as transliterated, and so does empty text: a program that printed nothing gives
// transliterated, not other.
answer language_of(const std::string &text, const char *english, const char *chinese) {
    if (contains(text, english)) {
        return answer::english;
    }
    if (contains(text, chinese)) {
        return answer::chinese;
    }
    return is_ascii(text) ? answer::transliterated : answer::other;
}

answer help_language(const std::string &help) {
    return language_of(help, "Usage:", "用法");
}

answer failure_language(const std::string &message) {
    return language_of(message, "cannot open input file", "無法開啟輸入檔");
}

// zh_TW.UTF-8 compiled from glibc's sources into a folder of the test's
// own, so that LC_ALL=zh_TW.UTF-8 names an installed locale through LOCPATH.
class LocaleChoice : public ::testing::Test {
  protected:
    // Compiling the locale once serves every test of the suite. The result is kept rather than
    // checked here, so that only the tests that need the built locale fail without it and can
    // print what localedef said.
    static void SetUpTestSuite() {
        locales_ = new scratch_dir;
        no_locales_ = new scratch_dir;
        child_request localedef;
        // The output name contains a slash, so localedef writes a folder at that path instead of
        // adding to the system's archive. The folder bears the locale's name because glibc looks
        // for LOCPATH/NAME.
        localedef.argv = {"/usr/bin/localedef",         "-i", "zh_TW", "-f", "UTF-8",
                          locales_->file("zh_TW.UTF-8")};
        localedef_run_ = new child_result(run_child(localedef));
    }
    static void TearDownTestSuite() {
        delete locales_;
        delete no_locales_;
        delete localedef_run_;
    }
    // Judges by the LC_MESSAGES entry in the compiled locale, the category that selects the
    // messages' language, not by localedef's exit status.
    static bool locale_built() {
        struct stat st;
        return stat((locales_->file("zh_TW.UTF-8") + "/LC_MESSAGES").c_str(), &st) == 0;
    }

    // Static because SetUpTestSuite runs before any test object exists; they are valid from there
    // until TearDownTestSuite.
    static scratch_dir *locales_;
    static scratch_dir *no_locales_;
    static child_result *localedef_run_;
};

scratch_dir *LocaleChoice::locales_ = nullptr;
scratch_dir *LocaleChoice::no_locales_ = nullptr;
child_result *LocaleChoice::localedef_run_ = nullptr;

// Where setlocale looks for locales.
enum class locales {
    system,  // the machine's, where zh_TW.UTF-8 may or may not be installed
    built,   // LOCPATH names the folder with zh_TW.UTF-8 built by the test
    // LOCPATH names an empty folder: glibc then skips its archive, where
    // Debian installs locales, but still looks in /usr/lib/locale/NAME/.
    none,
};

struct locale_case {
    const char *name;
    std::vector<std::string> env;  // besides PATH, the whole environment
    locales found_in;
    answer expected;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name instead of
// a dump of its bytes.
void PrintTo(const locale_case &c, std::ostream *os) {
    *os << c.name;
}

// LC_ALL overrides the single LC_ variables, and those override LANG. LANGUAGE is a list of
// languages in order of preference, so xx:zh_TW passes over xx, which has no catalog, to Chinese.
// The last case sets LC_MESSAGES alone: the messages' locale is no longer C, so LANGUAGE counts,
// while LC_CTYPE stays C and limits the output to ASCII.
const locale_case LOCALE_CASES[] = {
    {"NoLocale", {}, locales::system, answer::english},
    // glibc ignores LANGUAGE while the messages' locale is C.
    {"LanguageUnderTheCLocale", {"LANGUAGE=zh_TW"}, locales::system, answer::english},
    {"LanguageUnderCUtf8", {"LANGUAGE=zh_TW", "LC_ALL=C.UTF-8"}, locales::system, answer::chinese},
    {"LanguageUnderLang", {"LANGUAGE=zh_TW", "LANG=C.UTF-8"}, locales::system, answer::chinese},
    {"LanguageListFallingBack",
     {"LANGUAGE=xx:zh_TW", "LC_ALL=C.UTF-8"},
     locales::system,
     answer::chinese},
    {"LanguageWithoutCatalogs",
     {"LANGUAGE=tlh", "LC_ALL=C.UTF-8"},
     locales::system,
     answer::english},
    {"InstalledLocale", {"LC_ALL=zh_TW.UTF-8"}, locales::built, answer::chinese},
    {"InstalledLocaleThroughLang", {"LANG=zh_TW.UTF-8"}, locales::built, answer::chinese},
    // Holds whether or not the machine has zh_TW.UTF-8.
    {"LocaleNotInstalled", {"LC_ALL=zh_TW.UTF-8"}, locales::none, answer::english},
    {"EnglishOverTheLocale",
     {"LANGUAGE=en", "LC_ALL=zh_TW.UTF-8"},
     locales::built,
     answer::english},
    // Chinese messages written in the C locale's ASCII are transliterated.
    {"ChineseInAscii",
     {"LANGUAGE=zh_TW", "LC_MESSAGES=C.UTF-8"},
     locales::system,
     answer::transliterated},
};

// LocaleChoice already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class LocaleCases : public LocaleChoice, public ::testing::WithParamInterface<locale_case> {
  protected:
    std::vector<std::string> environment() const {
        // Starts from PATH alone instead of the test's own variables, whose LANG or LANGUAGE could
        // change the answer. A system case gets no LOCPATH.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        env.insert(env.end(), GetParam().env.begin(), GetParam().env.end());
        if (GetParam().found_in == locales::built) {
            env.push_back("LOCPATH=" + locales_->path());
        } else if (GetParam().found_in == locales::none) {
            env.push_back("LOCPATH=" + no_locales_->path());
        }
        return env;
    }
    child_result run(const std::string &program, const std::vector<std::string> &args) const {
        child_request request;
        request.argv = {program};
        request.argv.insert(request.argv.end(), args.begin(), args.end());
        request.environment = environment();
        return run_child(request);
    }
};

TEST_P(LocaleCases, AnswerInTheLanguageIconvAnswersIn) {
    if (GetParam().found_in == locales::built) {
        // Without this check a failed localedef would show up as programs answering in English,
        // far from its cause.
        ASSERT_TRUE(locale_built()) << "localedef: " << *localedef_run_;
    }
    child_result iconv_help = run(ICONV_PROGRAM, {"--help"});
    // iconv serves as the probe here: Chinese help although LOCPATH names an empty folder means
    // glibc still found the locale. In the other cases an unexpected language fails the test below
    // instead of skipping it.
    if (GetParam().found_in == locales::none && help_language(iconv_help.out) == answer::chinese) {
        GTEST_SKIP() << "the locale is installed in /usr/lib/locale as a folder, which LOCPATH "
                        "does not hide: no environment here lacks it";
    }
    child_result help = run(CONVERTER_PATH, {"--help"});
    EXPECT_EQ(help.exit_code, 0) << help;
    // A failure on iconv's line points to the machine or the table's expectation, one on the next
    // line alone to the converter.
    EXPECT_EQ(help_language(iconv_help.out), GetParam().expected) << iconv_help.out;
    EXPECT_EQ(help_language(help.out), GetParam().expected) << help.out;

    // The missing file brings out an error message from each program, so catalogs are tested
    // beyond the help text. Both share the phrase that failure_language looks for.
    child_result iconv_failure = run(ICONV_PROGRAM, {"-f", "UTF-8", "-t", "UTF-8", MISSING_FILE});
    child_result failure = run(CONVERTER_PATH, {"-f", "UCS-2BE", MISSING_FILE});
    EXPECT_EQ(failure.exit_code, 1) << failure;
    EXPECT_EQ(failure_language(iconv_failure.err), GetParam().expected) << iconv_failure.err;
    EXPECT_EQ(failure_language(failure.err), GetParam().expected) << failure.err;
}

INSTANTIATE_TEST_SUITE_P(Environments, LocaleCases, ::testing::ValuesIn(LOCALE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// Chinese through LANGUAGE, which needs no installed locale.
child_result run_in_chinese(const std::vector<std::string> &args) {
    // C.UTF-8 does two things: it is not the C locale, so LANGUAGE is heeded, and its character
    // set can hold Chinese, so nothing is transliterated.
    child_request request;
    request.extra_env = {"LANGUAGE=zh_TW", "LC_ALL=C.UTF-8"};
    return run_converter(args, request);
}

struct chinese_message {
    const char *name;
    std::vector<std::string> args;
    int exit_code;
    std::string err;
};

void PrintTo(const chinese_message &c, std::ostream *os) {
    *os << c.name;
}

// Must stay above CHINESE_MESSAGES: objects in one source file are initialized in order of
// definition, and the table concatenates this string.
const std::string TRY_HELP = "請執行「big5pconv --help」以取得更多資訊。\n";

const chinese_message CHINESE_MESSAGES[] = {
    {"MissingInput",
     {"-f", "UCS-2BE", MISSING_FILE},
     1,
     "big5pconv: 無法開啟輸入檔「/nonexistent/input」：沒有此一檔案或目錄\n"},
    {"BadArgument",
     {"--illegal=maybe"},
     2,
     "big5pconv: 「--illegal」的引數「maybe」無效\n" + TRY_HELP},
    {"UnknownOption",
     {"--frobnicate"},
     2,
     "big5pconv: 無法辨識的選項「--frobnicate」\n" + TRY_HELP},
    {"ShortOptionWithoutArgument", {"-f"}, 2, "big5pconv: 選項需要引數 -- 'f'\n" + TRY_HELP},
    {"NoBig5PlusSide",
     {"-f", "UTF-8", "-t", "UTF-16"},
     1,
     "big5pconv: 不支援從「UTF-8」轉換為「UTF-16」：兩者之中必須恰好一個是 BIG5+\n"},
    {"UnknownEncoding",
     {"-f", "NO-SUCH-ENCODING"},
     1,
     "big5pconv: 不支援從「NO-SUCH-ENCODING」轉換\n"},
};

class ChineseMessages : public ::testing::TestWithParam<chinese_message> {};

TEST_P(ChineseMessages, AreWholeSentencesInChinese) {
    child_result run = run_in_chinese(GetParam().args);
    EXPECT_EQ(run.exit_code, GetParam().exit_code) << run;
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ChineseMessages, ::testing::ValuesIn(CHINESE_MESSAGES),
                         [](const auto &info) { return std::string(info.param.name); });

// GoogleTest wants one fixture class per suite. The parameterized tests run as
// Cases/ChineseMessages, so this plain TEST of the same name forms a separate suite.
TEST(ChineseMessages, IllegalInputNamesItsPosition) {
    scratch_dir dir;
    // The length is given because the bytes include NULs. 00 41 is A; D8 00 is a high surrogate
    // with nothing after it, starting at byte 2, the position the message names. A is still
    // written before the stop.
    std::string input = dir.write("input", std::string("\x00\x41\xD8\x00", 4));
    child_result run = run_in_chinese({"-f", "UCS-2BE", input});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "A");
    EXPECT_EQ(run.err, "big5pconv: 位置 2 有不合法的輸入序列\n");
}

TEST(ChineseMessages, VerboseCountsInChinese) {
    scratch_dir dir;
    // U+00E9 is non-identical in BIG5+.
    std::string input = dir.write("input", std::string("\x00\xE9\x00\x41", 4));
    child_result run = run_in_chinese({"-v", "-f", "UCS-2BE", input});
    EXPECT_EQ(run.exit_code, 0) << run;
    EXPECT_EQ(run.err,
              "big5pconv: 1 個字元不在 BIG5+ 中\n"
              "big5pconv:   1 個以「?」取代\n");
}

TEST(ChineseHelp, ListsEveryOptionWithinEightyColumns) {
    child_result english = run_converter({"--help"});
    child_result chinese = run_in_chinese({"--help"});
    ASSERT_EQ(chinese.exit_code, 0) << chinese;
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(chinese.out.rfind("用法：big5pconv [選項]... [檔案]...\n", 0), 0u) << chinese.out;
    // The first group requires the start, a space, a comma or a bracket before the hyphen, so a
    // hyphen inside a word starts no option. The second is the name alone: [--buffer-size=N gives
    // --buffer-size.
    std::regex option("(^|[ ,\\[])(--?[a-z][a-z-]*)");
    auto options_in = [&option](const std::string &text) {
        std::set<std::string> found;
        for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
            found.insert((*it)[2]);
        }
        return found;
    };
    // As sets, the two may differ in order and repetition, but an option missing from either side
    // fails.
    EXPECT_EQ(options_in(chinese.out), options_in(english.out));
    for (const std::string &line : drawn_lines(chinese.out)) {
        // Columns, not bytes, are what count: a Chinese character usually takes three bytes in
        // UTF-8 but two columns on a terminal.
        EXPECT_LE(columns_of(line), 80u) << line;
    }
}

// Both manuals: every option either documents, the same set in both.
std::set<std::string> options_documented(const std::string &manual) {
    std::set<std::string> found;
    // Manual source writes a hyphen as a backslash and a hyphen, so the name may contain both
    // characters. From \-\-buffer\-size the group takes buffer\-size, and the replacement below
    // turns it into --buffer-size.
    std::regex long_option("\\\\-\\\\-([a-z][a-z\\\\-]*)");
    for (std::sregex_iterator it(manual.begin(), manual.end(), long_option), end; it != end; ++it) {
        std::string name = std::regex_replace((*it)[1].str(), std::regex("\\\\-"), "-");
        found.insert("--" + name);
    }
    // A short option opens a .B or .BR line.
    std::regex short_option("\\n\\.BR? \\\\-([a-zA-Z])\\b");
    // The pattern's leading newline ties it to the start of a line. A long option there does not
    // match, since a backslash and not a letter follows its first hyphen.
    for (std::sregex_iterator it(manual.begin(), manual.end(), short_option), end; it != end;
         ++it) {
        found.insert("-" + (*it)[1].str());
    }
    return found;
}

TEST(ChineseManual, DocumentsTheSameOptionsAsTheEnglishOne) {
    std::set<std::string> english = options_documented(read_file(BIG5PCONV_MAN_PAGE));
    std::set<std::string> chinese = options_documented(read_file(BIG5PCONV_MAN_PAGE_ZH_TW));
    // Two empty sets would compare equal, so this catches patterns that no longer match the
    // manual's markup.
    EXPECT_GT(english.size(), 10u);
    EXPECT_EQ(chinese, english);
}

TEST(ChineseManual, FormatsWithoutWarnings) {
    child_request groff;
    // -k: preconv reads the page's UTF-8, as man(1) has it do.
    groff.argv = {"/usr/bin/groff", "-k",  "-t", "-man",
                  "-Tutf8",         "-ww", "-z", BIG5PCONV_MAN_PAGE_ZH_TW};
    child_result run = run_child(groff);
    EXPECT_EQ(run.exit_code, 0);
    // groff can exit with 0 after mere warnings, so it is the empty standard error that shows
    // there were none; -ww turns all of them on and -z suppresses the formatted page.
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace converter_test
