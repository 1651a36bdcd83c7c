// UTF-16 as the source of BIG5+ through the module unit of UTF-16LE%BIG5+
// or UTF-16BE%BIG5+ (UTF16_LITTLE_ENDIAN says which), linked here with the
// engine: its fast loop converts runs of units straight from the code index.
// Copies of its tables, whose slots the fast loop calls one character at a
// time, and the general path alone, must convert exactly as the module does,
// call by call, under every behaviour word and any output room.
#include <gtest/gtest.h>

#include <utility>

#include "encodings/BIG5+.h"
#include "encodings/UTF-16.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;

namespace icv_test {
namespace {

#if UTF16_LITTLE_ENDIAN
constexpr const encoding_desc &SOURCE = utf16le_desc;
#else
constexpr const encoding_desc &SOURCE = utf16be_desc;
#endif

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_fast_loop_through_slots<SOURCE, big5p_desc>), linked_api()},
    {"GeneralPathAsTheModule", entry_points_opening_with(open_general_path<SOURCE, big5p_desc>),
     linked_api()},
    {"StringsFastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_for_strings<open_fast_loop_through_slots<SOURCE, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
    {"StringsGeneralPathAsTheModule",
     entry_points_opening_with(open_for_strings<open_general_path<SOURCE, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
};

// Big-endian units, swapped for UTF-16LE.
bytes in_source_order(bytes units) {
#if UTF16_LITTLE_ENDIAN
    for (size_t i = 0; i + 1 < units.size(); i += 2) {
        std::swap(units[i], units[i + 1]);
    }
#endif
    return units;
}

// ASCII, escape letters and whole escapes; identical and non-identical
// characters, NUL, the byte-order mark, pairs, lone and reversed surrogates,
// U+FFFF.
source_units utf16_units() {
    source_units units{{}, in_source_order({0xD8, 0x3D})};
    for (const char *ascii : {"a", "Z", "0", "9", "F", "f", "N", "I", "L", "-", "a run of words, ",
                              "IL--E4", "NI--41", "xNI--"}) {
        bytes b;
        for (const char *c = ascii; *c != '\0'; ++c) {
            b.push_back(0);
            b.push_back(static_cast<unsigned char>(*c));
        }
        units.units.push_back(in_source_order(b));
    }
    for (const bytes &unit : std::initializer_list<bytes>{{0x00, 0x00},
                                                          {0x00, 0xA7},
                                                          {0x30, 0x00},
                                                          {0x4E, 0x00},
                                                          {0x9F, 0xA5},
                                                          {0xFF, 0x01},
                                                          {0xFF, 0xE5},
                                                          {0x00, 0x80},
                                                          {0x00, 0xE9},
                                                          {0x00, 0xC6},
                                                          {0x26, 0x03},
                                                          {0xAC, 0x00},
                                                          {0xFF, 0xFD},
                                                          {0xFE, 0xFF},
                                                          {0xFF, 0xFF},
                                                          {0xFF, 0xFE},
                                                          {0xD8, 0x3D, 0xDE, 0x00},
                                                          {0xD8, 0x47, 0xDD, 0x53},
                                                          {0xD8, 0x00},
                                                          {0xDC, 0x00},
                                                          {0xDF, 0xFF}}) {
        units.units.push_back(in_source_order(unit));
    }
    return units;
}

class Utf16PathComparison : public testing::TestWithParam<path_pair> {};

TEST_P(Utf16PathComparison, ConvertsAlikeCallByCall) {
    compare_paths(GetParam(), utf16_units());
}

INSTANTIATE_TEST_SUITE_P(Paths, Utf16PathComparison, testing::ValuesIn(PATH_PAIRS),
                         [](const testing::TestParamInfo<path_pair> &info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace icv_test
