// UTF-8 as the source of BIG5+ through the module unit of UTF-8%BIG5+, linked
// here with the engine: its fast loop, compiled for utf8_reading and
// big5p_writing, copies runs of ASCII without the per-character step. Copies
// of its tables, whose slots the fast loop calls one character at a time, and
// the same with a source save_udata (the general path alone), must convert
// exactly as the module does, call by call, under every behaviour word and
// any output room.
#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;

namespace icv_test {
namespace {

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_fast_loop_through_slots<utf8_desc, big5p_desc>), linked_api()},
    {"GeneralPathAsTheModule", entry_points_opening_with(open_general_path<utf8_desc, big5p_desc>),
     linked_api()},
    {"StringsFastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(
         open_for_strings<open_fast_loop_through_slots<utf8_desc, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
    {"StringsGeneralPathAsTheModule",
     entry_points_opening_with(open_for_strings<open_general_path<utf8_desc, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
};

// ASCII alone and in runs, hex digits, escape prefixes and whole escapes;
// identical and non-identical characters (the transliteration fixture
// answers for some), NUL, the byte-order mark, a character beyond the BMP,
// and ill-formed sequences of each kind.
const source_units UTF8_UNITS = {
    {
        text("a"),
        text("Z"),
        text("0"),
        text("9"),
        text("F"),
        text("f"),
        text("N"),
        text("I"),
        text("L"),
        text("-"),
        text("a run of words, "),
        text("IL--E4"),
        text("NI--41"),
        text("xNI--"),
        {0x00},
        {0xC2, 0xA7},              // U+00A7
        {0xE3, 0x80, 0x80},        // U+3000
        {0xE4, 0xB8, 0x80},        // U+4E00
        {0xE9, 0xBE, 0xA5},        // U+9FA5
        {0xEF, 0xBC, 0x81},        // U+FF01
        {0xEF, 0xBF, 0xA5},        // U+FFE5
        {0xC2, 0x80},              // U+0080, non-identical
        {0xC2, 0xA0},              // U+00A0
        {0xC3, 0xA9},              // U+00E9
        {0xC3, 0x86},              // U+00C6
        {0xE2, 0x98, 0x83},        // U+2603
        {0xEA, 0xB0, 0x80},        // U+AC00
        {0xEF, 0xBF, 0xBD},        // U+FFFD
        {0xEF, 0xBB, 0xBF},        // the byte-order mark
        {0xEF, 0xBF, 0xBF},        // U+FFFF
        {0xF0, 0x9F, 0x98, 0x80},  // U+1F600
        {0x80},
        {0xC0, 0xAF},
        {0xE0, 0x80, 0x80},
        {0xED, 0xA0, 0x80},
        {0xF4, 0x90, 0x80, 0x80},
        {0xE4, 0xB8},
        {0xFF},
    },
    {0xE4, 0xB8},  // input ending inside a sequence
};

class Utf8PathComparison : public testing::TestWithParam<path_pair> {};

TEST_P(Utf8PathComparison, ConvertsAlikeCallByCall) {
    compare_paths(GetParam(), UTF8_UNITS);
}

INSTANTIATE_TEST_SUITE_P(Paths, Utf8PathComparison, testing::ValuesIn(PATH_PAIRS),
                         [](const testing::TestParamInfo<path_pair> &info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace icv_test
