// Every module of the family as a test loads it: its variant loading the
// transliteration fixture, opened with dlopen as a framework opens it, how
// many bytes an ASCII character takes on each side, and source input that
// is illegal or cut short, from the samples of the codecs its row names.
#ifndef TESTS_ENGINE_FAMILY_MODULES_H
#define TESTS_ENGINE_FAMILY_MODULES_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "generic_iconv/icv_contract.h"
#include "tests/engine/codec_samples.h"
#include "tests/engine/icv_harness.h"
#include "tests/support/family_variants.h"

namespace icv_test {

struct family_module {
    const char *name;
    const char *path;
    ascii_form source_ascii_bytes;
    ascii_form target_ascii_bytes;
    bytes illegal;    // one illegal unit of the source, EILSEQ as it stands
    bytes cut_short;  // "A", then a character the end of the input cuts short
    codec reads;
    codec writes;
};

inline void PrintTo(const family_module &m, std::ostream *os) {
    *os << m.name;
}

inline family_module family_module_of(const family_variant &v) {
    const codec_samples &source = samples_of(v.pair->reads);
    return {v.name,         v.translit_path,  source.ascii,  samples_of(v.pair->writes).ascii,
            source.illegal, source.cut_short, v.pair->reads, v.pair->writes};
}

// Every module of the family, each loading the fixture.
inline const std::vector<family_module> FAMILY_MODULES = [] {
    std::vector<family_module> all;
    for (const family_variant &v : FAMILY_VARIANTS) {
        all.push_back(family_module_of(v));
    }
    return all;
}();

// The entry of FAMILY_MODULES with that name; a missing one ends the run.
inline const family_module &family_module_named(std::string_view name) {
    for (const family_module &m : FAMILY_MODULES) {
        if (m.name == name) {
            return m;
        }
    }
    std::abort();
}

inline bytes ascii_in(std::string_view ascii, ascii_form form) {
    return ascii_in_form(ascii, form);
}

// A module variant loaded as a framework loads it.
class loaded_module {
  public:
    explicit loaded_module(const char *path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ != nullptr) {
            complete_ = resolve_icv_entry_points(handle_, &api_) == nullptr;
        }
    }
    ~loaded_module() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    loaded_module(const loaded_module &) = delete;
    loaded_module &operator=(const loaded_module &) = delete;

    bool complete() const { return complete_; }
    const icv_api &api() const { return api_; }
    void *symbol(const char *name) const { return dlsym(handle_, name); }

  private:
    void *handle_;
    icv_api api_{};
    bool complete_ = false;
};

// Stays loaded for the whole run, as a framework keeps it.
inline const loaded_module &module_at(const char *path) {
    static std::map<std::string, std::unique_ptr<loaded_module>> loaded;
    auto &entry = loaded[path];
    if (!entry) {
        entry = std::make_unique<loaded_module>(path);
    }
    return *entry;
}

// The module's entry points, or a failure naming it.
inline const icv_api *api_of(const family_module &m) {
    const loaded_module &module = module_at(m.path);
    EXPECT_TRUE(module.complete()) << m.path;
    return module.complete() ? &module.api() : nullptr;
}

// Calls on one module of the family.
struct family_scenario {
    family_module module;
    scenario calls;
};

inline void PrintTo(const family_scenario &s, std::ostream *os) {
    *os << s.module.name << " " << s.calls.name;
}

// Test names for INSTANTIATE_TEST_SUITE_P over family scenarios.
struct family_scenario_namer {
    template <typename Info>
    std::string operator()(const Info &info) const {
        return std::string(info.param.module.name) + "_" + info.param.calls.name;
    }
};

}  // namespace icv_test

#endif  // TESTS_ENGINE_FAMILY_MODULES_H
