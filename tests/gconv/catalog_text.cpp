/*
 * Builds matching UCS-2BE and UTF-8 samples from the catalogs. Their UTF-8 goes through UCS-4BE,
 * which gives one fixed-width code per character to filter, and the UTF-8 form is then made again
 * from the reduced UCS-2BE, so both forms hold the same characters.
 */
#include "tests/gconv/catalog_text.h"

#include <stdint.h>

#include <stdexcept>

namespace gconv_test {

namespace {

constexpr size_t UCS4_BYTES = 4;
constexpr size_t UCS2_BYTES = 2;
constexpr uint32_t LAST_UCS2_CODE = 0xFFFF;

// UCS-4 big-endian to UCS-2 big-endian, leaving out what UCS-2 cannot hold.
std::string bmp_ucs2be_of_ucs4be(std::string_view ucs4be) {
    std::string ucs2be;
    for (size_t i = 0; i + UCS4_BYTES <= ucs4be.size(); i += UCS4_BYTES) {
        auto byte = [&](size_t k) { return static_cast<unsigned char>(ucs4be[i + k]); };
        uint32_t code = (uint32_t{byte(0)} << 24) | (uint32_t{byte(1)} << 16) |
                        (uint32_t{byte(2)} << 8) | byte(3);
        // 00 00 4E 2D is 0x4E2D and adds 4E 2D; 00 01 F6 00 is 0x1F600 and adds nothing.
        if (code <= LAST_UCS2_CODE) {
            ucs2be += static_cast<char>(byte(2));
            ucs2be += static_cast<char>(byte(3));
        }
    }
    return ucs2be;
}

sample_text read_catalogs() {
    const std::string &utf8 = catalog_text::zh_tw_utf8();
    if (utf8.empty()) {
        throw std::runtime_error(std::string("no zh_TW message catalogs in ") +
                                 catalog_text::ZH_TW_CATALOGS);
    }
    std::string ucs2be = bmp_ucs2be_of_ucs4be(glibc_convert(utf8, "UTF-8", "UCS-4BE"));
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

}  // namespace

const sample_text &zh_tw_catalog_text() {
    static const sample_text text = read_catalogs();
    return text;
}

sample_text first_characters(const sample_text &text, size_t chars) {
    // substr stops at the end of the text, so asking for too many characters gives all of it.
    std::string ucs2be = text.ucs2be.substr(0, chars * UCS2_BYTES);
    return sample_text{ucs2be, glibc_convert(ucs2be, "UCS-2BE", "UTF-8")};
}

}  // namespace gconv_test
