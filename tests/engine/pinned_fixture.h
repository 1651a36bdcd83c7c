// Keeps the transliteration fixture loaded while a test binary runs, as
// ideoxlat.so.1 stays loaded (-z nodelete) after a module's first open. The
// fixture unloads at every close (tests/module checks that the close lets it
// go), so a binary opening some 10^5 descriptors would otherwise load it from
// disk that many times, which was most of the run tests' time. Every open
// still looks the library up and binds transliterate; it finds it loaded, by
// the same path.
#ifndef TESTS_ENGINE_PINNED_FIXTURE_H
#define TESTS_ENGINE_PINNED_FIXTURE_H

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace icv_test {

class pinned_library : public testing::Environment {
  public:
    explicit pinned_library(const char *path) : path_(path) {}

    void SetUp() override {
        handle_ = dlopen(path_, RTLD_NOW);
        ASSERT_NE(handle_, nullptr) << path_ << ": " << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }

  private:
    const char *path_;
    void *handle_ = nullptr;
};

// Registered once per binary, whichever of its files include this.
inline testing::Environment *const PINNED_FIXTURE =
    testing::AddGlobalTestEnvironment(new pinned_library(ICV_TRANSLIT_FIXTURE_PATH));

}  // namespace icv_test

#endif  // TESTS_ENGINE_PINNED_FIXTURE_H
