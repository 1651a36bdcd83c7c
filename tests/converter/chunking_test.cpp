// Chunk boundaries anywhere: inside UCS-2 units, inside UTF-8 characters
// and inside hex escapes the module holds between calls. The output must be
// what one module call over the whole input gives.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/converter/converter_harness.h"

namespace converter_test {
namespace {

constexpr unsigned RESTORE_BOTH = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

struct handling_case {
    const char *name;
    std::vector<std::string> args;
    unsigned behaviour;
};

const handling_case HANDLINGS[] = {
    // Every escape is 12 UCS-2BE bytes or 6 UTF-8 bytes, so most sizes below
    // cut them, and the module holds their start over to the next call.
    {"EscapesWrittenAndRestored",
     {"--illegal=hex", "--missing=hex", "--restore=both"},
     BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX | RESTORE_BOTH},
    // The stop's position must count every chunk before it.
    {"StopAtIllegalInput", {"--restore=both"}, RESTORE_BOTH},
};

// Names the case in failure messages.
void PrintTo(const handling_case &c, std::ostream *os) {
    *os << c.name;
}

// Sizes that cut units (odd), escapes (below 12) and UTF-8 characters (not
// multiples of 3), and two that cut little.
constexpr size_t BUFFER_SIZES[] = {1, 2, 3, 5, 7, 11, 12, 13, 4093, 65536};

class ChunkBoundaries
    : public ::testing::TestWithParam<std::tuple<size_t, handling_case, std::string>> {
  protected:
    static void SetUpTestSuite() {
        inputs_ = new input_pair(spiced_text(24000, 300));
        dir_ = new scratch_dir();
        dir_->write("UCS-2BE", inputs_->ucs2be.bytes);
        dir_->write("UTF-8", inputs_->utf8.bytes);
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete inputs_;
    }

    size_t buffer_size() const { return std::get<0>(GetParam()); }
    const handling_case &handling() const { return std::get<1>(GetParam()); }
    std::string encoding() const { return std::get<2>(GetParam()); }
    const encoded_input &input() const {
        return encoding() == "UTF-8" ? inputs_->utf8 : inputs_->ucs2be;
    }

    static input_pair *inputs_;
    static scratch_dir *dir_;
};

input_pair *ChunkBoundaries::inputs_ = nullptr;
scratch_dir *ChunkBoundaries::dir_ = nullptr;

TEST_P(ChunkBoundaries, GiveTheOutputOfOneModuleCall) {
    module_run reference =
        module_reference(module_for(encoding()), handling().behaviour, input().bytes);
    std::vector<std::string> args = {"-v", "-f", encoding(),
                                     "--buffer-size=" + std::to_string(buffer_size())};
    args.insert(args.end(), handling().args.begin(), handling().args.end());
    args.push_back(dir_->file(encoding()));
    expect_run(run_converter(args), expected_from(reference, true));
}

std::string boundary_name(const ::testing::TestParamInfo<ChunkBoundaries::ParamType> &info) {
    std::string encoding = std::get<2>(info.param);
    return std::string(std::get<1>(info.param).name) + "_Buffer" +
           std::to_string(std::get<0>(info.param)) +
           (encoding == "UTF-8" ? "_FromUtf8" : "_FromUcs2be");
}

INSTANTIATE_TEST_SUITE_P(EverySize, ChunkBoundaries,
                         ::testing::Combine(::testing::ValuesIn(BUFFER_SIZES),
                                            ::testing::ValuesIn(HANDLINGS),
                                            ::testing::Values("UCS-2BE", "UTF-8")),
                         boundary_name);

// UCS-2BE units, high byte first.
std::string ucs2be_units(const std::u16string &units) {
    std::string s;
    for (char16_t u : units) {
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xFF);
    }
    return s;
}

// A call after one that left the start of an escape held must leave room
// for those characters, which the module writes when the escape fails, on
// top of the most its own input can take: here every other character writes
// that most (U+00ED, which the fixture turns into a full buffer of two-byte
// codes). Starts of every length, after counts of such characters that end
// the calls at every place around them.
TEST(HeldEscape, LeavesRoomForItsCharactersInTheNextCall) {
    constexpr unsigned BEHAVIOUR = BEH_NON_ID_TRANSLIT | RESTORE_BOTH;
    const std::u16string longest(1, u'\u00ED');
    scratch_dir dir;
    for (size_t start = 1; start <= 5; ++start) {
        for (size_t before = 110; before <= 130; ++before) {
            std::u16string units;
            for (size_t i = 0; i < before; ++i) {
                units += longest;
            }
            units += std::u16string(u"IL--4").substr(0, start);
            for (size_t i = 0; i < 200; ++i) {
                units += longest;
            }
            const std::string input = ucs2be_units(units);
            SCOPED_TRACE(testing::Message() << before << " before an escape start of " << start);
            module_run reference = module_reference(module_for("UCS-2BE", true), BEHAVIOUR, input);
            ASSERT_EQ(reference.result, before + 200) << "each one transliterated";
            child_result run = run_converter(
                {"-f", "UCS-2BE", std::string("--module=") + module_for("UCS-2BE", true),
                 "--missing=translit", "--restore=both", "--buffer-size=4096",
                 dir.write("input", input)});
            expected_run expected = expected_from(reference, false);
            // The transliterated characters are told at the end.
            expected.err += loss_warning(reference.result);
            expect_run(run, expected);
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// Calls take a whole chunk however little the output buffer writes at a
// time: a chunk of characters that each write the most any character can
// must find room for all of it, in the chunk of the default size and in
// one of a different alignment.
TEST(WorstCaseChunk, FitsOneCall) {
    constexpr unsigned BEHAVIOUR = BEH_NON_ID_TRANSLIT;
    constexpr size_t CHARACTERS = 40000;  // past one chunk of 64 KiB
    const std::string input = ucs2be_units(std::u16string(CHARACTERS, u'\u00ED'));
    module_run reference = module_reference(module_for("UCS-2BE", true), BEHAVIOUR, input);
    ASSERT_EQ(reference.result, CHARACTERS) << "each one transliterated";
    scratch_dir dir;
    const std::string file = dir.write("input", input);
    for (const char *buffer : {"--buffer-size=65536", "--buffer-size=65534"}) {
        SCOPED_TRACE(buffer);
        child_result run =
            run_converter({"-f", "UCS-2BE", std::string("--module=") + module_for("UCS-2BE", true),
                           "--missing=translit", buffer, file});
        expected_run expected = expected_from(reference, false);
        expected.err += loss_warning(reference.result);
        expect_run(run, expected);
    }
}

// Standard input from a pipe written a few bytes at a time: reads come back
// short and uneven, wherever the writer paused.
class PipedInput : public ::testing::TestWithParam<const char *> {};

TEST_P(PipedInput, WrittenInPiecesGivesTheOutputOfOneModuleCall) {
    input_pair inputs = spiced_text(3000, 100);
    const encoded_input &input = std::string(GetParam()) == "UTF-8" ? inputs.utf8 : inputs.ucs2be;
    unsigned behaviour = BEH_ILLEGAL_TO_HEX | BEH_NON_ID_TO_HEX | RESTORE_BOTH;
    module_run reference = module_reference(module_for(GetParam()), behaviour, input.bytes);
    child_request request;
    request.stdin_data = input.bytes;
    request.stdin_piece = 7;
    child_result run = run_converter(
        {"-f", GetParam(), "--illegal=hex", "--missing=hex", "--restore=both", "-"}, request);
    expect_run(run, expected_from(reference, false));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, PipedInput, ::testing::Values("UCS-2BE", "UTF-8"),
                         [](const auto &info) {
                             return std::string(info.param) == "UTF-8" ? "FromUtf8" : "FromUcs2be";
                         });

}  // namespace
}  // namespace converter_test
