// BIG5+ as the source of UCS-2BE through the module unit of BIG5+%UCS-2BE,
// linked here with the engine: its fast loop, compiled for big5p_reading and
// ucs2be_writing, converts runs of characters without the per-character
// step (modules/big5p_ucs2be_run.h). Copies of its tables, whose slots the
// fast loop calls one character at a time, and the same with a source
// save_udata (the general path alone), must convert exactly as the module
// does, call by call, under every behaviour word and any output room; and a
// byte the run must leave to the step, at every position of a run, must
// leave the module converting as the general path does.
#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;

namespace icv_test {
namespace {

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_fast_loop_through_slots<big5p_source_desc, ucs2be_target_desc>),
     linked_api()},
    {"GeneralPathAsTheModule",
     entry_points_opening_with(open_general_path<big5p_source_desc, ucs2be_target_desc>),
     linked_api()},
    {"StringsGeneralPathAsTheModule",
     entry_points_opening_with(
         open_for_strings<open_general_path<big5p_source_desc, ucs2be_target_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
};

// ASCII alone and in runs, escape prefixes and whole escapes, codes with and
// without a code point, bad trail bytes, the bytes that are no lead byte.
const source_units BIG5P_UNITS = {
    {
        text("a"),      text("0"),      text("F"),     text("N"),
        text("I"),      text("L"),      text("-"),     text("a run of words, "),
        text("IL--A4"), text("NI--41"), text("xNI--"), {0x00},
        {0xA4, 0xA4},                            // U+4E2D
        {0xA1, 0x40},                            // U+3000
        {0xA3, 0xE1},                            // a BIG5+ code beyond Big5
        {0xF9, 0xFE},   {0xA3, 0x7F},            // no code point
        {0xFE, 0x40},                            // no code point
        {0xA4, 0x30},                            // a bad trail byte
        {0xA4, 0xFF},   {0x80},         {0xFF},  // U+00FF alone
    },
    {0xA4},  // input ending after a lead byte
};

class Big5pUcs2bePathComparison : public testing::TestWithParam<path_pair> {};

TEST_P(Big5pUcs2bePathComparison, ConvertsAlikeCallByCall) {
    compare_paths(GetParam(), BIG5P_UNITS);
}

INSTANTIATE_TEST_SUITE_P(Paths, Big5pUcs2bePathComparison, testing::ValuesIn(PATH_PAIRS),
                         [](const testing::TestParamInfo<path_pair> &info) {
                             return info.param.name;
                         });

// What the run leaves to the step, amid ASCII and amid ideographs.
const bytes STOPPING_BYTES[] = {
    {0x00}, {0x80}, {0xFF}, {0xA4, 0x30}, {0xA3, 0x7F}, {0xA4, 0xFF}, {'I'}, {'N'}, {0xA4},
};

constexpr uint32_t WORDS[] = {
    0,
    BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX,
    BEH_ILLEGAL_TO_HEX,
    BEH_ILLEGAL_DISCARD,
};

// `length` characters of `fill` with `stop` at `position`.
bytes run_input(const bytes &fill, size_t length, size_t position, const bytes &stop) {
    bytes b;
    for (size_t i = 0; i < length; ++i) {
        const bytes &piece = i == position ? stop : fill;
        b.insert(b.end(), piece.begin(), piece.end());
    }
    return b;
}

// The module and the general path on fresh descriptors with the given room
// for the first call, then ample room; the size of the module's first output.
size_t expect_module_as_general_path(const bytes &input, uint32_t word, size_t room) {
    static const icv_api general =
        entry_points_opening_with(open_general_path<big5p_source_desc, ucs2be_target_desc>);
    session module(linked_api(), word);
    session reference(general, word);
    EXPECT_TRUE(module.is_open());
    EXPECT_TRUE(reference.is_open());
    if (!module.is_open() || !reference.is_open()) {
        return 0;
    }
    const call_result first = module.convert(input, room);
    expect_same(first, reference.convert(input, room), 0);
    for (size_t call = 1; call < 4; ++call) {
        expect_same(module.resume(AMPLE_ROOM), reference.resume(AMPLE_ROOM), call);
    }
    expect_same(module.flush(AMPLE_ROOM), reference.flush(AMPLE_ROOM), 4);
    return first.written.size();
}

TEST(Big5pUcs2beRun, StopsWhereTheStepWouldAtEveryPosition) {
    for (const bytes &fill : {text("a"), bytes{0xA4, 0xA4}}) {
        for (const bytes &stop : STOPPING_BYTES) {
            for (uint32_t word : WORDS) {
                for (size_t length = 1; length <= 6; ++length) {
                    for (size_t position = 0; position < length; ++position) {
                        const bytes input = run_input(fill, length, position, stop);
                        SCOPED_TRACE(testing::Message()
                                     << "word 0x" << std::hex << word << ", input " << hex(input));
                        const size_t exact = expect_module_as_general_path(input, word, AMPLE_ROOM);
                        for (size_t room = 0; room <= exact; ++room) {
                            expect_module_as_general_path(input, word, room);
                        }
                        if (testing::Test::HasFailure()) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace icv_test
