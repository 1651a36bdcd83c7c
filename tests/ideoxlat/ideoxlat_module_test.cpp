// ideoxlat.so.1 end to end: module variants that load it from the build tree,
// driven through their entry points as a framework drives them.
#include <dlfcn.h>

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/translit.h"
#include "loader/icv_loader.h"

namespace {

std::string ucs2be(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    }
    return bytes;
}

struct conversion {
    std::string bytes;
    size_t non_identical;
    bool complete;  // no error, all input consumed
};

conversion convert(const icv::module &m, unsigned behaviour, std::u16string_view text) {
    const std::string in = ucs2be(text);
    std::string out(in.size() * TRANSLIT_BUF_CHARS, '\0');
    icv::descriptor d = m.open(static_cast<int>(behaviour));
    const char *in_ptr = in.data();
    size_t in_left = in.size();
    char *out_ptr = out.data();
    size_t out_left = out.size();
    const icv::call_result r = d.convert(in_ptr, in_left, out_ptr, out_left);
    out.resize(out.size() - out_left);
    return {out, r.value, !r.failed() && in_left == 0};
}

const icv::module &ideoxlat_module() {
    static const icv::module m(MODULE_IDEOXLAT_PATH);
    return m;
}

struct text_case {
    const char *what;
    std::u16string text;
    std::u16string simpler;  // what BIG5+ can take
};

class TransliteratedTextTest : public testing::TestWithParam<text_case> {};

// The expected bytes are the simpler text converted without any help, so each
// case states only what the text should read as.
TEST_P(TransliteratedTextTest, ComesOutAsItsSimplerForm) {
    const text_case &c = GetParam();
    const conversion plain = convert(ideoxlat_module(), 0, c.simpler);
    ASSERT_TRUE(plain.complete);
    ASSERT_EQ(plain.non_identical, 0u) << "the expected text must be all BIG5+";
    const conversion by_default = convert(ideoxlat_module(), 0, c.text);

    const conversion translit = convert(ideoxlat_module(), BEH_NON_ID_TRANSLIT, c.text);

    ASSERT_TRUE(translit.complete);
    EXPECT_EQ(translit.bytes, plain.bytes);
    EXPECT_GT(translit.non_identical, 0u);
    EXPECT_EQ(translit.non_identical, by_default.non_identical);
}

INSTANTIATE_TEST_SUITE_P(
    RealText, TransliteratedTextTest,
    testing::Values(
        text_case{"AccentedLatin", u"Crème brûlée à la française, Łódź, Ærøskøbing",
                  u"Creme brulee a la francaise, Lodz, AEroskobing"},
        text_case{"CompatibilityIdeographs", u"他在\uF9BF園，\uF90A門", u"他在\u6A02園，\u91D1門"},
        text_case{"Cyrillic", u"Москва — столица России. Щукин, Хрущёв",
                  u"Moskva — stolitsa Rossii. Shchukin, Khrushchev"},
        text_case{"Mixed", u"Café «Москва», Straße 5 – \uF9BF ﬁne ½",
                  u"Cafe <<Moskva>>, Strasse 5 - \u6A02 fine 1/2"},
        text_case{"DecomposedAccentsAreDropped", u"Cafe\u0301 Zu\u0308rich", u"Cafe Zurich"},
        // The default "?" for ㈜, whose form "(주)" holds a syllable BIG5+ lacks,
        // and for ￦, whose form ₩ BIG5+ lacks too.
        text_case{"FormTheTargetLacksStaysQuestionMark", u"삼성전자㈜ ￦5000",
                  u"samseongjeonja? ?5000"}),
    [](const testing::TestParamInfo<text_case> &info) { return info.param.what; });

bool is_loaded(const char *path) {
    void *handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

TEST(LibraryLifetime, StaysLoadedAfterItsDescriptorCloses) {
    {
        icv::descriptor d = ideoxlat_module().open(BEH_NON_ID_TRANSLIT);
        ASSERT_TRUE(is_loaded(IDEOXLAT_LIBRARY_PATH));
    }
    EXPECT_TRUE(is_loaded(IDEOXLAT_LIBRARY_PATH));
}

// The same objects linked without -z nodelete: the close unloads them, which
// is what the pinned library avoids.
TEST(LibraryLifetime, WithoutNodeleteIsUnloadedWithItsDescriptor) {
    const icv::module unpinned(MODULE_IDEOXLAT_UNPINNED_PATH);
    {
        icv::descriptor d = unpinned.open(BEH_NON_ID_TRANSLIT);
        ASSERT_TRUE(is_loaded(IDEOXLAT_UNPINNED_PATH));
    }
    EXPECT_FALSE(is_loaded(IDEOXLAT_UNPINNED_PATH));
}

}  // namespace
