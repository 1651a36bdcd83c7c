// Every option, on real text with problem pieces, from UCS-2BE and from
// UTF-8: the converter's output, status and messages are what the module
// that reads the input gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/converter/converter_harness.h"
#include "tests/support/catalog_text.h"

namespace converter_test {
namespace {

constexpr unsigned RESTORE_BOTH = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

// One row pairs command-line arguments with the behaviour bits that the module gets directly. The
// test compares the two runs, so both columns must change together. The name becomes part of the
// test's name and must be unique.
struct option_case {
    const char *name;
    std::vector<std::string> args;
    unsigned behaviour;
    bool with_fixture = false;  // "%" in args names the module loading the fixture
};

const option_case OPTION_CASES[] = {
    {"NoOptionStopsAtIllegalInput", {}, 0},
    {"IllegalStop", {"--illegal=stop"}, 0},
    {"C", {"-c"}, BEH_ILLEGAL_DISCARD | BEH_NON_ID_DISCARD},
    {"IllegalDiscard", {"--illegal=discard"}, BEH_ILLEGAL_DISCARD},
    {"IllegalReplace", {"--illegal=replace"}, BEH_ILLEGAL_REPLACE},
    {"IllegalHex", {"--illegal=hex"}, BEH_ILLEGAL_TO_HEX},
    {"MissingReplace", {"--illegal=replace", "--missing=replace"}, BEH_ILLEGAL_REPLACE},
    {"MissingDiscard",
     {"--illegal=replace", "--missing=discard"},
     BEH_ILLEGAL_REPLACE | BEH_NON_ID_DISCARD},
    {"MissingHex", {"--illegal=replace", "--missing=hex"}, BEH_ILLEGAL_REPLACE | BEH_NON_ID_TO_HEX},
    // The build tree's module, loading the tree's ideoxlat.so.1.
    {"MissingTranslitWithTreeLibrary",
     {"--illegal=replace", "--missing=translit"},
     BEH_ILLEGAL_REPLACE | BEH_NON_ID_TRANSLIT},
    {"MissingTranslitWithFixture",
     {"--module", "%", "--illegal=replace", "--missing=translit"},
     BEH_ILLEGAL_REPLACE | BEH_NON_ID_TRANSLIT,
     true},
    {"RestoreIl", {"--illegal=hex", "--restore=il"}, BEH_ILLEGAL_TO_HEX | BEH_ILLEGAL_FROM_HEX},
    {"RestoreNi", {"--illegal=hex", "--restore=ni"}, BEH_ILLEGAL_TO_HEX | BEH_NON_ID_FROM_HEX},
    {"RestoreBoth", {"--illegal=hex", "--restore=both"}, BEH_ILLEGAL_TO_HEX | RESTORE_BOTH},
    {"RestoreGivenTwice",
     {"--illegal=hex", "--restore=il", "--restore=ni"},
     BEH_ILLEGAL_TO_HEX | RESTORE_BOTH},
    {"RestoreThenStop", {"--restore=both"}, RESTORE_BOTH},
    {"LaterOptionOverridesHalfOfC",
     {"-c", "--missing=hex"},
     BEH_ILLEGAL_DISCARD | BEH_NON_ID_TO_HEX},
    {"LongFormsOfShortOptions",
     {"--from-code", "@", "--verbose", "--illegal=discard"},
     BEH_ILLEGAL_DISCARD},
    {"EveryHandlingAtOnce",
     {"--illegal=hex", "--missing=hex", "--restore=both"},
     BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX | RESTORE_BOTH},
};

// Names the case in failure messages.
void PrintTo(const option_case &c, std::ostream *os) {
    *os << c.name;
}

// "@" in a case's arguments stands for the input's encoding, "%" for the
// module loading the fixture; a case without "@" gets -f and -v.
std::vector<std::string> arguments_for(const option_case &c, const encoded_input &input,
                                       const std::string &path) {
    std::vector<std::string> args;
    // A case that contains "@" spells out its own encoding and verbosity options. Adding the short
    // forms as well would hide a long form that does nothing.
    bool names_encoding = std::find(c.args.begin(), c.args.end(), "@") != c.args.end();
    if (!names_encoding) {
        args = {"-f", input.from_code, "-v"};
    }
    for (const std::string &arg : c.args) {
        // A marker is replaced only where it is a whole argument: "--module", "%" works,
        // "--module=%" would reach the converter as it stands. A row with "%" also needs
        // with_fixture set, or the reference would run on another module.
        args.push_back(arg == "@"   ? input.from_code
                       : arg == "%" ? module_for(input.from_code, true)
                                    : arg);
    }
    args.push_back(path);
    return args;
}

class ConverterOptions : public ::testing::TestWithParam<std::tuple<option_case, std::string>> {
  protected:
    // Runs once for the suite, since the text and its files serve every case and the tests only
    // read them. The files hold the same bytes that the reference gets in memory. If the size
    // check fails, both pointers stay null, which the deletes in TearDownTestSuite accept.
    static void SetUpTestSuite() {
        ASSERT_GE(icv_test::zh_tw_utf8().size(), size_t{200000})
            << "too little text in " << icv_test::ZH_TW_CATALOGS;
        inputs_ = new input_pair(spiced_text(400000, 4000));
        dir_ = new scratch_dir();
        dir_->write("ucs2.txt", inputs_->ucs2be.bytes);
        dir_->write("utf8.txt", inputs_->utf8.bytes);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete inputs_;
    }

    // Must return a reference into inputs_, not a copy: input_path() tells the two encodings apart
    // by the address of what this returns.
    const encoded_input &input() const {
        return std::string(std::get<1>(GetParam())) == "UTF-8" ? inputs_->utf8 : inputs_->ucs2be;
    }
    std::string input_path() const {
        return dir_->file(&input() == &inputs_->utf8 ? "utf8.txt" : "ucs2.txt");
    }

    static input_pair *inputs_;
    static scratch_dir *dir_;
};

input_pair *ConverterOptions::inputs_ = nullptr;
scratch_dir *ConverterOptions::dir_ = nullptr;

TEST_P(ConverterOptions, WritesWhatTheModuleWritesAndStopsWhereItStops) {
    const option_case &c = std::get<0>(GetParam());
    // The reference runs in the test's own process with the case's bits; the converter runs as a
    // child and has to arrive at the same bits from its arguments.
    module_run reference =
        module_reference(module_for(input().from_code, c.with_fixture), c.behaviour, input().bytes);
    child_result run = run_converter(arguments_for(c, input(), input_path()));
    expect_run(run, expected_from(reference, true));
}

// GoogleTest takes only letters, digits and underscores in these names, so the encoding's dash has
// to go: row "C" with "UTF-8" becomes "C_FromUtf8".
std::string case_name(const ::testing::TestParamInfo<ConverterOptions::ParamType> &info) {
    std::string encoding = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + "_" +
           (encoding == "UTF-8" ? "FromUtf8" : "FromUcs2be");
}

// Combines every row with both encodings, so a new row is tested twice without further changes.
INSTANTIATE_TEST_SUITE_P(EveryOption, ConverterOptions,
                         ::testing::Combine(::testing::ValuesIn(OPTION_CASES),
                                            ::testing::Values("UCS-2BE", "UTF-8")),
                         case_name);

}  // namespace
}  // namespace converter_test
