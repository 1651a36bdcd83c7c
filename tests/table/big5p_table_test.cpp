// Pins the compiled Unicode to BIG5+ table: its key set, the count per Unicode
// block, the value set and its areas, chosen rows and a CRC-32 over the whole.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/big5p_tab.h"
#include "tests/support/code_point.h"

namespace {

// Checks the Unicode to BIG5+ table, in which the key is a code point and the value a two-byte
// code. The expected data is written out here as key ranges, counts per block, gaps in the code
// space and counts per area, and the tests compare the compiled table with it from the key side
// and from the value side. Several totals depend on each other, so a changed entry usually means
// changing more than one of them as well as the CRC-32 at the end. Searches and
// position-by-position comparisons rely on ascending keys, which KeysAscendStrictly checks.
std::span<const big5p_map_entry> table() {
    return {unicode_big5p_tab, UNICODE_BIG5P_TAB_LEN};
}

// Also builds test names such as U4E00, so its output has to stay purely alphanumeric for gtest to
// accept it.
std::string hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "%04X", n);
    return text;
}

// A binary search, valid only while keys ascend. A key between two entries stops at the larger one
// and one past the end stops at the end; both give nullopt.
std::optional<uint32_t> lookup(uint32_t key) {
    auto entries = table();
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const big5p_map_entry &e, uint32_t k) { return e.key < k; });
    if (it == entries.end() || it->key != key) {
        return std::nullopt;
    }
    return it->value;
}

constexpr uint32_t lead_byte(uint32_t code) {
    return code >> 8;
}
constexpr uint32_t trail_byte(uint32_t code) {
    return code & 0xFF;
}

// The two ranges hold 63 and 127 values, 190 in all; 7F lies between them and belongs to neither.
constexpr bool is_trail_byte(uint32_t byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Runs to U+9FFF, so the 90 keys that share the fallback code count as ideographs too: 0x5200 =
// 20992 keys, all of them in the table.
constexpr uint32_t IDEOGRAPHS_FIRST = 0x4E00;
constexpr uint32_t IDEOGRAPHS_LAST = 0x9FFF;

constexpr bool is_ideograph(uint32_t cp) {
    return cp >= IDEOGRAPHS_FIRST && cp <= IDEOGRAPHS_LAST;
}

// The last 90 ideographs, U+9FA6 to U+9FFF, all map to this one code; the value counts below have
// to allow for that.
constexpr uint32_t FALLBACK_CODE = 0xF9FE;
constexpr uint32_t FALLBACK_FIRST = 0x9FA6;
constexpr uint32_t FALLBACK_LAST = 0x9FFF;

// ---------------------------------------------------------------------------
// Key set

struct KeyRange {
    uint32_t first;
    uint32_t last;
};

// Must stay ascending and without overlaps, because the expanded list is compared with the table
// position by position.
constexpr KeyRange KEY_RANGES[] = {
    {0x00A7, 0x00A7}, {0x00B0, 0x00B1}, {0x00B7, 0x00B7}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x02C7, 0x02C7}, {0x02C9, 0x02CB}, {0x02CD, 0x02CD}, {0x02D9, 0x02D9}, {0x0391, 0x03A1},
    {0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x2014, 0x2015}, {0x2018, 0x2019},
    {0x201C, 0x201D}, {0x2025, 0x2027}, {0x2032, 0x2032}, {0x2035, 0x2035}, {0x203B, 0x203B},
    {0x203E, 0x203E}, {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2160, 0x2169},
    {0x2170, 0x2179}, {0x2190, 0x2193}, {0x2196, 0x2199}, {0x2215, 0x2215}, {0x221A, 0x221A},
    {0x221E, 0x2220}, {0x2223, 0x2223}, {0x2225, 0x2225}, {0x2229, 0x222B}, {0x222E, 0x222E},
    {0x2234, 0x2235}, {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2266, 0x2267}, {0x2295, 0x2295},
    {0x2299, 0x2299}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF}, {0x2400, 0x241F}, {0x2421, 0x2421},
    {0x2460, 0x2469}, {0x2474, 0x247D}, {0x2500, 0x2502}, {0x250C, 0x250C}, {0x2510, 0x2510},
    {0x2514, 0x2514}, {0x2518, 0x2518}, {0x251C, 0x251D}, {0x2524, 0x2525}, {0x252C, 0x252C},
    {0x2534, 0x2534}, {0x253C, 0x253C}, {0x253F, 0x253F}, {0x2550, 0x2574}, {0x2581, 0x258F},
    {0x2594, 0x2595}, {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD}, {0x25C6, 0x25C7},
    {0x25CB, 0x25CB}, {0x25CE, 0x25CF}, {0x25E2, 0x25E5}, {0x2605, 0x2606}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x273D, 0x273D}, {0x3000, 0x3003}, {0x3007, 0x3012}, {0x3014, 0x3015},
    {0x301D, 0x301E}, {0x3021, 0x3029}, {0x3041, 0x3093}, {0x309B, 0x309E}, {0x30A1, 0x30F6},
    {0x30FB, 0x30FE}, {0x3105, 0x3129}, {0x32A3, 0x32A3}, {0x338E, 0x338F}, {0x339C, 0x339E},
    {0x33A1, 0x33A1}, {0x33C4, 0x33C4}, {0x33CE, 0x33CE}, {0x33D1, 0x33D2}, {0x33D5, 0x33D5},
    {0x4E00, 0x9FFF}, {0xFE30, 0xFE31}, {0xFE33, 0xFE44}, {0xFE49, 0xFE52}, {0xFE54, 0xFE57},
    {0xFE59, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF06}, {0xFF08, 0xFF3F}, {0xFF41, 0xFF5E},
    {0xFFE0, 0xFFE1}, {0xFFE3, 0xFFE3}, {0xFFE5, 0xFFE5},
};
// Catches a range dropped or added by accident at compile time, before any test runs.
static_assert(std::size(KEY_RANGES) == 103);

