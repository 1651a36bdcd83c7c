// The engine runs the module's own pair through the fast loop compiled for its
// codec functions, other tables through the same loop calling their slots,
// and tables with private data to save through the general path alone.
// Copies of the module's tables, the four slots of the per-character step
// replaced by functions that call the originals, and the same with a source
// save_udata that does nothing, must convert exactly as the module does: same
// bytes, results, errors and pointers, call by call, under every behaviour
// word and any output room. With a writer that reports E2BIG after writing
// its bytes, the fast loop and the general path must agree with each other.
#include <errno.h>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"

namespace icv_test {
namespace {

using ucs2be_slots = counted_slots<ucs2be_desc, big5p_desc>;

// Writes the character, then reports E2BIG when it left less room than a
// BIG5+ code takes: its bytes stay written, the character unconsumed.
int32_t output_reporting_e2big_after_writing(generic_iconv_state *st, uint32_t inc,
                                             unsigned char *outbuf, size_t left) {
    const int32_t written = ucs2be_slots::output(st, inc, outbuf, left);
    if (written > 0 && left - static_cast<size_t>(written) < BIG5P_CODE_BYTES) {
        st->_errno = E2BIG;
    }
    return written;
}

const encoding_desc &target_reporting_e2big_after_writing() {
    static const encoding_desc desc = [] {
        encoding_desc d = copied_target<ucs2be_desc, big5p_desc>();
        d.output_char = output_reporting_e2big_after_writing;
        return d;
    }();
    return desc;
}

void *open_fast_loop_with_late_e2big(int flags, void * /*reserved*/) {
    return open_with(copied_source<ucs2be_desc, big5p_desc>(),
                     target_reporting_e2big_after_writing(), flags);
}

void *open_general_path_with_late_e2big(int flags, void * /*reserved*/) {
    return open_with(copied_source_with_save<ucs2be_desc, big5p_desc>(),
                     target_reporting_e2big_after_writing(), flags);
}

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(open_fast_loop_through_slots<ucs2be_desc, big5p_desc>),
     linked_api()},
    {"GeneralPathAsTheModule",
     entry_points_opening_with(open_general_path<ucs2be_desc, big5p_desc>), linked_api()},
    {"FastLoopAsGeneralPathWhenTheWriterReportsE2bigAfterWriting",
     entry_points_opening_with(open_fast_loop_with_late_e2big),
     entry_points_opening_with(open_general_path_with_late_e2big)},
    {"StringsFastLoopThroughTheSlotsAsTheModule",
     entry_points_opening_with(
         open_for_strings<open_fast_loop_through_slots<ucs2be_desc, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
    {"StringsGeneralPathAsTheModule",
     entry_points_opening_with(open_for_strings<open_general_path<ucs2be_desc, big5p_desc>>),
     entry_points_opening_with(open_for_strings<_icv_open_attr>)},
};

// ASCII, hex digits and escape prefixes, identical and non-identical
// characters (the transliteration fixture answers for some), NUL, the
// byte-order mark and illegal units.
constexpr uint16_t UNITS[] = {
    'a',    'Z',    '0',    '9',    'F',    'f',    'N',    'I',    'L',    '-',
    0x0000, 0x00A7, 0x3000, 0x4E00, 0x9FA5, 0xFF01, 0xFFE5, 0x0080, 0x00A0, 0x00E9,
    0x00C6, 0x2603, 0xAC00, 0xFFFD, 0xFEFF, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF,
};

const source_units &ucs2be_units() {
    static const source_units source = [] {
        source_units s;
        for (uint16_t u : UNITS) {
            s.units.push_back(ucs2({u}));
        }
        s.cut = {0x4E};  // input ending inside a unit
        return s;
    }();
    return source;
}

class PathComparison : public testing::TestWithParam<path_pair> {};

TEST_P(PathComparison, ConvertsAlikeCallByCall) {
    compare_paths(GetParam(), ucs2be_units());
}

INSTANTIATE_TEST_SUITE_P(Paths, PathComparison, testing::ValuesIn(PATH_PAIRS),
                         [](const testing::TestParamInfo<path_pair> &info) {
                             return info.param.name;
                         });

// A writer that reports E2BIG after writing: its bytes stay written and the
// character is not consumed, on either path, for groups of one inc (a
// BIG5+ code, the replacement of a non-identical character) and of several (a
// hex escape).
struct late_e2big_case {
    const char *name;
    icv_open_attr_fn open_attr;
    uint32_t flags;
    bytes input;
    size_t room;
    bytes written;
    size_t in_left;
};

void PrintTo(const late_e2big_case &c, std::ostream *os) {
    *os << c.name;
}

const late_e2big_case LATE_E2BIG_CASES[] = {
    {"FastLoopKeepsTheBytesOfTheCharacter", open_fast_loop_with_late_e2big, 0,
     ucs2({0x0041, 0x4E00}), 2, text("A"), 4},
    {"GeneralPathKeepsTheBytesOfTheCharacter", open_general_path_with_late_e2big, 0,
     ucs2({0x0041, 0x4E00}), 2, text("A"), 4},
    {"FastLoopKeepsTheReplacement", open_fast_loop_with_late_e2big, 0, ucs2({0xAC00, 0x4E00}), 2,
     text("?"), 4},
    {"GeneralPathKeepsTheReplacement", open_general_path_with_late_e2big, 0, ucs2({0xAC00, 0x4E00}),
     2, text("?"), 4},
    {"FastLoopKeepsTheBytesOfAnEscape", open_fast_loop_with_late_e2big, BEH_NON_ID_TO_HEX,
     ucs2({0x00E9}), 12, text("NI--00NI--E9"), 2},
    {"GeneralPathKeepsTheBytesOfAnEscape", open_general_path_with_late_e2big, BEH_NON_ID_TO_HEX,
     ucs2({0x00E9}), 12, text("NI--00NI--E9"), 2},
};

class WriterReportingE2bigAfterWriting : public testing::TestWithParam<late_e2big_case> {};

TEST_P(WriterReportingE2bigAfterWriting, EndsTheCallWithTheCharacterUnconsumed) {
    const late_e2big_case &c = GetParam();
    const icv_api api = entry_points_opening_with(c.open_attr);
    session s(api, c.flags);
    ASSERT_TRUE(s.is_open());
    const call_result r = s.convert(c.input, c.room);
    EXPECT_EQ(r.result, ICV_FAILED);
    EXPECT_EQ(r.error, E2BIG);
    EXPECT_EQ(hex(r.written), hex(c.written));
    EXPECT_EQ(r.in_left, c.in_left);
    EXPECT_TRUE(r.guard_intact);
    EXPECT_TRUE(r.past_output_intact);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, WriterReportingE2bigAfterWriting,
                         testing::ValuesIn(LATE_E2BIG_CASES),
                         [](const testing::TestParamInfo<late_e2big_case> &info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace icv_test
