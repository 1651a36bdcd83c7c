// The module's declared output bound is a true bound: a call given room for
// its input's characters at the bound, and for the characters an earlier call
// held, never stops for room, whatever the behaviour word. The converter and
// the gconv adapter size their buffers by it.
#include <errno.h>
#include <gtest/gtest.h>

#include <random>

#include "generic_iconv/iconv_common_impl.h"
#include "modules/UCS-2BE%BIG5+.h"
#include "tests/engine/icv_harness.h"
#include "tests/support/translit_fixture.h"

namespace icv_test {
namespace {

constexpr unsigned CASES = 2000;
constexpr size_t MAX_UNITS = 30;
constexpr output_bound BOUND = UCS2BE_BIG5P_OUTPUT_BOUND;

// Escape pieces, ideographs, non-identical characters (the fixture's full
// buffers among them, the one of two-byte codes the longest group there is),
// NUL, the byte-order mark and illegal units.
constexpr uint16_t UNITS[] = {
    'I',    'L',    'N',    '-',    '4',    'e',    'x',    0x4E00, 0x3000, 0x00E9, 0x00C6,
    0x2603, 0x00C0, 0x00EC, 0x00ED, 0x00EB, 0xAC00, 0x0000, 0xFEFF, 0xD800, 0xFFFF,
};

constexpr uint32_t BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};

// The room the converter gives a call of that many input bytes.
size_t room_for(size_t input_bytes) {
    return (input_bytes / BOUND.input_unit_bytes + 1) * BOUND.per_char + BOUND.held;
}

// Units of one to three kinds, so that runs of the longest group come up.
bytes random_units(std::mt19937 &rng) {
    std::vector<uint16_t> kinds(1 + rng() % 3);
    for (uint16_t &kind : kinds) {
        kind = UNITS[rng() % std::size(UNITS)];
    }
    bytes b;
    const size_t units = std::uniform_int_distribution<size_t>(1, MAX_UNITS)(rng);
    for (size_t i = 0; i < units; ++i) {
        const uint16_t u = kinds[rng() % kinds.size()];
        b.push_back(static_cast<unsigned char>(u >> 8));
        b.push_back(static_cast<unsigned char>(u & 0xFF));
    }
    return b;
}

uint32_t random_flags(std::mt19937 &rng) {
    uint32_t flags = 0;
    for (uint32_t bit : BITS) {
        if (rng() % 2 == 0) {
            flags |= bit;
        }
    }
    return flags;
}

bool stopped_for_room(const call_result &r) {
    return r.result == ICV_FAILED && r.error == E2BIG;
}

TEST(OutputBound, CoversTheLongestGroups) {
    EXPECT_GE(BOUND.per_char, TRANSLIT_BUF_CHARS * BIG5P_CODE_BYTES);
    EXPECT_GE(BOUND.per_char, HEX_SEQUENCE_CHARS * UCS2_UNIT_BYTES);
    EXPECT_GE(BOUND.held, HEX_SEQUENCE_CHARS - 1);
}

// Two calls, the second carrying on from what the first held, then a flush.
TEST(OutputBound, NoCallGivenTheBoundsRoomStopsForRoom) {
    std::mt19937 rng(20261221);
    for (unsigned i = 0; i < CASES; ++i) {
        const bytes first = random_units(rng);
        const bytes second = random_units(rng);
        const uint32_t flags = random_flags(rng);
        SCOPED_TRACE(testing::Message() << "case " << i << ", flags 0x" << std::hex << flags
                                        << ", input " << hex(first) << " then " << hex(second));
        session s(linked_api(), flags);
        ASSERT_TRUE(s.is_open());
        const call_result r1 = s.convert(first, room_for(first.size()));
        EXPECT_FALSE(stopped_for_room(r1));
        EXPECT_TRUE(r1.guard_intact);
        if (r1.result == ICV_FAILED) {
            continue;  // illegal input with no option for it
        }
        const call_result r2 = s.convert(second, room_for(second.size()));
        EXPECT_FALSE(stopped_for_room(r2));
        EXPECT_TRUE(r2.guard_intact);
        const call_result flushed = s.flush(BOUND.held);
        EXPECT_FALSE(stopped_for_room(flushed));
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace icv_test
