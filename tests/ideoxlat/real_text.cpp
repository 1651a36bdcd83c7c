/*
 * Holds sample texts paired with their expected readings, and encodes and converts such text.
 * convert() passes its text through ucs2be(), opens a descriptor with the given behaviour and
 * makes a single conversion call, from which the bytes, the count and the completeness flag all
 * come. The case list is built on first use and then shared by reference.
 */
#include "tests/ideoxlat/real_text.h"

#include "generic_iconv/translit.h"

namespace ideoxlat_test {

const std::vector<text_case> &real_texts() {
    static const std::vector<text_case> cases = {
        {"AccentedLatin", u"Crème brûlée à la française, Łódź, Ærøskøbing",
         u"Creme brulee a la francaise, Lodz, AEroskobing"},
        {"CompatibilityIdeographs", u"他在\uF9BF園，\uF90A門", u"他在\u6A02園，\u91D1門"},
        {"Cyrillic", u"Москва — столица России. Щукин, Хрущёв",
         u"Moskva — stolitsa Rossii. Shchukin, Khrushchev"},
        {"Mixed", u"Café «Москва», Straße 5 – \uF9BF ﬁne ½",
         u"Cafe <<Moskva>>, Strasse 5 - \u6A02 fine 1/2"},
        {"DecomposedAccentsAreDropped", u"Cafe\u0301 Zu\u0308rich", u"Cafe Zurich"},
        // The default "?" for ㈜, whose form "(주)" holds a syllable BIG5+
        // lacks, and for ￦, whose form ₩ BIG5+ lacks too.
        {"FormTheTargetLacksStaysQuestionMark", u"삼성전자㈜ ￦5000", u"samseongjeonja? ?5000"},
    };
    return cases;
}

// High byte first, whatever the host's byte order: U+00E9 becomes 00 E9.
std::string ucs2be(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

// BMP text only, as every case is.
std::string utf8(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        if (unit < 0x80) {
            bytes.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            // Five bits, then six: U+00E9 gives 0xC0 | 0x03 and 0x80 | 0x29, the bytes C3 A9.
            bytes.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            // Four, six and six bits: U+20AC gives E2 82 AC. Each half of a surrogate pair would
            // be encoded by itself here, hence the limit to the BMP.
            bytes.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return bytes;
}

conversion convert(const icv::module &m, unsigned behaviour, std::u16string_view text) {
    const std::string in = ucs2be(text);
    // Sized before the call, with TRANSLIT_BUF_CHARS output bytes for each input byte, because one
    // character may become several, as ½ becomes 1/2.
    std::string out(in.size() * TRANSLIT_BUF_CHARS, '\0');
    icv::descriptor d = m.open(static_cast<int>(behaviour));
    const char *in_ptr = in.data();
    size_t in_left = in.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    const icv::call_result r = d.convert(in_ptr, in_left, out_ptr, out_left);
    // What is left of the room tells how much was written.
    out.resize(out.size() - out_left);
    return {out, r.value, !r.failed() && in_left == 0};
}

}  // namespace ideoxlat_test
