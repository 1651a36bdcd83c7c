#include "tests/ideoxlat/text_cases.h"

#include "tests/support/catalog_text.h"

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
        // Signs BIG5+ has in full width, and glibc's spellings where ICU has
        // none.
        {"CurrencySignsAndBullet", u"¥100, £5, ¢9, €3 • fin", u"￥100, ￡5, ￠9, EUR3 o fin"},
        // The default "?" for ㈜, whose form "(주)" holds a non-identical
        // syllable, and for ￦, whose form ₩ is non-identical too.
        {"NonIdenticalFormStaysQuestionMark", u"삼성전자㈜ ￦5000", u"samseongjeonja? ?5000"},
    };
    return cases;
}

void PrintTo(const text_case &c, std::ostream *os) {
    *os << c.what;
}

icv_test::module_run convert(const icv::module &m, unsigned behaviour, std::u16string_view text) {
    return icv_test::convert_with_module(m, static_cast<int>(behaviour), icv_test::ucs2be(text));
}

}  // namespace ideoxlat_test