std::vector<uint32_t> keys_of_ranges() {
    std::vector<uint32_t> keys;
    for (const KeyRange &range : KEY_RANGES) {
        // The inclusive test would loop forever for a last value of UINT32_MAX, as the counter
        // would wrap to zero; the highest range here ends at FFE5.
        for (uint32_t cp = range.first; cp <= range.last; ++cp) {
            keys.push_back(cp);
        }
    }
    return keys;
}

TEST(Big5pTableKeys, TableLengthIsTheDeclaredLength) {
    EXPECT_EQ(std::size(unicode_big5p_tab), 21663u);
    EXPECT_EQ(keys_of_ranges().size(), UNICODE_BIG5P_TAB_LEN);
}

TEST(Big5pTableKeys, KeysAscendStrictly) {
    auto entries = table();
    // Searches for a pair whose first key is not below the second, so duplicates fail too. The
    // iterator is dereferenced only when the check fails, and then it points at the first key of
    // the pair.
    auto out_of_order =
        std::adjacent_find(entries.begin(), entries.end(),
                           [](const auto &a, const auto &b) { return a.key >= b.key; });
    EXPECT_EQ(out_of_order, entries.end())
        << "U+" << hex(out_of_order->key) << " is not below its successor";
}

TEST(Big5pTableKeys, KeysAreExactlyTheListedRanges) {
    const std::vector<uint32_t> expected = keys_of_ranges();
    auto entries = table();
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // Stops at the first difference: one missing or extra key shifts all later positions and
        // would otherwise flood the output.
        ASSERT_EQ(entries[i].key, expected[i]) << "entry " << i << " is U+" << hex(entries[i].key)
                                               << ", expected U+" << hex(expected[i]);
    }
}

// One Unicode block with inclusive bounds and the number of table keys expected in it, not the
// number of characters the block defines.
struct BlockCount {
    const char *name;
    uint32_t first;
    uint32_t last;
    size_t keys;
};

