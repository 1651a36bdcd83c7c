// The fast loop of UTF-8%BIG5+ converts runs of ASCII (16 bytes at a time)
// and of three-byte sequences straight from the code index. Around every
// vector width and position, a character the run must not convert (NUL, the
// byte-order mark, ill-formed, overlong and surrogate bytes, four-byte and
// cut sequences, characters BIG5+ lacks, escape starts under restoration,
// two-byte sequences) must leave the module converting exactly as the
// general path does: same bytes, result, error and pointers, nothing changed
// past the output, with ample room, exact room and one byte short.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "encodings/BIG5+.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/translit.h"
#include "tests/engine/icv_harness.h"
#include "tests/engine/path_comparison.h"
#include "tests/engine/pinned_fixture.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TRANSLIT_FIXTURE_PATH;

namespace icv_test {
namespace {

constexpr size_t VECTOR_BYTES = 16;

// The characters a run leaves to the per-character step, or converts only
// when restoration is off ("I", "N"), or converts amid ASCII.
const bytes STOPPING_CHARS[] = {
    {0x00},                    // NUL
    {0xEF, 0xBB, 0xBF},        // the byte-order mark
    {0x80},                    // a continuation byte alone
    {0xFF},                    // a byte no sequence has
    {0xC0, 0xAF},              // an overlong two-byte form
    {0xE0, 0x80, 0x80},        // overlong three-byte forms
    {0xE0, 0x9F, 0xBF},        //
    {0xE0, 0x82, 0xA7},        // overlong forms of U+00A7 and "a", which have codes
    {0xE0, 0x81, 0xA1},        //
    {0xED, 0xA0, 0x80},        // surrogates
    {0xED, 0xBF, 0xBF},        //
    {0xEF, 0xBF, 0xBE},        // U+FFFE
    {0xEF, 0xBF, 0xBF},        // U+FFFF
    {0xE4, 0xB8},              // cut short: ill-formed amid the text, incomplete at its end
    {0xE4},                    //
    {0xE4, 0xC0, 0x80},        // a lead byte without continuation bytes
    {0xE4, 0x78, 0x80},        // the bits of U+4E00 with a byte that continues nothing,
    {0xE4, 0xB8, 0x40},        // second or third,
    {0xF4, 0xB8, 0x80},        // or after a four-byte lead
    {0xF0, 0x9F, 0x98, 0x80},  // beyond the BMP, which BIG5+ lacks
    {0xF4, 0x90, 0x80, 0x80},  // beyond U+10FFFF
    {0xF0, 0x9F, 0x98},        // cut short
    {0xEA, 0xB0, 0x80},        // U+AC00, which BIG5+ lacks
    {0xE0, 0xA0, 0x80},        // U+0800, the first three-byte value, non-identical
    {0xC2, 0x80},              // U+0080, non-identical
    {0xC3, 0xA9},              // U+00E9, non-identical
    {'I'},                     // escape starts, and whole escapes
    {'N'},                     //
    text("IL--41"),            //
    text("NI--4e"),            //
    {0xC2, 0xA7},              // U+00A7, a two-byte sequence with a code
    {0xE4, 0xB8, 0x80},        // U+4E00, three-byte sequences with codes amid ASCII
    {0xEF, 0xBC, 0x8C},        // U+FF0C
    {0xE3, 0x80, 0x81},        // U+3001
};

// The text around the stopping character: ASCII (hex digits and letters,
// none an escape start), ideographs, and both in turn at uneven lengths.
enum class fill { ascii, ideographs, mixed };

bytes fill_char(fill f, size_t i) {
    static constexpr std::string_view ASCII = "abcdef0123456789xyzABCDEF-Lqrstuvw";
    static const bytes IDEOGRAPHS[] = {
        {0xE4, 0xB8, 0xAD},  // U+4E2D
        {0xE6, 0x96, 0x87},  // U+6587
        {0xE6, 0xAA, 0x94},  // U+6A94
        {0xE9, 0xBE, 0x9C},  // U+9F9C
        {0xE3, 0x80, 0x82},  // U+3002
    };
    const bytes ascii{static_cast<unsigned char>(ASCII[i % ASCII.size()])};
    const bytes &ideograph = IDEOGRAPHS[i % std::size(IDEOGRAPHS)];
    switch (f) {
        case fill::ascii:
            return ascii;
        case fill::ideographs:
            return ideograph;
        case fill::mixed:
            // Runs of 1, 2 and 3 of each kind.
            return (i % 7) < 3 || (i % 7) == 5 ? ascii : ideograph;
    }
    return ascii;
}

// `length` characters of the fill with `stop` at `position`, behind `lead`
// characters (the first one the step's, which the run follows), so that the
// run's groups start at every offset.
bytes run_input(const bytes &lead, fill f, size_t length, size_t position, const bytes &stop) {
    bytes input = lead;
    for (size_t i = 0; i < length; ++i) {
        const bytes c = i == position ? stop : fill_char(f, i);
        input.insert(input.end(), c.begin(), c.end());
    }
    return input;
}

const bytes LEADS[] = {
    {0xE4, 0xB8, 0xAD},       // U+4E2D
    {0xE4, 0xB8, 0xAD, 'a'},  // and an ASCII byte
};

// The module and the general path, with the descriptors of iconv or of the
// string conversion (where NUL ends the string).
const path_pair CALLS = {"iconv", linked_api(),
                         entry_points_opening_with(open_general_path<utf8_desc, big5p_desc>)};
const path_pair STRINGS = {
    "strings", entry_points_opening_with(open_for_strings<_icv_open_attr>),
    entry_points_opening_with(open_for_strings<open_general_path<utf8_desc, big5p_desc>>)};

// With ample room, the exact room of the first output, and one byte less.
void expect_module_as_general_path_in_every_room(const path_pair &paths, const bytes &input,
                                                 uint32_t word) {
    const size_t exact = expect_same_from_one_call(paths, input, word, AMPLE_ROOM);
    expect_same_from_one_call(paths, input, word, exact);
    if (exact > 0) {
        expect_same_from_one_call(paths, input, word, exact - 1);
    }
}

// The behaviour words and the descriptors they are tried on: strings with
// and without NUL skipped.
struct word_case {
    uint32_t word;
    const path_pair &paths;
};

constexpr uint32_t RESTORATION = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

const word_case WORD_CASES[] = {
    {0, CALLS},
    {RESTORATION, CALLS},
    {BEH_NON_ID_TO_HEX | BEH_ILLEGAL_TO_HEX, CALLS},
    {BEH_NON_ID_DISCARD | BEH_ILLEGAL_DISCARD, CALLS},
    {0, STRINGS},
    {BEH_STR_SKIP_NUL, STRINGS},
    {RESTORATION, STRINGS},
};

// Characters in each fill, so that the stopping character stands at every
// offset of three groups of 16 bytes and at each of the last bytes before
// the end, where the run leaves the rest to the step.
constexpr size_t fill_length(fill f) {
    return f == fill::ideographs ? 3 * VECTOR_BYTES / 3 + 3 : 3 * VECTOR_BYTES + 3;
}

TEST(Utf8Big5pRun, StopsWhereTheStepWouldAtEveryPositionAroundTheVectorWidth) {
    for (const auto &[word, paths] : WORD_CASES) {
        for (const bytes &stop : STOPPING_CHARS) {
            for (fill f : {fill::ascii, fill::ideographs, fill::mixed}) {
                for (const bytes &lead : LEADS) {
                    const size_t length = fill_length(f);
                    for (size_t position = 0; position < length; ++position) {
                        const bytes input = run_input(lead, f, length, position, stop);
                        expect_module_as_general_path_in_every_room(paths, input, word);
                        if (failed_on_case(conversion_case(paths, word, input))) {
                            return;
                        }
                    }
                }
            }
        }
    }
}

// The stopping character last, at every length: input that ends in it, or
// just after it, at every distance from the run's groups.
TEST(Utf8Big5pRun, StopsWhereTheStepWouldAtTheInputsEnd) {
    for (const auto &[word, paths] : WORD_CASES) {
        for (const bytes &stop : STOPPING_CHARS) {
            for (fill f : {fill::ascii, fill::ideographs, fill::mixed}) {
                for (size_t length = 1; length <= fill_length(f); ++length) {
                    const bytes input = run_input(LEADS[0], f, length, length - 1, stop);
                    expect_module_as_general_path_in_every_room(paths, input, word);
                    if (failed_on_case(conversion_case(paths, word, input))) {
                        return;
                    }
                }
            }
        }
    }
}

// Each fill alone at every length around the vector width, with every room
// up to what it needs: the run's blocks end at the room.
TEST(Utf8Big5pRun, EndsBlocksAtTheRoomAsTheStepWould) {
    for (fill f : {fill::ascii, fill::ideographs, fill::mixed}) {
        for (size_t length = 1; length <= fill_length(f); ++length) {
            const bytes input = run_input(LEADS[0], f, length, length, {});
            SCOPED_TRACE(testing::Message() << "input " << hex(input));
            const size_t exact = expect_same_from_one_call(CALLS, input, 0, AMPLE_ROOM);
            for (size_t room = 1; room <= exact; ++room) {
                expect_same_from_one_call(CALLS, input, 0, room);
            }
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

// One call on input that ASCII follows in memory, past the count given: the
// run reads ahead by whole groups, and must take none of it.
call_result convert_before_ascii(const icv_api &api, const bytes &input) {
    void *cd = api.open_attr(0, nullptr);
    EXPECT_FALSE(icv_open_failed(cd));
    if (icv_open_failed(cd)) {
        return {};
    }
    std::vector<char> buffer(input.begin(), input.end());
    buffer.insert(buffer.end(), 2 * VECTOR_BYTES, 'a');
    char *in = buffer.data();
    size_t in_left = input.size();
    const call_result r = call_iconv(api, cd, &in, &in_left, AMPLE_ROOM);
    api.close(cd);
    return r;
}

TEST(Utf8Big5pRun, TakesNothingPastTheInputsEnd) {
    for (fill f : {fill::ascii, fill::ideographs, fill::mixed}) {
        for (size_t length = 1; length <= fill_length(f); ++length) {
            const bytes input = run_input(LEADS[0], f, length, length, {});
            SCOPED_TRACE(testing::Message() << "input " << hex(input));
            expect_same(convert_before_ascii(CALLS.path, input),
                        convert_before_ascii(CALLS.reference, input), 0);
        }
    }
}

}  // namespace
}  // namespace icv_test
