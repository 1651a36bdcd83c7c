// The fast loop of UCS-2BE%BIG5+ converts runs of units straight from the
// code index, four units a test, and from four ASCII units in a row the ASCII
// 16 units a copy. Around every vector width and position, a unit the run
// must not convert (NUL, the byte-order mark, surrogates, non-characters,
// non-identical characters, escape starts and escapes under restoration) must
// leave the module converting exactly as the general path does: same bytes,
// result, error and pointers, nothing changed past the output, with ample
// room, exact room and one byte short.
//
// UTF-16LE%BIG5+ and UTF-16BE%BIG5+ run the same blocks in their byte order:
// built with UTF16_LITTLE_ENDIAN set to 1 or 0, this binary links that
// module unit instead, and adds the surrogate pairs, which the UTF-16 reader
// reads as one non-identical character, and a high surrogate that ends the
// input, which it takes for a character cut short.
#include <errno.h>

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/UTF-16.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"
#include "tests/engine/pinned_fixture.h"
#include "tests/engine/string_nul_cases.h"

namespace icv_test {
namespace {

#if defined(UTF16_LITTLE_ENDIAN)
#define UNIT_RUN Utf16Big5pRun
constexpr const encoding_desc &SOURCE = UTF16_LITTLE_ENDIAN ? utf16le_desc : utf16be_desc;
constexpr bool LITTLE_ENDIAN_UNITS = UTF16_LITTLE_ENDIAN;
#else
#define UNIT_RUN Ucs2beBig5pRun
constexpr const encoding_desc &SOURCE = ucs2be_desc;
constexpr bool LITTLE_ENDIAN_UNITS = false;
#endif

using units = std::vector<uint16_t>;

// The units as the source's bytes.
bytes source_bytes(const units &us) {
    bytes b;
    for (uint16_t u : us) {
        const auto high = static_cast<unsigned char>(u >> 8);
        const auto low = static_cast<unsigned char>(u & 0xFF);
        b.push_back(LITTLE_ENDIAN_UNITS ? low : high);
        b.push_back(LITTLE_ENDIAN_UNITS ? high : low);
    }
    return b;
}

constexpr size_t VECTOR_UNITS = 16;
constexpr size_t LONGEST_RUN = 3 * VECTOR_UNITS + 3;

// The units a run leaves to the per-character step, or converts only when
// restoration is off ('I', 'N'), or converts as two bytes inside ASCII.
constexpr uint16_t STOPPING_UNITS[] = {
    0x0000, 0xFEFF, 0xD800, 0xDFFF, 0xFFFE, 0xFFFF,  // NUL, the mark, illegal units
    0xAC00, 0x0080, 0x00E9,                          // non-identical
    'I',    'N',                                     // escape starts
    0x4E00, 0xFF0C, 0x00A7,                          // two-byte codes amid ASCII
};

// A surrogate pair (U+1F600, beyond the BMP), reversed, and a high
// surrogate before a code: to UTF-16 a non-identical character and illegal
// units, to UCS-2 illegal units.
const units SURROGATE_SEQUENCES[] = {
    {0xD83D, 0xDE00},
    {0xDE00, 0xD83D},
    {0xDBFF, 0x4E00},
};

// Each of them alone, then whole escapes, which a run's ASCII copy must not
// take either under restoration, then the surrogate sequences.
std::vector<units> stopping_sequences() {
    std::vector<units> sequences;
    for (uint16_t unit : STOPPING_UNITS) {
        sequences.push_back({unit});
    }
    sequences.push_back({'I', 'L', '-', '-', '4', '1'});
    sequences.push_back({'N', 'I', '-', '-', '4', 'e'});
    sequences.insert(sequences.end(), std::begin(SURROGATE_SEQUENCES),
                     std::end(SURROGATE_SEQUENCES));
    return sequences;
}

constexpr uint32_t WORDS[] = {
    0,
    BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX,
    BEH_NON_ID_TO_HEX | BEH_ILLEGAL_TO_HEX,
    BEH_NON_ID_DISCARD | BEH_ILLEGAL_DISCARD,
};

// `length` ASCII units (hex digits and letters, none an escape start) with
// `inserted` at `position`, behind `lead` ideographs, so that the run's
// blocks start at every offset.
bytes run_input(size_t lead, size_t length, size_t position, const units &inserted) {
    units us(lead, 0x4E2D);
    static constexpr char ASCII[] = "abcdef0123456789xyzABCDEF-Lqrstuvw";
    for (size_t i = 0; i < length; ++i) {
        if (i == position) {
            us.insert(us.end(), inserted.begin(), inserted.end());
        } else {
            us.push_back(static_cast<uint16_t>(ASCII[i % (sizeof(ASCII) - 1)]));
        }
    }
    return source_bytes(us);
}

const path_pair &PATHS = linked_module_and_general_path<SOURCE, big5p_desc>();

size_t expect_module_as_general_path(const bytes &input, uint32_t word, size_t room) {
    return expect_same_from_one_call(PATHS, input, word, room);
}

// With ample room, the exact room of the first output, and one byte less.
void expect_module_as_general_path_in_three_rooms(const bytes &input, uint32_t word) {
    const size_t exact = expect_module_as_general_path(input, word, AMPLE_ROOM);
    for (size_t room : {exact, exact - 1}) {
        expect_module_as_general_path(input, word, room);
    }
}

TEST(UNIT_RUN, StopsWhereTheStepWouldAtEveryPositionAroundTheVectorWidth) {
    for (uint32_t word : WORDS) {
        for (const units &inserted : stopping_sequences()) {
            for (size_t lead : {size_t{1}, size_t{2}}) {
                for (size_t length = 1; length <= LONGEST_RUN; ++length) {
                    for (size_t position = 0; position < length; ++position) {
                        const bytes input = run_input(lead, length, position, inserted);
                        expect_module_as_general_path_in_three_rooms(input, word);
                        if (failed_on_case(conversion_case(PATHS, word, input))) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// Pure ASCII and pure ideographs of every length around the vector width,
// with every room up to what they need: the run's blocks end at the room.
TEST(UNIT_RUN, EndsBlocksAtTheRoomAsTheStepWould) {
    for (uint16_t fill : {uint16_t{'a'}, uint16_t{0x4E00}}) {
        for (size_t length = 1; length <= LONGEST_RUN; ++length) {
            const bytes input = run_input(1, length, length, {});
            units filled_units(length + 1, fill);
            filled_units[0] = 0x4E2D;
            const bytes filled = source_bytes(filled_units);
            for (const bytes &in : {input, filled}) {
                SCOPED_TRACE(testing::Message() << "input " << hex(in));
                const size_t exact = expect_module_as_general_path(in, 0, AMPLE_ROOM);
                for (size_t room = 1; room <= exact; ++room) {
                    expect_module_as_general_path(in, 0, room);
                }
                if (testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

// `length` units alternating `ascii` ASCII units and `codes` ideographs, with
// `inserted` in place of the one at `position`, behind `lead` ideographs: the
// ASCII copies take every count from 0 to 16 before a code or a stop, and
// stretches of three to five ASCII units start them or not.
constexpr uint16_t IDEOGRAPHS[] = {0x4E00, 0x5B57, 0xFF0C, 0x00A7};

bytes alternating_input(size_t lead, size_t ascii, size_t codes, size_t length, size_t position,
                        const units &inserted, std::span<const uint16_t> fills = IDEOGRAPHS) {
    units us(lead, 0x4E2D);
    static constexpr char ASCII[] = "abcdef0123456789xyzABCDEF-Lqrstuvw";
    for (size_t i = 0; i < length; ++i) {
        const size_t phase = i % (ascii + codes);
        const uint16_t fill = phase < ascii ? static_cast<uint16_t>(ASCII[i % (sizeof(ASCII) - 1)])
                                            : fills[i % fills.size()];
        if (i == position) {
            us.insert(us.end(), inserted.begin(), inserted.end());
        } else {
            us.push_back(fill);
        }
    }
    return source_bytes(us);
}

// Each unit as a sequence of its own, then the surrogate sequences.
std::vector<units> with_surrogate_sequences(std::span<const uint16_t> singles) {
    std::vector<units> sequences;
    for (uint16_t unit : singles) {
        sequences.push_back({unit});
    }
    sequences.insert(sequences.end(), std::begin(SURROGATE_SEQUENCES),
                     std::end(SURROGATE_SEQUENCES));
    return sequences;
}

// Every call of a conversion in the given rooms on both paths, then the rest
// with ample room.
void expect_module_as_general_path_in_rooms(const bytes &input, uint32_t word,
                                            const std::vector<size_t> &rooms) {
    session module(linked_api(), word);
    session reference(PATHS.reference, word);
    ASSERT_TRUE(module.is_open());
    ASSERT_TRUE(reference.is_open());
    expect_same(module.convert(input, rooms[0]), reference.convert(input, rooms[0]), 0);
    for (size_t call = 1; call < rooms.size(); ++call) {
        expect_same(module.resume(rooms[call]), reference.resume(rooms[call]), call);
    }
    expect_same(module.resume(AMPLE_ROOM), reference.resume(AMPLE_ROOM), rooms.size());
    expect_same(module.flush(AMPLE_ROOM), reference.flush(AMPLE_ROOM), rooms.size() + 1);
}

constexpr uint16_t ALTERNATING_STOPS[] = {0x0000, 0xFEFF, 0xDC00, 0xAC00, 'I', 'N'};

TEST(UNIT_RUN, StopsWhereTheStepWouldAmidAlternatingKinds) {
    for (uint32_t word : WORDS) {
        for (const units &inserted : with_surrogate_sequences(ALTERNATING_STOPS)) {
            for (size_t lead : {size_t{1}, size_t{2}, size_t{3}}) {
                for (size_t ascii : {1, 3, 4, 5, 8, 9, 15, 16, 17}) {
                    for (size_t codes : {1, 2, 5}) {
                        for (size_t length : {8, 16, 32, 33}) {
                            for (size_t position = 0; position < length; ++position) {
                                const bytes input = alternating_input(lead, ascii, codes, length,
                                                                      position, inserted);
                                expect_module_as_general_path_in_three_rooms(input, word);
                                if (failed_on_case(conversion_case(PATHS, word, input))) {
                                    return;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// The same text without stops, call by call in small rooms: every call's
// room ends somewhere inside an ASCII copy's 16 bytes or a code.
// 70 units alternating `ascii` ASCII units and `codes` of `fills`, call by
// call in every room of 1 to 19 bytes; false after the first failure.
bool agrees_in_small_rooms(uint32_t word, size_t ascii, size_t codes,
                           std::span<const uint16_t> fills = IDEOGRAPHS) {
    for (size_t room = 1; room <= 19; ++room) {
        const bytes input = alternating_input(1, ascii, codes, 70, 70, {}, fills);
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word << ", room " << std::dec
                                        << room << ", input " << hex(input));
        expect_module_as_general_path_in_rooms(input, word, std::vector<size_t>(8, room));
        if (testing::Test::HasFailure()) {
            return false;
        }
    }
    return true;
}

TEST(UNIT_RUN, AgreesCallByCallInSmallRoomsAmidAlternatingKinds) {
    for (uint32_t word : WORDS) {
        for (size_t ascii : {1, 3, 4, 5, 8, 9, 15, 16, 17}) {
            for (size_t codes : {1, 2, 5}) {
                if (!agrees_in_small_rooms(word, ascii, codes)) {
                    return;
                }
            }
        }
    }
}

// Non-identical characters, among ideographs, from the first the run takes
// to the last and past it (U+E000 and U+FFFD it leaves to the loop): the run
// writes them itself where the call writes "?" for them.
constexpr uint16_t NON_ID_AMID_CODES[] = {0xAC00, 0x4E00, 0x0080, 0xD7FF, 0x00E9,
                                          0x5B57, 0xE000, 0xFFFD, 0xD7A3};

// What may stop the run among them (a group holding one is left whole to the
// step, uncounted), or one more such character.
constexpr uint16_t NON_ID_STOPS[] = {0x0000, 0xFEFF, 0xD800, 0xFFFF, 'I', 0xAC01};

constexpr uint32_t NON_ID_WORDS[] = {
    0,
    BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX,
    BEH_NON_ID_TO_HEX,
    BEH_NON_ID_DISCARD,
    BEH_NON_ID_TRANSLIT,
    BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_FROM_HEX,
};

TEST(UNIT_RUN, CountsAndWritesNonIdenticalCharactersAsTheStepWould) {
    for (uint32_t word : NON_ID_WORDS) {
        for (const units &inserted : with_surrogate_sequences(NON_ID_STOPS)) {
            for (size_t lead : {size_t{1}, size_t{2}}) {
                for (size_t ascii : {0, 1, 4}) {
                    for (size_t codes : {1, 7}) {
                        for (size_t length : {9, 17, 33}) {
                            for (size_t position = 0; position < length; ++position) {
                                const bytes input =
                                    alternating_input(lead, ascii, codes, length, position,
                                                      inserted, NON_ID_AMID_CODES);
                                SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word
                                                                << ", input " << hex(input));
                                const size_t exact =
                                    expect_module_as_general_path(input, word, AMPLE_ROOM);
                                for (size_t room : {exact, exact - 1}) {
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
    }
}

// The same text call by call in small rooms: the count of each call is its
// own characters'.
TEST(UNIT_RUN, CountsNonIdenticalCharactersCallByCallInSmallRooms) {
    for (uint32_t word : NON_ID_WORDS) {
        for (size_t ascii : {0, 1, 4, 9}) {
            for (size_t codes : {1, 3, 8}) {
                if (!agrees_in_small_rooms(word, ascii, codes, NON_ID_AMID_CODES)) {
                    return;
                }
            }
        }
    }
}

// String conversions, where the run's 16-unit ASCII copy must stop at a
// NUL: in this binary's build of the run (with or without the shuffled
// blocks).
TEST(UNIT_RUN, EndsAStringAtEveryNulOfAnAsciiStretch) {
    expect_strings_end_at_every_nul(linked_api(), ascii_form(2, LITTLE_ENDIAN_UNITS), 1);
}

}  // namespace
}  // namespace icv_test
