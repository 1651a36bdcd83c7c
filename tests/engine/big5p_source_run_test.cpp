// The fast loop of BIG5+%UTF-8 or BIG5+%UCS-2BE (big5p_source_pair.h)
// converts runs of characters straight from its index of stored bytes, ASCII
// 16 bytes at a time. Around every vector width and position, a character
// the run must not convert (NUL, 0x80, 0xFF, bad trail bytes, codes without
// a character, a lead byte cut short by the end of the input, escape starts
// and escapes under restoration) must leave the module converting exactly as
// the general path does: same bytes, result, error and pointers, nothing
// changed past the output, with ample room, exact room and one byte short.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/big5p_source_pair.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"
#include "tests/engine/pinned_fixture.h"

namespace icv_test {
namespace {

constexpr size_t VECTOR_BYTES = 16;
constexpr size_t LONGEST_RUN = 3 * VECTOR_BYTES + 3;

const bytes IDEOGRAPH = {0xA4, 0xA4};  // U+4E2D, three bytes of UTF-8

// What a run leaves to the per-character step, converts only when
// restoration is off ('I', 'N', escapes, which a run's ASCII copy must not
// take whole), or converts as a code amid ASCII.
const bytes STOPPING_CHARS[] = {
    {0x00},         {0x80},         {0xFF},        // NUL, bytes that start no character
    {0xA4, 0x20},   {0xA4, 0x7F},   {0xA4, 0xFF},  // lead bytes with bytes that complete none
    {0x84, 0x40},   {0xFA, 0x40},                  // lead bytes without codes before ASCII
    {0x84, 0xA1},   {0xA0, 0xFE},                  // codes without a character
    {0xA4},                                        // a lead byte, cut short at the end
    {'I'},          {'N'},                         // escape starts, and whole escapes
    text("IL--41"), text("NI--4e"),                //
    {0xA4, 0x40},   {0xA1, 0xB1},   {0xFE, 0xA0},  // codes amid ASCII: U+4E00, U+00A7, U+5318
};

constexpr uint32_t WORDS[] = {
    0,
    BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX,
    BEH_NON_ID_TO_HEX | BEH_ILLEGAL_TO_HEX,
    BEH_NON_ID_DISCARD | BEH_ILLEGAL_DISCARD,
};

// `length` ASCII characters (hex digits and letters, none an escape start)
// with `inserted` at `position`, behind `lead` ideographs, so that the run's
// blocks start at every offset.
bytes run_input(size_t lead, size_t length, size_t position, const bytes &inserted) {
    bytes b;
    for (size_t i = 0; i < lead; ++i) {
        b.insert(b.end(), IDEOGRAPH.begin(), IDEOGRAPH.end());
    }
    static constexpr char ASCII[] = "abcdef0123456789xyzABCDEF-Lqrstuvw";
    for (size_t i = 0; i < length; ++i) {
        if (i == position) {
            b.insert(b.end(), inserted.begin(), inserted.end());
        } else {
            b.push_back(static_cast<unsigned char>(ASCII[i % (sizeof(ASCII) - 1)]));
        }
    }
    return b;
}

const path_pair &PATHS = linked_module_and_general_path<big5p_source_desc, BIG5P_TARGET>();

size_t expect_module_as_general_path(const bytes &input, uint32_t word, size_t room) {
    return expect_same_from_one_call(PATHS, input, word, room);
}

TEST(BIG5P_PAIR_RUN_SUITE, StopsWhereTheStepWouldAtEveryPositionAroundTheVectorWidth) {
    for (uint32_t word : WORDS) {
        for (const bytes &inserted : STOPPING_CHARS) {
            for (size_t lead : {size_t{0}, size_t{1}}) {
                for (size_t length = 1; length <= LONGEST_RUN; ++length) {
                    for (size_t position = 0; position < length; ++position) {
                        const bytes input = run_input(lead, length, position, inserted);
                        const size_t exact = expect_module_as_general_path(input, word, AMPLE_ROOM);
                        expect_module_as_general_path(input, word, exact);
                        // Discarded, a lone problem character leaves nothing.
                        if (exact > 0) {
                            expect_module_as_general_path(input, word, exact - 1);
                        }
                        if (failed_on_case(conversion_case(PATHS, word, input))) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// Pure ASCII, pure ideographs, ASCII with a two-byte and a three-byte UTF-8
// character in turn, and ASCII with a three-byte one, of every length around the vector width, with
// every room up to what they need: the run's blocks end at the room, and a character's bytes
// written ahead must not outlast a stop for room.
TEST(BIG5P_PAIR_RUN_SUITE, EndsBlocksAtTheRoomAsTheStepWould) {
    const std::vector<bytes> fills = {
        text("a"), IDEOGRAPH, {'a', 0xA1, 0xB1, 0xA4, 0x40}, {'a', 0xA4, 0x40}};
    for (const bytes &fill : fills) {
        for (size_t count = 1; count <= LONGEST_RUN; ++count) {
            bytes input = IDEOGRAPH;
            for (size_t i = 0; i < count; ++i) {
                input.insert(input.end(), fill.begin(), fill.end());
            }
            SCOPED_TRACE(testing::Message() << "input " << hex(input));
            for (uint32_t word : {uint32_t{0}, WORDS[1]}) {
                const size_t exact = expect_module_as_general_path(input, word, AMPLE_ROOM);
                for (size_t room = 1; room <= exact; ++room) {
                    expect_module_as_general_path(input, word, room);
                }
            }
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

}  // namespace
}  // namespace icv_test
