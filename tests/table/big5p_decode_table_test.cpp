// Pins the compiled BIG5+ to Unicode table: its codes per lead byte, its code
// points, chosen rows, a CRC-32 over the whole, the index built from it, and
// how it relates to the Unicode to BIG5+ table.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/big5p_decode_tab.h"
#include "encodings/big5p_tab.h"

namespace {

// Keys are BIG5+ codes and values are code points. The length comes from the constant, so every
// test that walks this span depends on it matching the array.
std::span<const big5p_map_entry> table() {
    return {big5p_decode_tab, BIG5P_DECODE_TAB_LEN};
}

// The same entry type with its roles swapped: here the key is the code point and the value the
// BIG5+ code.
std::span<const big5p_map_entry> forward_table() {
    return {unicode_big5p_tab, UNICODE_BIG5P_TAB_LEN};
}

// Pads to four digits, so lead byte 0x84 prints as 0084. The widest value takes eight digits and a
// terminator, well within 16 bytes.
std::string hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "%04X", n);
    return text;
}

// The entry's value by a search of the table itself, not the index.
std::optional<uint32_t> lookup(std::span<const big5p_map_entry> entries, uint32_t key) {
    // A binary search, so it holds only for entries ascending by key; CodesAscendStrictly checks
    // that for the decode table.
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const big5p_map_entry &e, uint32_t k) { return e.key < k; });
    // The search stops at the first key not below the wanted one, so a miss lands on a neighbour:
    // 0x817F stops at 0x8180. The end test comes first because 0xFEA1, above the last key, has no
    // entry to read.
    if (it == entries.end() || it->key != key) {
        return std::nullopt;
    }
    return it->value;
}

// The shift keeps everything above the low byte, so a key longer than two bytes gives a lead above
// 0xFE and fails the range check in EachLeadByteHasItsCodes.
constexpr uint32_t lead_byte(uint32_t code) {
    return code >> 8;
}
constexpr uint32_t trail_byte(uint32_t code) {
    return code & 0xFF;
}

// The forward table writes all 90 code points U+9FA6 to U+9FFF as this one code. It reads back as
// U+2588, so none of them survives a round trip.
constexpr uint32_t FALLBACK_CODE = 0xF9FE;
constexpr uint32_t FALLBACK_FIRST = 0x9FA6;
constexpr uint32_t FALLBACK_LAST = 0x9FFF;
constexpr uint32_t FALLBACK_READS_AS = 0x2588;

// ---------------------------------------------------------------------------
// Codes

TEST(Big5pDecodeTableCodes, TableLengthsAreTheDeclaredLengths) {
    // The sum of the per-lead counts below: 110 full leads of 190 codes, lead A0 with 188 and 15
    // sparse leads of 33 give 20900 + 188 + 495 = 21583.
    EXPECT_EQ(std::size(big5p_decode_tab), 21583u);
}

// Equal neighbours count as out of order too, so this also rules out a code listed twice.
TEST(Big5pDecodeTableCodes, CodesAscendStrictly) {
    auto entries = table();
    auto out_of_order =
        std::adjacent_find(entries.begin(), entries.end(),
                           [](const auto &a, const auto &b) { return a.key >= b.key; });
    // The message is evaluated only on failure, so the end iterator is not dereferenced when the
    // order is right.
    EXPECT_EQ(out_of_order, entries.end())
        << hex(out_of_order->key) << " is not below its successor";
}

constexpr uint32_t SPARSE_LEADS[] = {0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                                     0x8C, 0x8D, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};

bool is_sparse_lead(uint32_t lead) {
    return std::ranges::find(SPARSE_LEADS, lead) != std::end(SPARSE_LEADS);
}

// Trail bytes 0x40-0x7E and 0x80-0xFE: 190. A sparse lead has only 0x80-0xA0;
// lead A0 lacks A0FD and A0FE.
size_t expected_codes_of_lead(uint32_t lead) {
    if (is_sparse_lead(lead)) {
        // 0x80 to 0xA0 inclusive is 33 trail bytes. For a full lead, 0x40-0x7E gives 63 and
        // 0x80-0xFE gives 127, together 190.
        return 33;
    }
    return lead == 0xA0 ? 188 : 190;
}

