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
#include <stdlib.h>

#include <gtest/gtest.h>

#include <random>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr unsigned CASES = 300;
constexpr size_t MAX_UNITS = 40;
constexpr size_t AMPLE_ROOM = 4096;

// Calls made through the copied tables' slots.
size_t slot_calls = 0;

int32_t read_through_table(generic_iconv_state *st, const unsigned char *inbuf, size_t left,
                           uint32_t *inc) {
    ++slot_calls;
    return ucs2be_desc.read_char(st, inbuf, left, inc);
}

int32_t inc_to_ucs4_through_table(uint32_t *ucs4, size_t *len, uint32_t inc) {
    ++slot_calls;
    return ucs2be_desc.inc_to_ucs4(ucs4, len, inc);
}

int32_t ucs4_to_inc_through_table(uint32_t *inc, const uint32_t *ucs4, size_t len) {
    ++slot_calls;
    return big5p_desc.ucs4_to_inc(inc, ucs4, len);
}

int32_t output_through_table(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                             size_t left) {
    ++slot_calls;
    return big5p_desc.output_char(st, inc, outbuf, left);
}

// Writes the character, then reports E2BIG when it left less room than a
// BIG5+ code takes: its bytes stay written, the character unconsumed.
int32_t output_reporting_e2big_after_writing(generic_iconv_state *st, uint32_t inc,
                                             unsigned char *outbuf, size_t left) {
    ++slot_calls;
    const int32_t written = big5p_desc.output_char(st, inc, outbuf, left);
    if (written > 0 && left - static_cast<size_t>(written) < BIG5P_CODE_BYTES) {
        st->_errno = E2BIG;
    }
    return written;
}

void save_nothing(void * /*udata*/) {}

encoding_desc source_through_table() {
    encoding_desc d = ucs2be_desc;
    d.read_char = read_through_table;
    d.inc_to_ucs4 = inc_to_ucs4_through_table;
    return d;
}

const encoding_desc &copied_source() {
    static const encoding_desc desc = source_through_table();
    return desc;
}

const encoding_desc &copied_source_with_save() {
    static const encoding_desc desc = [] {
        encoding_desc d = source_through_table();
        d.save_udata = save_nothing;
        return d;
    }();
    return desc;
}

const encoding_desc &copied_target() {
    static const encoding_desc desc = [] {
        encoding_desc d = big5p_desc;
        d.ucs4_to_inc = ucs4_to_inc_through_table;
        d.output_char = output_through_table;
        return d;
    }();
    return desc;
}

const encoding_desc &target_reporting_e2big_after_writing() {
    static const encoding_desc desc = [] {
        encoding_desc d = copied_target();
        d.output_char = output_reporting_e2big_after_writing;
        return d;
    }();
    return desc;
}

// _icv_open_attr with the given tables in place of the module's.
void *open_with(const encoding_desc &from, const encoding_desc &to, int flags) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        return icv_open_failure();
    }
    st->from_enc = &from;
    st->to_enc = &to;
    if (_generic_iconv_open(st) == 0) {
        _icv_close(st);
        return icv_open_failure();
    }
    st->flags = static_cast<uint32_t>(flags);
    return st;
}

void *open_fast_loop_through_slots(int flags, void * /*reserved*/) {
    return open_with(copied_source(), copied_target(), flags);
}

void *open_general_path(int flags, void * /*reserved*/) {
    return open_with(copied_source_with_save(), copied_target(), flags);
}

void *open_fast_loop_with_late_e2big(int flags, void * /*reserved*/) {
    return open_with(copied_source(), target_reporting_e2big_after_writing(), flags);
}

void *open_general_path_with_late_e2big(int flags, void * /*reserved*/) {
    return open_with(copied_source_with_save(), target_reporting_e2big_after_writing(), flags);
}

constexpr icv_api entry_points_opening_with(icv_open_attr_fn open_attr) {
    return {nullptr, open_attr, _icv_close, _icv_iconv, _icv_iconvctl, _icv_iconvstr};
}

// Two ways to convert that must agree call by call.
struct path_pair {
    const char *name;
    icv_api path;
    icv_api reference;
};

void PrintTo(const path_pair &p, std::ostream *os) {
    *os << p.name;
}

const path_pair PATH_PAIRS[] = {
    {"FastLoopThroughTheSlotsAsTheModule", entry_points_opening_with(open_fast_loop_through_slots),
     linked_api()},
    {"GeneralPathAsTheModule", entry_points_opening_with(open_general_path), linked_api()},
    {"FastLoopAsGeneralPathWhenTheWriterReportsE2bigAfterWriting",
     entry_points_opening_with(open_fast_loop_with_late_e2big),
     entry_points_opening_with(open_general_path_with_late_e2big)},
};

