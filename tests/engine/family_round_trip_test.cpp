// BIG5+ read back to Unicode and written again through the family's modules
// gives back every code the Unicode to BIG5+ table writes, through UTF-8 and
// through UCS-2BE alike, but F9FE: the table writes it for U+9FA6..U+9FFF,
// and it reads back as U+2588, whose own code is A269. UTF-8 text gives the
// BIG5+ bytes UCS-2BE text does, character for character.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "encodings/big5p_tab.h"
#include "generic_iconv/icv_contract.h"
#include "tests/engine/family_modules.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {
namespace {

constexpr size_t ROOM_PER_BYTE = 8;
constexpr uint32_t SHARED_CODE = 0xF9FE;     // U+9FA6..U+9FFF, read as U+2588
constexpr uint32_t U2588_OWN_CODE = 0xA269;  // what U+2588 is written as

// One call with ample room and a flush; the bytes, or a failure.
testing::AssertionResult convert_whole(const loaded_module &m, const bytes &input, bytes &out) {
    session s(m.api(), 0);
    const call_result r = s.convert(input, input.size() * ROOM_PER_BYTE + ROOM_PER_BYTE);
    if (r.result != 0) {
        return testing::AssertionFailure()
               << "result " << r.result << ", errno " << r.error << ", " << r.in_left << " left";
    }
    const call_result f = s.flush(ROOM_PER_BYTE);
    out = r.written;
    out.insert(out.end(), f.written.begin(), f.written.end());
    return testing::AssertionSuccess();
}

void append_code(bytes &b, uint32_t code) {
    b.push_back(static_cast<unsigned char>(code >> 8));
    b.push_back(static_cast<unsigned char>(code & 0xFF));
}

// Every code the table writes, once each, as BIG5+ bytes.
bytes written_codes(const big5p_map_entry *tab) {
    std::set<uint32_t> codes;
    for (size_t i = 0; i < UNICODE_BIG5P_TAB_LEN; ++i) {
        codes.insert(tab[i].value);
    }
    bytes b;
    for (uint32_t code : codes) {
        append_code(b, code);
    }
    return b;
}

// The same codes as they come back from Unicode.
bytes codes_coming_back(const bytes &codes) {
    bytes b;
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        const uint32_t code = uint32_t{codes[i]} << 8 | codes[i + 1];
        append_code(b, code == SHARED_CODE ? U2588_OWN_CODE : code);
    }
    return b;
}

class FamilyRoundTrip : public testing::Test {
  protected:
    loaded_module forward_{ICV_MODULE_PATH};
    loaded_module utf8_forward_{ICV_MODULE_UTF8_BIG5P_PATH};
    loaded_module to_ucs2be_{ICV_MODULE_BIG5P_UCS2BE_PATH};
    loaded_module to_utf8_{ICV_MODULE_BIG5P_UTF8_PATH};

    void SetUp() override {
        for (const loaded_module *m : {&forward_, &utf8_forward_, &to_ucs2be_, &to_utf8_}) {
            ASSERT_TRUE(m->complete());
        }
    }

    bytes codes() const {
        return written_codes(
            static_cast<const big5p_map_entry *>(forward_.symbol("unicode_big5p_tab")));
    }
};

TEST_F(FamilyRoundTrip, EveryWrittenCodeComesBackThroughUtf8) {
    const bytes big5p = codes();
    ASSERT_EQ(big5p.size() % 2, 0u);
    bytes utf8;
    ASSERT_TRUE(convert_whole(to_utf8_, big5p, utf8));
    bytes again;
    ASSERT_TRUE(convert_whole(utf8_forward_, utf8, again));
    EXPECT_EQ(hex(again), hex(codes_coming_back(big5p)));
}

TEST_F(FamilyRoundTrip, EveryWrittenCodeComesBackThroughUcs2be) {
    const bytes big5p = codes();
    bytes ucs2be;
    ASSERT_TRUE(convert_whole(to_ucs2be_, big5p, ucs2be));
    EXPECT_EQ(ucs2be.size(), big5p.size()) << "one UCS-2 unit for each two-byte code";
    bytes again;
    ASSERT_TRUE(convert_whole(forward_, ucs2be, again));
    EXPECT_EQ(hex(again), hex(codes_coming_back(big5p)));
}

// The UCS-2BE text of all codes read back, as UTF-8 too: both forward
// modules write the same BIG5+.
TEST_F(FamilyRoundTrip, Utf8AndUcs2beTextGiveTheSameBig5p) {
    const bytes big5p = codes();
    bytes ucs2be;
    bytes utf8;
    ASSERT_TRUE(convert_whole(to_ucs2be_, big5p, ucs2be));
    ASSERT_TRUE(convert_whole(to_utf8_, big5p, utf8));
    bytes from_ucs2be;
    bytes from_utf8;
    ASSERT_TRUE(convert_whole(forward_, ucs2be, from_ucs2be));
    ASSERT_TRUE(convert_whole(utf8_forward_, utf8, from_utf8));
    EXPECT_EQ(hex(from_utf8), hex(from_ucs2be));
}

}  // namespace
}  // namespace icv_test