// Blocks must not overlap, or EveryKeyLiesInAListedBlock would count a key twice. The names become
// test names, so they have to be unique and alphanumeric.
constexpr BlockCount BLOCK_COUNTS[] = {
    {"Latin1Supplement", 0x0080, 0x00FF, 6},
    {"SpacingModifierLetters", 0x02B0, 0x02FF, 6},
    {"Greek", 0x0370, 0x03FF, 48},
    {"GeneralPunctuation", 0x2000, 0x206F, 13},
    {"LetterlikeSymbols", 0x2100, 0x214F, 3},
    {"NumberForms", 0x2150, 0x218F, 20},
    {"Arrows", 0x2190, 0x21FF, 8},
    {"MathematicalOperators", 0x2200, 0x22FF, 22},
    {"ControlPictures", 0x2400, 0x243F, 33},
    {"EnclosedAlphanumerics", 0x2460, 0x24FF, 20},
    {"BoxDrawing", 0x2500, 0x257F, 52},
    {"BlockElements", 0x2580, 0x259F, 17},
    {"GeometricShapes", 0x25A0, 0x25FF, 15},
    {"MiscellaneousSymbols", 0x2600, 0x26FF, 4},
    {"Dingbats", 0x2700, 0x27BF, 1},
    {"CjkSymbolsAndPunctuation", 0x3000, 0x303F, 29},
    {"Hiragana", 0x3040, 0x309F, 87},
    {"Katakana", 0x30A0, 0x30FF, 90},
    {"Bopomofo", 0x3100, 0x312F, 37},
    {"EnclosedCjkLettersAndMonths", 0x3200, 0x32FF, 1},
    {"CjkCompatibility", 0x3300, 0x33FF, 11},
    {"CjkUnifiedIdeographs", 0x4E00, 0x9FFF, 20992},
    {"CjkCompatibilityForms", 0xFE30, 0xFE4F, 27},
    {"SmallFormVariants", 0xFE50, 0xFE6F, 25},
    {"HalfwidthAndFullwidthForms", 0xFF00, 0xFFEF, 96},
};

// Makes gtest show the block's name where it prints the parameter, not the bytes of the struct.
void PrintTo(const BlockCount &block, std::ostream *os) {
    *os << block.name;
}

// Counts by a full scan with both bounds included, so unlike lookup it does not depend on the
// order of the keys.
size_t keys_between(uint32_t first, uint32_t last) {
    auto entries = table();
    return std::count_if(entries.begin(), entries.end(),
                         [&](const auto &e) { return e.key >= first && e.key <= last; });
}

class Big5pTableBlock : public testing::TestWithParam<BlockCount> {};

TEST_P(Big5pTableBlock, HoldsItsNumberOfKeys) {
    const BlockCount &block = GetParam();
    EXPECT_EQ(keys_between(block.first, block.last), block.keys);
}

INSTANTIATE_TEST_SUITE_P(UnicodeBlocks, Big5pTableBlock, testing::ValuesIn(BLOCK_COUNTS),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Big5pTableKeys, EveryKeyLiesInAListedBlock) {
    size_t in_blocks = 0;
    for (const BlockCount &block : BLOCK_COUNTS) {
        // Adds up keys found in the table, not the expected counts. As the blocks are disjoint, a
        // sum equal to the table length leaves no key outside them.
        in_blocks += keys_between(block.first, block.last);
    }
    EXPECT_EQ(in_blocks, UNICODE_BIG5P_TAB_LEN);
}

// ---------------------------------------------------------------------------
// Values

TEST(Big5pTableValues, EveryValueIsATwoByteCode) {
    for (const big5p_map_entry &e : table()) {
        // Trail bytes are held here to the general ranges only; the narrower range of the sparse
        // lead bytes is left to CodeSpaceOccursExceptTheListedGaps.
        EXPECT_TRUE(lead_byte(e.value) >= 0x81 && lead_byte(e.value) <= 0xFE &&
                    is_trail_byte(trail_byte(e.value)))
            << "U+" << hex(e.key) << " gives " << hex(e.value);
    }
}

TEST(Big5pTableValues, ValuesSpanLowestToHighestCode) {
    auto entries = table();
    // Compares by value, not by key, so the extremes lie inside the table: the lowest code 8140
    // belongs to U+8488 and the highest, FEA0, to U+5318.
    auto [lowest, highest] =
        std::minmax_element(entries.begin(), entries.end(),
                            [](const auto &a, const auto &b) { return a.value < b.value; });
    EXPECT_EQ(lowest->value, 0x8140u);
    EXPECT_EQ(lowest->key, 0x8488u);
    EXPECT_EQ(highest->value, 0xFEA0u);
    EXPECT_EQ(highest->key, 0x5318u);
}