// ASCII, hex digits and escape prefixes, characters BIG5+ has and lacks
// (the transliteration fixture answers for some), NUL, the byte-order mark
// and illegal units.
constexpr uint16_t UNITS[] = {
    'a',    'Z',    '0',    '9',    'F',    'f',    'N',    'I',    'L',    '-',
    0x0000, 0x00A7, 0x3000, 0x4E00, 0x9FA5, 0xFF01, 0xFFE5, 0x0080, 0x00A0, 0x00E9,
    0x00C6, 0x2603, 0xAC00, 0xFFFD, 0xFEFF, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF,
};

constexpr uint32_t BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};

constexpr size_t ROOMS[] = {1, 2, 3, 5, 12, 64, AMPLE_ROOM};

struct case_data {
    bytes input;
    uint32_t flags;
    std::vector<size_t> rooms;  // one per call until the input is done
};

case_data make_case(std::mt19937 &rng) {
    case_data c;
    const size_t units = std::uniform_int_distribution<size_t>(1, MAX_UNITS)(rng);
    for (size_t i = 0; i < units; ++i) {
        const uint16_t u = UNITS[rng() % std::size(UNITS)];
        c.input.push_back(static_cast<unsigned char>(u >> 8));
        c.input.push_back(static_cast<unsigned char>(u & 0xFF));
    }
    if (rng() % 4 == 0) {
        c.input.push_back(0x4E);  // input ending inside a unit
    }
    c.flags = 0;
    for (uint32_t bit : BITS) {
        if (rng() % 3 == 0) {
            c.flags |= bit;
        }
    }
    for (size_t i = 0; i < units + 2; ++i) {
        c.rooms.push_back(ROOMS[rng() % std::size(ROOMS)]);
    }
    return c;
}

void expect_same(const call_result &path, const call_result &reference, size_t call) {
    SCOPED_TRACE(testing::Message() << "call " << call);
    EXPECT_EQ(hex(path.written), hex(reference.written));
    EXPECT_EQ(path.result, reference.result);
    EXPECT_EQ(path.error, reference.error);
    EXPECT_EQ(path.in_left, reference.in_left);
    EXPECT_EQ(path.room_left, reference.room_left);
    EXPECT_TRUE(path.guard_intact);
    EXPECT_TRUE(reference.guard_intact);
}

// Converts until the input is used up or a call fails other than for room,
// then flushes; every call must match.
void compare_runs(const path_pair &paths, const case_data &c) {
    session path(paths.path, c.flags);
    session reference(paths.reference, c.flags);
    ASSERT_TRUE(path.is_open());
    ASSERT_TRUE(reference.is_open());
    call_result p = path.convert(c.input, c.rooms[0]);
    call_result r = reference.convert(c.input, c.rooms[0]);
    expect_same(p, r, 0);
    for (size_t call = 1; call < c.rooms.size() && r.result == ICV_FAILED && r.error == E2BIG;
         ++call) {
        p = path.resume(c.rooms[call]);
        r = reference.resume(c.rooms[call]);
        expect_same(p, r, call);
    }
    expect_same(path.flush(AMPLE_ROOM), reference.flush(AMPLE_ROOM), c.rooms.size());
}

class PathComparison : public testing::TestWithParam<path_pair> {};

TEST_P(PathComparison, ConvertsAlikeCallByCall) {
    std::mt19937 rng(20261220);
    slot_calls = 0;
    for (unsigned i = 0; i < CASES; ++i) {
        const case_data c = make_case(rng);
        SCOPED_TRACE(testing::Message() << "case " << i << ", flags 0x" << std::hex << c.flags
                                        << ", input " << hex(c.input));
        compare_runs(GetParam(), c);
        if (HasFailure()) {
            return;
        }
    }
    // The copied tables' slots did the work on that side.
    EXPECT_GT(slot_calls, CASES * 4);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathComparison, testing::ValuesIn(PATH_PAIRS),
                         [](const testing::TestParamInfo<path_pair> &info) {
                             return info.param.name;
                         });

// A writer that reports E2BIG after writing: its bytes stay written and the
// character is not consumed, on either path, for groups of one inc (a
// BIG5+ code) and of several (a hex escape).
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
}

INSTANTIATE_TEST_SUITE_P(BothPaths, WriterReportingE2bigAfterWriting,
                         testing::ValuesIn(LATE_E2BIG_CASES),
                         [](const testing::TestParamInfo<late_e2big_case> &info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace icv_test
