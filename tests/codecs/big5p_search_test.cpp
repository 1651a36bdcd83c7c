// ucs4_to_big5p_inc, which finds entries through an index, against two
// searches of the table itself: the binary search the index replaces and a
// plain lower_bound. Every code point, values above the last one, and values
// whose low bits alias mapped ones.
#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/big5p_tab.h"
#include "tests/codecs/codec_test_support.h"

namespace {

using codec_test::UNTOUCHED;

constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;

struct Mapping {
    int32_t result;
    uint32_t inc;
};

Mapping ascii_mapping(uint32_t ucs4) {
    return {4, ucs4};
}

Mapping entry_mapping(const big5p_map_entry *entry) {
    if (entry == nullptr) {
        return {0, UNTOUCHED};
    }
    return {4, entry->value};
}

// lo and hi signed, mid rounded down, keys compared as unsigned 32-bit values.
Mapping binary_search_mapping(uint32_t ucs4) {
    if (ucs4 < 0x80) {
        return ascii_mapping(ucs4);
    }
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(UNICODE_BIG5P_TAB_LEN) - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (ucs4 < unicode_big5p_tab[mid].key) {
            hi = mid - 1;
        } else if (ucs4 > unicode_big5p_tab[mid].key) {
            lo = mid + 1;
        } else {
            return entry_mapping(&unicode_big5p_tab[mid]);
        }
    }
    return entry_mapping(nullptr);
}

Mapping lower_bound_mapping(uint32_t ucs4) {
    if (ucs4 < 0x80) {
        return ascii_mapping(ucs4);
    }
    const big5p_map_entry *end = unicode_big5p_tab + UNICODE_BIG5P_TAB_LEN;
    const big5p_map_entry *entry =
        std::lower_bound(unicode_big5p_tab, end, ucs4,
                         [](const big5p_map_entry &e, uint32_t key) { return e.key < key; });
    return entry_mapping(entry == end || entry->key != ucs4 ? nullptr : entry);
}

Mapping searched_mapping(uint32_t ucs4) {
    uint32_t inc = UNTOUCHED;
    int32_t result = ucs4_to_big5p_inc(&inc, &ucs4, sizeof(ucs4));
    return {result, inc};
}

std::vector<uint32_t> values_to_check() {
    std::vector<uint32_t> values;
    for (uint32_t v = 0; v <= LAST_CODE_POINT + 0x10; ++v) {
        values.push_back(v);
    }
    // The BMP again under high bits: a lookup that indexes by the low 16 bits
    // alone would map these.
    for (uint32_t high : {0x00110000u, 0x7FFF0000u, 0xFFFF0000u}) {
        for (uint32_t low = 0; low <= 0xFFFF; ++low) {
            values.push_back(high | low);
        }
    }
    // Every key with high bits added: a search that truncates or compares
    // signed would find these.
    for (const big5p_map_entry &e : unicode_big5p_tab) {
        for (uint32_t high : {0x00010000u, 0x01000000u, 0x80000000u}) {
            values.push_back(e.key | high);
        }
    }
    for (uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFF0041u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
        values.push_back(v);
    }
    return values;
}

TEST(UnicodeBig5pSearch, ReferenceNeedsStrictlyAscendingKeys) {
    EXPECT_TRUE(std::adjacent_find(std::begin(unicode_big5p_tab), std::end(unicode_big5p_tab),
                                   [](const big5p_map_entry &a, const big5p_map_entry &b) {
                                       return a.key >= b.key;
                                   }) == std::end(unicode_big5p_tab));
}

struct Reference {
    const char *name;
    Mapping (*mapping)(uint32_t ucs4);
};

// Names the case in failure messages.
void PrintTo(const Reference &c, std::ostream *os) {
    *os << c.name;
}

class UnicodeBig5pLookup : public testing::TestWithParam<Reference> {};

TEST_P(UnicodeBig5pLookup, AgreesWithSearchOfTheTableForEveryValue) {
    size_t mismatches = 0;
    size_t mapped = 0;
    for (uint32_t v : values_to_check()) {
        Mapping expected = GetParam().mapping(v);
        Mapping actual = searched_mapping(v);
        mapped += expected.result > 0 && v <= LAST_CODE_POINT ? 1 : 0;
        if (actual.result != expected.result || actual.inc != expected.inc) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << std::hex << "0x" << v << ": got " << actual.result << "/0x"
                              << actual.inc << ", expected " << expected.result << "/0x"
                              << expected.inc;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "when the table's keys changed, regenerate "
                                 "UNICODE_BIG5P_KEY_RUNS in encodings/BIG5+.cpp";
    EXPECT_EQ(mapped, 0x80 + UNICODE_BIG5P_TAB_LEN) << "ASCII and every key are mapped";
}

INSTANTIATE_TEST_SUITE_P(References, UnicodeBig5pLookup,
                         testing::Values(Reference{"BinarySearch", binary_search_mapping},
                                         Reference{"LowerBound", lower_bound_mapping}),
                         [](const testing::TestParamInfo<Reference> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