TEST(Big5pTableValues, OnlyTheFallbackIdeographsShareAValue) {
    std::vector<uint32_t> values;
    std::vector<uint32_t> fallback_keys;
    for (const big5p_map_entry &e : table()) {
        values.push_back(e.value);
        if (e.value == FALLBACK_CODE) {
            fallback_keys.push_back(e.key);
        }
    }
    std::sort(values.begin(), values.end());
    // unique drops only adjacent repeats, hence the sort. The 90 fallback keys collapse into one
    // value, so 21663 - 89 = 21574 remain, and any other shared value would lower the count.
    EXPECT_EQ(std::unique(values.begin(), values.end()) - values.begin(), 21574);

    ASSERT_EQ(fallback_keys.size(), 90u);
    for (size_t i = 0; i < fallback_keys.size(); ++i) {
        // Keys arrive in table order, so comparing with first + i proves the run has no holes.
        EXPECT_EQ(fallback_keys[i], FALLBACK_FIRST + i);
    }
    EXPECT_EQ(fallback_keys.back(), FALLBACK_LAST);
}

constexpr uint32_t SPARSE_LEADS[] = {0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B,
                                     0x8C, 0x8D, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
constexpr uint32_t LISTED_ABSENT_CODES[] = {0xA0FD, 0xA0FE, 0xA2CC, 0xA2CD, 0xA2CE, 0xC94A,
                                            0xDDFC, 0xF9FA, 0xF9FB, 0xF9FC, 0xF9FD};

// Expects a two-byte code with a valid trail byte. Under a sparse lead everything outside trails
// 80 to A0 is absent: 8440 is, 8480 is not. Under the other leads only the eleven listed codes
// are.
bool expected_absent(uint32_t code) {
    const uint32_t trail = trail_byte(code);
    if (std::ranges::find(SPARSE_LEADS, lead_byte(code)) != std::end(SPARSE_LEADS)) {
        return !(trail >= 0x80 && trail <= 0xA0);
    }
    return std::ranges::find(LISTED_ABSENT_CODES, code) != std::end(LISTED_ABSENT_CODES);
}

TEST(Big5pTableValues, CodeSpaceOccursExceptTheListedGaps) {
    // A set, because the fallback code occurs 90 times and only presence matters here.
    std::set<uint32_t> values;
    for (const big5p_map_entry &e : table()) {
        values.insert(e.value);
    }
    size_t codes = 0;
    size_t absent = 0;
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
            // Between 40 and FE this skips just 7F.
            if (!is_trail_byte(trail)) {
                continue;
            }
            const uint32_t code = lead << 8 | trail;
            ++codes;
            absent += expected_absent(code) ? 1 : 0;
            EXPECT_EQ(values.count(code) == 0, expected_absent(code)) << "code " << hex(code);
        }
    }
    // 126 lead bytes with 190 trail bytes each give 23940 codes.
    EXPECT_EQ(codes, 23940u);
    // Fifteen sparse leads lack 190 - 33 = 157 codes each, 2355 together, and the eleven listed
    // codes make 2366. The rest, 23940 - 2366 = 21574, is the number of distinct values.
    EXPECT_EQ(absent, 2366u);
}

// The customary Big5 area, and the three extension areas outside it.
enum class ValueArea { Main, LowLeads, LowTrails, HighLeads };

// The lead byte decides first and the trail byte only for leads A1 to F9, so each code falls in
// one area: 8180 is in LowLeads although its trail byte is 80, while F68A is in LowTrails.
ValueArea area_of(uint32_t value) {
    const uint32_t lead = lead_byte(value);
    const uint32_t trail = trail_byte(value);
    if (lead <= 0xA0) {
        return ValueArea::LowLeads;
    }
    if (lead >= 0xFA) {
        return ValueArea::HighLeads;
    }
    return trail >= 0x80 && trail <= 0xA0 ? ValueArea::LowTrails : ValueArea::Main;
}

