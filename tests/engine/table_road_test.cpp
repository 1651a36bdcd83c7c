// The engine runs the module's own pair through a loop compiled for its codec
// functions, other tables through the same loop calling their slots, and
// tables with private data to save through the general per-character code.
// Copies of the module's tables, their four slots of the ordinary road
// replaced by functions that call the originals, and the same with a source
// save_udata that does nothing, must convert exactly as the module does: same
// bytes, results, errors and pointers, call by call, under every behaviour
// word and any output room.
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

// _icv_open_attr with the given source table and the copied target table
// in place of the module's.
void *open_with(const encoding_desc &from, int flags) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        return icv_open_failure();
    }
    st->from_enc = &from;
    st->to_enc = &copied_target();
    if (_generic_iconv_open(st) == 0) {
        _icv_close(st);
        return icv_open_failure();
    }
    st->flags = static_cast<uint32_t>(flags);
    return st;
}

void *open_through_tables(int flags, void * /*reserved*/) {
    return open_with(copied_source(), flags);
}

void *open_with_save(int flags, void * /*reserved*/) {
    return open_with(copied_source_with_save(), flags);
}

struct road {
    const char *name;
    icv_api api;
};

void PrintTo(const road &r, std::ostream *os) {
    *os << r.name;
}

const road ROADS[] = {
    {"PlainLoopThroughTheSlots",
     {nullptr, open_through_tables, _icv_close, _icv_iconv, _icv_iconvctl, _icv_iconvstr}},
    {"GeneralCodeForTablesWithSavedState",
     {nullptr, open_with_save, _icv_close, _icv_iconv, _icv_iconvctl, _icv_iconvstr}},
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

void expect_same(const call_result &through_tables, const call_result &module, size_t call) {
    SCOPED_TRACE(testing::Message() << "call " << call);
    EXPECT_EQ(hex(through_tables.written), hex(module.written));
    EXPECT_EQ(through_tables.result, module.result);
    EXPECT_EQ(through_tables.error, module.error);
    EXPECT_EQ(through_tables.in_left, module.in_left);
    EXPECT_EQ(through_tables.room_left, module.room_left);
    EXPECT_TRUE(module.guard_intact);
}

// Converts until the input is used up or a call fails other than for room,
// then flushes; every call must match.
void compare_runs(const icv_api &api, const case_data &c) {
    session tables(api, c.flags);
    session module(linked_api(), c.flags);
    ASSERT_TRUE(tables.is_open());
    ASSERT_TRUE(module.is_open());
    call_result t = tables.convert(c.input, c.rooms[0]);
    call_result m = module.convert(c.input, c.rooms[0]);
    expect_same(t, m, 0);
    for (size_t call = 1; call < c.rooms.size() && m.result == ICV_FAILED && m.error == E2BIG;
         ++call) {
        t = tables.resume(c.rooms[call]);
        m = module.resume(c.rooms[call]);
        expect_same(t, m, call);
    }
    expect_same(tables.flush(AMPLE_ROOM), module.flush(AMPLE_ROOM), c.rooms.size());
}

class TableRoad : public testing::TestWithParam<road> {};

TEST_P(TableRoad, ConvertsAsTheLoopCompiledForTheModulesPair) {
    std::mt19937 rng(20261220);
    slot_calls = 0;
    for (unsigned i = 0; i < CASES; ++i) {
        const case_data c = make_case(rng);
        SCOPED_TRACE(testing::Message() << "case " << i << ", flags 0x" << std::hex << c.flags
                                        << ", input " << hex(c.input));
        compare_runs(GetParam().api, c);
        if (HasFailure()) {
            return;
        }
    }
    // The copied tables' slots did the work on that side.
    EXPECT_GT(slot_calls, CASES * 4);
}

INSTANTIATE_TEST_SUITE_P(Roads, TableRoad, testing::ValuesIn(ROADS),
                         [](const testing::TestParamInfo<road> &info) { return info.param.name; });

}  // namespace
}  // namespace icv_test
