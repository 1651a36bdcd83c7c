// BIG5+ as the source through the module unit of BIG5+%UTF-8 or
// BIG5+%UCS-2BE (big5p_source_pair.h), linked here with the engine: its fast
// loop, compiled for big5p_reading and the target's writing slots, converts
// runs of characters from its index of stored bytes. Copies of its tables,
// whose slots the fast loop calls one character at a time, and the same with
// a source save_udata (the general path alone), must convert exactly as the
// module does, call by call, under every behaviour word and any output room.
#include <gtest/gtest.h>

#include "generic_iconv/translit.h"
#include "tests/engine/big5p_source_pair.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;

namespace icv_test {
namespace {

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_fast_loop_through_slots<big5p_source_desc, BIG5P_TARGET>),
     linked_api()},
    {"GeneralPathAsTheModule",
     entry_points_opening_with(open_general_path<big5p_source_desc, BIG5P_TARGET>), linked_api()},
    {"StringsFastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(
         open_for_strings<open_fast_loop_through_slots<big5p_source_desc, BIG5P_TARGET>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
    {"StringsGeneralPathAsTheModule",
     entry_points_opening_with(
         open_for_strings<open_general_path<big5p_source_desc, BIG5P_TARGET>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
};

// ASCII alone and in runs (16 bytes and more among them), hex digits,
// escape prefixes and whole escapes; codes written as two and three UTF-8
// bytes, codes without a character, bad trail bytes, NUL, 0x80, 0xFF and a
// lead byte followed by ASCII.
const source_units BIG5P_UNITS = {
    {
        text("a"),
        text("Z"),
        text("0"),
        text("F"),
        text("N"),
        text("I"),
        text("L"),
        text("-"),
        text("a run of words, "),
        text("sixteen letters!and more"),
        text("IL--E4"),
        text("NI--41"),
        text("xNI--"),
        {0x00},
        {0xA4, 0x40},  // U+4E00
        {0xA4, 0xA4},  // U+4E2D
        {0xA1, 0x40},  // U+3000
        {0xA1, 0xB1},  // U+00A7, two bytes of UTF-8
        {0xA3, 0x44},  // U+0391
        {0xF9, 0xFE},  // U+2588
        {0x81, 0x40},  // U+8488
        {0xFE, 0xA0},  // U+5318
        {0x84, 0x40},  // no character: 84 illegal alone, then "@"
        {0xA4, 0x20},  // lead bytes illegal alone before ASCII
        {0xA4, 0x7F},
        {0xA4, 0xFF},  // illegal together
        {0x84, 0xA1},
        {0x80},
        {0xFF},  // illegal alone
        {0xA4},  // a lead byte: with what follows, a trail byte or not
    },
    {0xA4},  // input ending inside a code
};

class BIG5P_PAIR_PATHS_SUITE : public testing::TestWithParam<path_pair> {};

TEST_P(BIG5P_PAIR_PATHS_SUITE, ConvertsAlikeCallByCall) {
    compare_paths(GetParam(), BIG5P_UNITS);
}

BIG5P_INSTANTIATE_TEST_SUITE_P(Paths, BIG5P_PAIR_PATHS_SUITE, testing::ValuesIn(PATH_PAIRS),
                               [](const testing::TestParamInfo<path_pair> &info) {
                                   return info.param.name;
                               });

}  // namespace
}  // namespace icv_test