TEST(Big5pDecodeTableCodes, EachLeadByteHasItsCodes) {
    std::map<uint32_t, size_t> codes_of_lead;
    for (const big5p_map_entry &e : table()) {
        ASSERT_TRUE(lead_byte(e.key) >= 0x81 && lead_byte(e.key) <= 0xFE) << hex(e.key);
        ++codes_of_lead[lead_byte(e.key)];
    }
    // Walks the leads rather than the map, so a lead with no codes reads as 0 and fails instead of
    // being passed over.
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        EXPECT_EQ(codes_of_lead[lead], expected_codes_of_lead(lead)) << "lead byte " << hex(lead);
    }
}

// With strict order and the counts per lead, this fixes the exact set of codes: 33 distinct trail
// bytes within a range of 33 leave no gap. Only lead A0 needs its two gaps named, which
// CODES_WITHOUT_CHARACTER does.
TEST(Big5pDecodeTableCodes, TrailBytesAreThoseOfTheLeadByte) {
    for (const big5p_map_entry &e : table()) {
        const uint32_t trail = trail_byte(e.key);
        if (is_sparse_lead(lead_byte(e.key))) {
            EXPECT_TRUE(trail >= 0x80 && trail <= 0xA0) << hex(e.key);
        } else {
            EXPECT_TRUE((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE))
                << hex(e.key);
        }
    }
}

// The readers take a lead byte alone where an ASCII byte after it completes
// no character, by the lead byte's kind rather than a lookup.
TEST(Big5pDecodeTableCodes, AsciiTrailBytesCompleteCodesWhereDeclared) {
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (uint32_t trail = 0x00; trail <= 0x7F; ++trail) {
            const bool completes = big5p_ascii_trail_completes(static_cast<unsigned char>(lead),
                                                               static_cast<unsigned char>(trail));
            // Checked in both directions: 0xA440 has an entry and must be declared complete, while
            // 0x8440, under a sparse lead, has none and must not be.
            EXPECT_EQ(lookup(table(), lead << 8 | trail).has_value(), completes)
                << hex(lead << 8 | trail);
        }
    }
}

// ---------------------------------------------------------------------------
// Code points

TEST(Big5pDecodeTableCodePoints, AreInTheBmpAboveAsciiAndNoReplacement) {
    for (const big5p_map_entry &e : table()) {
        EXPECT_TRUE(e.value >= 0xA7 && e.value <= 0xFFE5)
            << hex(e.key) << " reads as U+" << hex(e.value);
        // Surrogates lie inside the bounds above, so they need a check of their own.
        EXPECT_FALSE(e.value >= 0xD800 && e.value <= 0xDFFF) << hex(e.key);
        EXPECT_NE(e.value, 0xFFFDu) << hex(e.key);
    }
}

TEST(Big5pDecodeTableCodePoints, OnlyTheListedCodePointsHaveTwoCodes) {
    std::map<uint32_t, std::vector<uint32_t>> codes_of;
    for (const big5p_map_entry &e : table()) {
        // Codes are appended in table order, so each list ascends; the expected pairs are written
        // in that order.
        codes_of[e.value].push_back(e.key);
    }
    std::map<uint32_t, std::vector<uint32_t>> shared;
    for (const auto &[code_point, codes] : codes_of) {
        if (codes.size() > 1) {
            shared[code_point] = codes;
        }
    }
    const std::map<uint32_t, std::vector<uint32_t>> expected = {
        {0x2554, {0xF9DD, 0xF9FA}}, {0x2557, {0xF9DF, 0xF9FB}}, {0x255A, {0xF9E3, 0xF9FC}},
        {0x255D, {0xF9E5, 0xF9FD}}, {0x2588, {0xA269, 0xF9FE}},
    };
    EXPECT_EQ(shared, expected);
    // Each shared code point uses one entry more than it needs, so the distinct ones are 21583 - 5
    // = 21578.
    EXPECT_EQ(codes_of.size(), BIG5P_DECODE_TAB_LEN - expected.size());
}

// ---------------------------------------------------------------------------
// Rows

struct Row {
    uint32_t code;
    uint32_t code_point;
};

