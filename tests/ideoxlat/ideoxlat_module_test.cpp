// ideoxlat.so.1 end to end: module variants that load it from the build tree,
// driven through their entry points as a framework drives them.
#include <dlfcn.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "loader/icv_loader.h"
#include "tests/ideoxlat/text_cases.h"
#include "tests/support/scratch_files.h"

namespace {

using ideoxlat_test::convert;
using ideoxlat_test::text_case;

const icv::module &ideoxlat_module() {
    static const icv::module m(MODULE_IDEOXLAT_PATH);
    return m;
}

class TransliteratedTextTest : public testing::TestWithParam<text_case> {};

// The expected bytes are the simpler text converted without any help, so each
// case states only what the text should read as.
TEST_P(TransliteratedTextTest, ComesOutAsItsSimplerForm) {
    const text_case &c = GetParam();
    const icv_test::module_run plain = convert(ideoxlat_module(), 0, c.simpler);
    ASSERT_TRUE(plain.complete());
    ASSERT_EQ(plain.result, 0u) << "the expected text must be all BIG5+";
    const icv_test::module_run by_default = convert(ideoxlat_module(), 0, c.text);

    const icv_test::module_run translit = convert(ideoxlat_module(), BEH_NON_ID_TRANSLIT, c.text);

    ASSERT_TRUE(translit.complete());
    EXPECT_EQ(translit.output, plain.output);
    EXPECT_GT(translit.result, 0u);
    EXPECT_EQ(translit.result, by_default.result);
}

INSTANTIATE_TEST_SUITE_P(RealText, TransliteratedTextTest,
                         testing::ValuesIn(ideoxlat_test::real_texts()),
                         [](const testing::TestParamInfo<text_case> &info) {
                             return info.param.what;
                         });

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

const generic_iconv_state *record_of(const icv::descriptor &d) {
    return static_cast<const generic_iconv_state *>(d.handle());
}

// What the loader finds under the name, as the library's own record does.
void *loaded_transliterate(const char *library_path) {
    void *handle = dlopen(library_path, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    void *fn = dlsym(handle, TRANSLIT_SYMBOL);
    dlclose(handle);
    return fn;
}

// Once the pinned library is loaded an open takes no handle of its own (it
// could not be unloaded anyway), and descriptors opened after the first has
// closed still transliterate.
TEST(LibraryLifetime, PinnedAndLoadedIsBoundWithoutAHandle) {
    {
        const icv::descriptor first = ideoxlat_module().open(BEH_NON_ID_TRANSLIT);
        const icv::descriptor second = ideoxlat_module().open(BEH_NON_ID_TRANSLIT);
        EXPECT_EQ(record_of(second)->translit_lib, nullptr);
        EXPECT_EQ(reinterpret_cast<void *>(record_of(second)->translit_fn),
                  loaded_transliterate(IDEOXLAT_LIBRARY_PATH));
        EXPECT_NE(record_of(second)->translit_fn, nullptr);
    }
    const icv_test::module_run run = convert(ideoxlat_module(), BEH_NON_ID_TRANSLIT, u"caf\u00e9");
    ASSERT_TRUE(run.complete());
    EXPECT_EQ(run.output, "cafe");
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

// A library that can be unloaded is held by every descriptor that uses it,
// also one opened while another holds it already.
TEST(LibraryLifetime, WithoutNodeleteEachDescriptorHoldsItsOwnHandle) {
    const icv::module unpinned(MODULE_IDEOXLAT_UNPINNED_PATH);
    std::optional<icv::descriptor> first = unpinned.open(BEH_NON_ID_TRANSLIT);
    const icv::descriptor second = unpinned.open(BEH_NON_ID_TRANSLIT);
    EXPECT_NE(record_of(second)->translit_lib, nullptr);
    first.reset();
    ASSERT_TRUE(is_loaded(IDEOXLAT_UNPINNED_PATH)) << "the second descriptor holds it";
    const icv_test::module_run run = convert(unpinned, BEH_NON_ID_TRANSLIT, u"caf\u00e9");
    EXPECT_EQ(run.output, "cafe");
}

// A module whose library path begins with $ORIGIN/ (the wheel's) loads the
// library from the folder its own file is in, wherever the two are copied.
struct origin_case {
    const char *what;
    bool library_beside;
    const char *output;
};

void PrintTo(const origin_case &c, std::ostream *os) {
    *os << c.what;
}

class LibraryBesideTheModuleTest : public testing::TestWithParam<origin_case> {};

TEST_P(LibraryBesideTheModuleTest, IsTheOneItLoads) {
    const origin_case &c = GetParam();
    const icv_test::scratch_dir folder;
    const std::string library = folder.file("ideoxlat.so.1");
    std::filesystem::copy_file(MODULE_IDEOXLAT_ORIGIN_PATH, folder.file("module.so"));
    if (c.library_beside) {
        std::filesystem::copy_file(IDEOXLAT_LIBRARY_PATH, library);
    }
    const icv::module copied(folder.file("module.so"));

    const icv_test::module_run run = convert(copied, BEH_NON_ID_TRANSLIT, u"caf\u00e9");

    ASSERT_TRUE(run.complete());
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(is_loaded(library.c_str()), c.library_beside);
}

INSTANTIATE_TEST_SUITE_P(Copies, LibraryBesideTheModuleTest,
                         testing::Values(origin_case{"WithTheLibrary", true, "cafe"},
                                         origin_case{"Alone", false, "caf?"}),
                         [](const testing::TestParamInfo<origin_case> &info) {
                             return info.param.what;
                         });

}  // namespace