// Expected totals for one area. It counts entries, not distinct codes, so keys that share a code
// each add one; the key bounds are inclusive.
struct AreaCase {
    const char *name;
    ValueArea area;
    size_t entries;
    size_t ideographs;
    uint32_t lowest_key;
    uint32_t highest_key;
};

// Main has 89 leads with 157 trails, 13973 codes; less nine listed gaps and plus the 89 extra keys
// of the fallback code, that is 14053. The other areas are 4508, 89 x 33 = 2937 and 5 x 33 = 165,
// and all four add up to the table length of 21663.
constexpr AreaCase AREA_CASES[] = {
    {"Main", ValueArea::Main, 14053, 13382, 0x00A7, 0xFFE5},
    {"LeadBytes81ToA0", ValueArea::LowLeads, 4508, 4508, 0x4E02, 0x9FA5},
    {"TrailBytes80ToA0", ValueArea::LowTrails, 2937, 2937, 0x4E02, 0x9FA5},
    {"LeadBytesFAToFE", ValueArea::HighLeads, 165, 165, 0x4E02, 0x9FA5},
};

// Lets gtest print an area case by its name.
void PrintTo(const AreaCase &c, std::ostream *os) {
    *os << c.name;
}

class Big5pTableArea : public testing::TestWithParam<AreaCase> {};