constexpr Row TELLING_ROWS[] = {
    {0x8140, 0x8488}, {0x818F, 0x5344}, {0xA140, 0x3000}, {0xA149, 0xFF01}, {0xA1B1, 0x00A7},
    {0xA244, 0xFFE5}, {0xA269, 0x2588}, {0xA27E, 0x256D}, {0xA2CC, 0x3038}, {0xA2CD, 0x3039},
    {0xA2CE, 0x303A}, {0xA440, 0x4E00}, {0xA451, 0x5341}, {0xA461, 0x5140}, {0xC94A, 0xFA0C},
    {0xDCD1, 0x55C0}, {0xDDFC, 0xFA0D}, {0xF58E, 0x9FA5}, {0xF68A, 0x4E02}, {0xF9DD, 0x2554},
    {0xF9F9, 0x2550}, {0xF9FA, 0x2554}, {0xF9FD, 0x255D}, {0xF9FE, 0x2588}, {0xFEA0, 0x5318},
};

void PrintTo(const Row &row, std::ostream *os) {
    *os << hex(row.code) << " -> U+" << hex(row.code_point);
}

class Big5pDecodeTableRow : public testing::TestWithParam<Row> {};

TEST_P(Big5pDecodeTableRow, CodeGivesItsCodePoint) {
    const Row &row = GetParam();
    // Comparing optionals makes a missing code an ordinary failure rather than a read of an empty
    // result.
    EXPECT_EQ(lookup(table(), row.code), std::optional<uint32_t>(row.code_point));
}

// The code forms the test's name, and names must be unique within a suite, so a code may appear
// only once in TELLING_ROWS.
INSTANTIATE_TEST_SUITE_P(TellingRows, Big5pDecodeTableRow, testing::ValuesIn(TELLING_ROWS),
                         [](const auto &info) { return "Code" + hex(info.param.code); });

TEST(Big5pDecodeTableRows, FirstAndLastEntries) {
    EXPECT_EQ(big5p_decode_tab[0].key, 0x8140u);
    EXPECT_EQ(big5p_decode_tab[0].value, 0x8488u);
    EXPECT_EQ(big5p_decode_tab[BIG5P_DECODE_TAB_LEN - 1].key, 0xFEA0u);
    EXPECT_EQ(big5p_decode_tab[BIG5P_DECODE_TAB_LEN - 1].value, 0x5318u);
}

// Codes beside the ranges, the gaps of lead A0 and a trail byte 7F.
constexpr uint32_t CODES_WITHOUT_CHARACTER[] = {0x813F, 0x817F, 0x81FF, 0x8440, 0x847E,
                                                0x84A1, 0x8DFE, 0xA0FD, 0xA0FE, 0xA47F,
                                                0xFA7F, 0xFEA1, 0xFEFE};

TEST(Big5pDecodeTableRows, CodesWithoutACharacterHaveNoEntry) {
    for (uint32_t code : CODES_WITHOUT_CHARACTER) {
        EXPECT_EQ(lookup(table(), code), std::nullopt) << hex(code);
    }
}

// ---------------------------------------------------------------------------
// The index

uint32_t searched_code_point(uint32_t inc) {
    // Turns a missing entry into the index's own marker, so both answers compare as plain numbers.
    return lookup(table(), inc).value_or(BIG5P_NO_CODE_POINT);
}

TEST(Big5pDecodeIndex, GivesWhatASearchOfTheTablesGives) {
    size_t found = 0;
    for (uint32_t inc = 0x80; inc <= 0xFFFF; ++inc) {
        const uint32_t code_point = big5p_decoded_code_point(inc);
        // Stops at the first mismatch, since a broken index could otherwise report tens of
        // thousands.
        ASSERT_EQ(code_point, searched_code_point(inc)) << "inc " << hex(inc);
        found += code_point != BIG5P_NO_CODE_POINT ? 1 : 0;
    }
    // Agreement alone would not show that every entry was reached; the count does.
    EXPECT_EQ(found, BIG5P_DECODE_TAB_LEN);
}

// No byte alone is a character: 0x80 and 0xFF start none, 0x81-0xFE wait for
// a trail byte.
TEST(Big5pDecodeIndex, NoIncOfOneByteOrBeyondTwoBytes) {
    // 0x81A440 and 0xA440A440 end in the valid code A440, so an index that kept only the low 16
    // bits would wrongly give U+4E00.
    const uint32_t incs[] = {0x00, 0x41, 0x7F,    0x80,     0x81,       0xA4,
                             0xFE, 0xFF, 0x10000, 0x81A440, 0xA440A440, 0xFFFFFFFF};
    for (uint32_t inc : incs) {
        EXPECT_EQ(big5p_decoded_code_point(inc), BIG5P_NO_CODE_POINT) << "inc " << hex(inc);
    }
}

