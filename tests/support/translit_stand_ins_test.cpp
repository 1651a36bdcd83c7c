// The stand-ins for a broken transliteration library are what the module's
// tests take them for: each loads or fails to load as described, and its
// "transliterate" is the kind of symbol described.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include "generic_iconv/translit.h"

namespace {

struct stand_in {
    const char *name;
    const char *path;
    bool loads_with_every_symbol_bound;  // RTLD_NOW
    int symbol_type;                     // of transliterate; STT_NOTYPE when there is none
};

void PrintTo(const stand_in &s, std::ostream *os) {
    *os << s.name;
}

const stand_in STAND_INS[] = {
    {"fixture", ICV_TRANSLIT_FIXTURE_PATH, true, STT_FUNC},
    {"nosym", ICV_TRANSLIT_NOSYM_PATH, true, STT_NOTYPE},
    {"unresolved", ICV_TRANSLIT_UNRESOLVED_PATH, false, STT_FUNC},
    {"data_symbol", ICV_TRANSLIT_DATA_SYMBOL_PATH, true, STT_OBJECT},
};

// The type of the dynamic symbol at address, or STT_NOTYPE.
int symbol_type_at(void *address) {
    Dl_info info{};
    void *entry = nullptr;
    if (address == nullptr || dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 ||
        entry == nullptr) {
        return STT_NOTYPE;
    }
    return ELF64_ST_TYPE(static_cast<const ElfW(Sym) *>(entry)->st_info);
}

class StandIn : public testing::TestWithParam<stand_in> {};

// Bound now first: once loaded lazily, a library stays so for later opens.
TEST_P(StandIn, LoadsAsDescribedAndHasTheSymbolDescribed) {
    const stand_in &s = GetParam();
    void *bound_now = dlopen(s.path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(bound_now != nullptr, s.loads_with_every_symbol_bound)
        << (bound_now == nullptr ? dlerror() : "loaded");
    if (bound_now != nullptr) {
        dlclose(bound_now);
    }
    void *lazy = dlopen(s.path, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(lazy, nullptr) << dlerror();
    EXPECT_EQ(symbol_type_at(dlsym(lazy, TRANSLIT_SYMBOL)), s.symbol_type);
    dlclose(lazy);
}

INSTANTIATE_TEST_SUITE_P(TranslitStandIns, StandIn, testing::ValuesIn(STAND_INS),
                         [](const testing::TestParamInfo<stand_in> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