TEST_P(Big5pTableArea, HoldsItsEntriesWithKeysInRange) {
    const AreaCase &c = GetParam();
    size_t entries = 0;
    size_t ideographs = 0;
    for (const big5p_map_entry &e : table()) {
        if (area_of(e.value) != c.area) {
            continue;
        }
        ++entries;
        ideographs += is_ideograph(e.key) ? 1 : 0;
        // Checks that no key leaves the bounds; it does not prove that the bounds themselves are
        // reached.
        EXPECT_TRUE(e.key >= c.lowest_key && e.key <= c.highest_key)
            << "U+" << hex(e.key) << " gives " << hex(e.value);
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(ideographs, c.ideographs);
}

INSTANTIATE_TEST_SUITE_P(ValueAreas, Big5pTableArea, testing::ValuesIn(AREA_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Big5pTableValues, FirstKeyOutsideTheMainAreaIsU4E02) {
    auto entries = table();
    // Finds the lowest such key because the table is sorted by key. U+4E00 gives A440, which is in
    // the main area, while U+4E02 gives F68A, whose trail byte 8A puts it in LowTrails.
    auto first = std::find_if(entries.begin(), entries.end(),
                              [](const auto &e) { return area_of(e.value) != ValueArea::Main; });
    ASSERT_NE(first, entries.end());
    EXPECT_EQ(first->key, 0x4E02u);
}

// ---------------------------------------------------------------------------
// Rows

struct Row {
    uint32_t key;
    uint32_t value;
};

// Takes in both ends of the key range, the lowest and highest codes, and both sides of the step
// from U+9FA5, with a code of its own, to U+9FA6, the first fallback key. Keys must not repeat, as
// they name the tests.
constexpr Row TELLING_ROWS[] = {
    {0x00A7, 0xA1B1}, {0x00B0, 0xA258}, {0x00D7, 0xA1D1}, {0x2400, 0xA3C0}, {0x2460, 0xC6A1},
    {0x2550, 0xF9F9}, {0x256D, 0xA27E}, {0x256E, 0xA2A1}, {0x256F, 0xA2A3}, {0x2570, 0xA2A2},
    {0x3000, 0xA140}, {0x3105, 0xA374}, {0x4E00, 0xA440}, {0x4E02, 0xF68A}, {0x5140, 0xA461},
    {0x5341, 0xA451}, {0x5344, 0x818F}, {0x5345, 0xA4CA}, {0x5318, 0xFEA0}, {0x55C0, 0xDCD1},
    {0x8488, 0x8140}, {0x9FA5, 0xF58E}, {0x9FA6, 0xF9FE}, {0x9FFF, 0xF9FE}, {0xFF01, 0xA149},
    {0xFFE5, 0xA244},
};

void PrintTo(const Row &row, std::ostream *os) {
    *os << "U+" << hex(row.key) << " -> " << hex(row.value);
}

class Big5pTableRow : public testing::TestWithParam<Row> {};

TEST_P(Big5pTableRow, KeyGivesItsValue) {
    const Row &row = GetParam();
    // Comparing optionals makes a missing key an ordinary failure with no dereference.
    EXPECT_EQ(lookup(row.key), std::optional<uint32_t>(row.value));
}

INSTANTIATE_TEST_SUITE_P(TellingRows, Big5pTableRow, testing::ValuesIn(TELLING_ROWS),
                         [](const auto &info) { return "U" + hex(info.param.key); });

// With keys ascending, these two entries bound the whole key set.
TEST(Big5pTableRows, FirstAndLastEntries) {
    EXPECT_EQ(unicode_big5p_tab[0].key, 0x00A7u);
    EXPECT_EQ(unicode_big5p_tab[0].value, 0xA1B1u);
    EXPECT_EQ(unicode_big5p_tab[UNICODE_BIG5P_TAB_LEN - 1].key, 0xFFE5u);
    EXPECT_EQ(unicode_big5p_tab[UNICODE_BIG5P_TAB_LEN - 1].value, 0xA244u);
}

// Compatibility code points the table leaves to their canonical equivalents,
// and code points next to the ranges that must stay unmapped.
constexpr icv_test::code_point UNMAPPED_KEYS[] = {0x0080, 0x00A6, 0x2593, 0x3038, 0x3039,
                                                  0x303A, 0x4DFF, 0xA000, 0xFA0C, 0xFA0D,
                                                  0xFFE6, 0xFFFD, 0xFFFF, 0x10000};

class Big5pTableUnmapped : public testing::TestWithParam<icv_test::code_point> {};

TEST_P(Big5pTableUnmapped, KeyHasNoEntry) {
    // Passes only if the search misses. U+3038 to U+303A, U+FA0C and U+FA0D are the telling cases,
    // since BIG5+ codes do decode to them; U+4DFF and U+A000 flank the ideographs.
    EXPECT_EQ(lookup(GetParam().value), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Gaps, Big5pTableUnmapped, testing::ValuesIn(UNMAPPED_KEYS),
                         [](const auto &info) { return icv_test::test_name_of(info.param); });

TEST(Big5pTableRows, NoKeyBeforeTheFirstOrAfterTheLast) {
    // Together these scans cover all 32-bit values outside U+00A7 to U+FFE5, where the
    // parameterized cases above only sample.
    EXPECT_EQ(keys_between(0, 0x00A6), 0u);
    EXPECT_EQ(keys_between(0xFFE6, UINT32_MAX), 0u);
}

// ---------------------------------------------------------------------------
// Reverse stub and whole-table checksum

TEST(Big5pUnicodeTab, IsOneEntryOfZeros) {
    // Must stop the test on a mismatch, since the next lines read entry 0.
    ASSERT_EQ(std::size(big5p_unicode_tab), 1u);
    EXPECT_EQ(big5p_unicode_tab[0].key, 0u);
    EXPECT_EQ(big5p_unicode_tab[0].value, 0u);
}

// Writes the lowest byte first by shifting, so the checksum does not depend on the host's byte
// order: 0xA1B1 becomes B1 A1 00 00.
void append_le32(std::vector<unsigned char> &bytes, uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(n >> shift));
    }
}

TEST(Big5pTableChecksum, LittleEndianPairsMatchTheReferenceCrc) {
    std::vector<unsigned char> bytes;
    for (const big5p_map_entry &e : table()) {
        append_le32(bytes, e.key);
        append_le32(bytes, e.value);
    }
    // 21663 entries of eight bytes. Checking the length first separates a wrong entry count from
    // wrong contents.
    ASSERT_EQ(bytes.size(), 173304u);
    // The CRC runs over key then value in table order, so swapping two entries changes it as much
    // as editing one. The inner call supplies zlib's initial value.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    EXPECT_EQ(crc, 0xA6CA7F32u);
}

}  // namespace
