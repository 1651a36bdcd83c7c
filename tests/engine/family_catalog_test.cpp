// The zh_TW message catalogs' text through both modules writing BIG5+: as
// UTF-8 through UTF-8%BIG5+.so it gives exactly the bytes and the count
// UCS-2BE%BIG5+.so gives on it as UCS-2BE, by default and with discard.
// With hex the escapes spell each module's own source: the UTF-8 module's
// output is the UCS-2BE module's with the two NI--XX of each character's
// code unit replaced by the NI--XX of its UTF-8 bytes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "generic_iconv/icv_contract.h"
#include "tests/support/catalog_text.h"
#include "tests/support/module_reference.h"

namespace icv_test {
namespace {

constexpr std::string_view NI_PREFIX = "NI--";
constexpr size_t ESCAPE_CHARS = 6;  // "NI--" and two digits

const sample_text *catalog_text_or_null(std::string &why) {
    try {
        return &zh_tw_catalog_text();
    } catch (const std::runtime_error &e) {
        why = e.what();
        return nullptr;
    }
}

struct behaviour_case {
    const char *name;
    int word;
};

void PrintTo(const behaviour_case &c, std::ostream *os) {
    *os << c.name;
}

constexpr behaviour_case SAME_OUTPUT_CASES[] = {
    {"default", 0},
    {"discard", BEH_NON_ID_DISCARD},
};

class FamilyCatalogText : public testing::TestWithParam<behaviour_case> {};

TEST_P(FamilyCatalogText, Utf8GivesTheBytesUcs2beGives) {
    std::string why;
    const sample_text *text = catalog_text_or_null(why);
    if (text == nullptr) {
        GTEST_SKIP() << why;
    }
    const module_run from_ucs2be =
        convert_with_module(ICV_MODULE_PATH, GetParam().word, text->ucs2be);
    const module_run from_utf8 =
        convert_with_module(ICV_MODULE_UTF8_BIG5P_PATH, GetParam().word, text->utf8);
    ASSERT_TRUE(from_ucs2be.complete()) << "errno " << from_ucs2be.first_error();
    ASSERT_TRUE(from_utf8.complete()) << "errno " << from_utf8.first_error();
    EXPECT_EQ(first_difference(from_utf8.output, from_ucs2be.output), "");
    EXPECT_EQ(from_utf8.result, from_ucs2be.result);
    EXPECT_GT(from_ucs2be.result, 0u) << "the text has non-identical characters";
}

INSTANTIATE_TEST_SUITE_P(Behaviours, FamilyCatalogText, testing::ValuesIn(SAME_OUTPUT_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

unsigned hex_digit(char c) {
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'A' + 10);
}

// The escape at s[at], or -1 when none starts there.
int escaped_byte(std::string_view s, size_t at) {
    static constexpr std::string_view DIGITS = "0123456789ABCDEF";
    if (s.substr(at, NI_PREFIX.size()) != NI_PREFIX || at + ESCAPE_CHARS > s.size()) {
        return -1;
    }
    const char high = s[at + NI_PREFIX.size()];
    const char low = s[at + NI_PREFIX.size() + 1];
    if (DIGITS.find(high) == std::string_view::npos || DIGITS.find(low) == std::string_view::npos) {
        return -1;
    }
    return static_cast<int>(hex_digit(high) << 4 | hex_digit(low));
}

std::string utf8_escapes(char16_t unit) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string escapes;
    for (unsigned char c : utf8(std::u16string(1, unit))) {
        escapes += NI_PREFIX;
        escapes += DIGITS[c >> 4];
        escapes += DIGITS[c & 0xF];
    }
    return escapes;
}

// The UCS-2BE module's hex output with each character's pair of escapes, the
// high byte's and the low byte's, spelled as its UTF-8 bytes; escapes counted.
std::string as_utf8_escapes(std::string_view ucs2be_escaped, size_t &characters) {
    std::string out;
    characters = 0;
    size_t at = 0;
    while (at < ucs2be_escaped.size()) {
        const int high = escaped_byte(ucs2be_escaped, at);
        const int low = high < 0 ? -1 : escaped_byte(ucs2be_escaped, at + ESCAPE_CHARS);
        if (low < 0) {
            out += ucs2be_escaped[at++];
            continue;
        }
        out += utf8_escapes(static_cast<char16_t>(high << 8 | low));
        at += 2 * ESCAPE_CHARS;
        ++characters;
    }
    return out;
}

TEST(FamilyCatalogTextToHex, EscapesSpellEachModulesOwnSourceBytes) {
    std::string why;
    const sample_text *text = catalog_text_or_null(why);
    if (text == nullptr) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(text->utf8.find(NI_PREFIX), std::string::npos)
        << "escapes in the text itself would be taken for the module's";
    const module_run from_ucs2be =
        convert_with_module(ICV_MODULE_PATH, BEH_NON_ID_TO_HEX, text->ucs2be);
    const module_run from_utf8 =
        convert_with_module(ICV_MODULE_UTF8_BIG5P_PATH, BEH_NON_ID_TO_HEX, text->utf8);
    ASSERT_TRUE(from_ucs2be.complete()) << "errno " << from_ucs2be.first_error();
    ASSERT_TRUE(from_utf8.complete()) << "errno " << from_utf8.first_error();
    size_t escaped_characters = 0;
    const std::string want = as_utf8_escapes(from_ucs2be.output, escaped_characters);
    EXPECT_EQ(first_difference(from_utf8.output, want), "");
    EXPECT_EQ(from_utf8.result, from_ucs2be.result);
    EXPECT_EQ(escaped_characters, from_ucs2be.result) << "one pair of escapes a counted character";
    EXPECT_GT(escaped_characters, 0u);
}

}  // namespace
}  // namespace icv_test
