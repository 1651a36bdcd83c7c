// BIG5+ through Unicode and back with the codec's own functions: every
// forward entry from its code point, and every code the forward table writes
// from its bytes, read as a source reads them.
#include <errno.h>
#include <stdint.h>

#include <array>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encodings/BIG5+.h"
#include "encodings/big5p_tab.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr uint32_t FALLBACK_CODE = 0xF9FE;
constexpr uint32_t FALLBACK_FIRST = 0x9FA6;
constexpr uint32_t FALLBACK_LAST = 0x9FFF;
constexpr uint32_t FALLBACK_READS_AS = 0x2588;
constexpr uint32_t FULL_BLOCK_CODE = 0xA269;  // U+2588's own code

std::string hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "%04X", n);
    return text;
}

std::optional<uint32_t> encoded(uint32_t ucs4) {
    uint32_t inc = 0;
    if (ucs4_to_big5p_inc(&inc, &ucs4, sizeof(ucs4)) != 4) {
        return std::nullopt;
    }
    return inc;
}

std::optional<uint32_t> decoded(uint32_t inc) {
    uint32_t ucs4 = 0;
    size_t len = 0;
    if (big5p_source_inc_to_ucs4(&ucs4, &len, inc) != 4 || len != 4) {
        return std::nullopt;
    }
    return ucs4;
}

// The code point of a two-byte code read from its bytes, when it has one.
std::optional<uint32_t> decoded_bytes(uint32_t code) {
    const std::array<unsigned char, 2> bytes = {static_cast<unsigned char>(code >> 8),
                                                static_cast<unsigned char>(code)};
    generic_iconv_state st{};
    uint32_t inc = INC_NONE;
    if (read_big5p_source_char(&st, bytes.data(), bytes.size(), &inc) != 2 || st._errno != 0) {
        return std::nullopt;
    }
    return decoded(inc);
}

TEST(Big5pRoundTrip, EveryForwardEntryComesBackButTheFallbackIdeographs) {
    size_t round_trips = 0;
    size_t fallbacks = 0;
    for (size_t i = 0; i < UNICODE_BIG5P_TAB_LEN; ++i) {
        const uint32_t key = unicode_big5p_tab[i].key;
        const std::optional<uint32_t> code = encoded(key);
        ASSERT_EQ(code, std::optional<uint32_t>(unicode_big5p_tab[i].value)) << "U+" << hex(key);
        const std::optional<uint32_t> back = decoded(*code);
        if (key >= FALLBACK_FIRST && key <= FALLBACK_LAST) {
            EXPECT_EQ(back, std::optional<uint32_t>(FALLBACK_READS_AS)) << "U+" << hex(key);
            ++fallbacks;
        } else {
            EXPECT_EQ(back, std::optional<uint32_t>(key)) << "U+" << hex(key);
            ++round_trips;
        }
    }
    EXPECT_EQ(round_trips, 21573u);
    EXPECT_EQ(fallbacks, 90u);
}

TEST(Big5pRoundTrip, EveryWrittenCodeComesBackButTheFallbackCode) {
    std::set<uint32_t> written;
    for (const big5p_map_entry &e : unicode_big5p_tab) {
        written.insert(e.value);
    }
    ASSERT_EQ(written.size(), 21574u);
    for (uint32_t code : written) {
        const std::optional<uint32_t> code_point = decoded_bytes(code);
        ASSERT_TRUE(code_point.has_value()) << hex(code) << " does not read back";
        const uint32_t expected = code == FALLBACK_CODE ? FULL_BLOCK_CODE : code;
        EXPECT_EQ(encoded(*code_point), std::optional<uint32_t>(expected))
            << hex(code) << " read as U+" << hex(*code_point);
    }
}

// Of all lead and trail bytes, the codes that read as a character are those
// the forward table writes and the nine it leaves to other code points.
TEST(Big5pRoundTrip, CodesThatReadBackAreTheWrittenOnesAndTheListed) {
    std::set<uint32_t> expected;
    for (const big5p_map_entry &e : unicode_big5p_tab) {
        expected.insert(e.value);
    }
    const uint32_t READ_BACK_ONLY[] = {0xA2CC, 0xA2CD, 0xA2CE, 0xC94A, 0xDDFC,
                                       0xF9FA, 0xF9FB, 0xF9FC, 0xF9FD};
    expected.insert(std::begin(READ_BACK_ONLY), std::end(READ_BACK_ONLY));
    std::set<uint32_t> reading;
    for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (uint32_t trail = 0x00; trail <= 0xFF; ++trail) {
            const uint32_t code = lead << 8 | trail;
            if (decoded_bytes(code).has_value()) {
                reading.insert(code);
            }
        }
    }
    EXPECT_EQ(reading, expected);
}

}  // namespace