// ---------------------------------------------------------------------------
// Against the Unicode to BIG5+ table

TEST(Big5pDecodeTableRelation, EveryForwardEntryRoundTripsButTheFallbackIdeographs) {
    size_t round_trips = 0;
    std::vector<uint32_t> others;
    for (const big5p_map_entry &e : forward_table()) {
        if (lookup(table(), e.value) == std::optional<uint32_t>(e.key)) {
            ++round_trips;
        } else {
            others.push_back(e.key);
            EXPECT_EQ(e.value, FALLBACK_CODE) << "U+" << hex(e.key);
        }
    }
    // Of the 21578 distinct code points read, five are never written: U+3038, U+3039, U+303A,
    // U+FA0C and U+FA0D. That leaves 21573.
    EXPECT_EQ(round_trips, 21573u);
    // Must stop the test on a wrong size, as front and back need a non-empty vector. With
    // ascending keys, 90 entries between these two ends can only be the whole range.
    ASSERT_EQ(others.size(), 90u);
    EXPECT_EQ(others.front(), FALLBACK_FIRST);
    EXPECT_EQ(others.back(), FALLBACK_LAST);
    EXPECT_EQ(lookup(table(), FALLBACK_CODE), std::optional<uint32_t>(FALLBACK_READS_AS));
    EXPECT_EQ(lookup(forward_table(), FALLBACK_READS_AS), std::optional<uint32_t>(0xA269));
}

// Weaker than the round trip: the fallback code passes here, because it reads as some character
// even if not the one written.
TEST(Big5pDecodeTableRelation, EveryCodeTheForwardTableWritesReadsBack) {
    for (const big5p_map_entry &e : forward_table()) {
        EXPECT_TRUE(lookup(table(), e.value).has_value()) << hex(e.value);
    }
}

TEST(Big5pDecodeTableRelation, OnlyTheListedCodesReadBackWithoutBeingWritten) {
    std::set<uint32_t> written;
    for (const big5p_map_entry &e : forward_table()) {
        written.insert(e.value);
    }
    std::vector<Row> read_back_only;
    for (const big5p_map_entry &e : table()) {
        if (written.count(e.key) == 0) {
            read_back_only.push_back({e.key, e.value});
        }
    }
    // Listed in table order, which the comparison by position relies on. F9FE is absent although
    // it is a second code for U+2588, because the fallback ideographs write it.
    const std::vector<Row> expected = {
        {0xA2CC, 0x3038}, {0xA2CD, 0x3039}, {0xA2CE, 0x303A}, {0xC94A, 0xFA0C}, {0xDDFC, 0xFA0D},
        {0xF9FA, 0x2554}, {0xF9FB, 0x2557}, {0xF9FC, 0x255A}, {0xF9FD, 0x255D},
    };
    ASSERT_EQ(read_back_only.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read_back_only[i].code, expected[i].code);
        EXPECT_EQ(read_back_only[i].code_point, expected[i].code_point) << hex(expected[i].code);
    }
}

// ---------------------------------------------------------------------------
// Whole-table checksum

void append_le32(std::vector<unsigned char> &bytes, uint32_t n) {
    // Emits the low byte first, so 0x8140 becomes 40 81 00 00. Building the bytes by shifts keeps
    // the checksum independent of the host's byte order and of the struct's layout.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(n >> shift));
    }
}

TEST(Big5pDecodeTableChecksum, LittleEndianPairsMatchTheReferenceCrc) {
    std::vector<unsigned char> bytes;
    for (const big5p_map_entry &e : table()) {
        append_le32(bytes, e.key);
        append_le32(bytes, e.value);
    }
    // Two four-byte numbers per entry: 21583 * 8 = 172664.
    ASSERT_EQ(bytes.size(), 172664u);
    // The inner call with Z_NULL returns zlib's starting value for a CRC.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    // Covers the entries no chosen row names; a deliberate change to any entry needs a new value
    // here.
    EXPECT_EQ(crc, 0x170A6085u);
}

}  // namespace
