// The pair a test binary of a module reading BIG5+ links: BIG5+ to UTF-8
// when ICV_TEST_BIG5P_TO_UTF8 is defined, else BIG5+ to UCS-2BE.
#ifndef TESTS_ENGINE_BIG5P_SOURCE_PAIR_H
#define TESTS_ENGINE_BIG5P_SOURCE_PAIR_H

#include <stddef.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/UTF-8.h"

namespace icv_test {

#if defined(ICV_TEST_BIG5P_TO_UTF8)
inline constexpr const encoding_desc &BIG5P_TARGET = utf8_desc;
#else
inline constexpr const encoding_desc &BIG5P_TARGET = ucs2be_target_desc;
#endif

}  // namespace icv_test

// The test suites' names, which name the pair.
#if defined(ICV_TEST_BIG5P_TO_UTF8)
#define BIG5P_PAIR_RUN_SUITE Big5pUtf8Run
#define BIG5P_PAIR_PATHS_SUITE Big5pUtf8PathComparison
#else
#define BIG5P_PAIR_RUN_SUITE Big5pUcs2beRun
#define BIG5P_PAIR_PATHS_SUITE Big5pUcs2bePathComparison
#endif
// Expands the suite's name before gtest pastes and quotes it.
#define BIG5P_INSTANTIATE_TEST_SUITE_P(prefix, suite, ...) \
    INSTANTIATE_TEST_SUITE_P(prefix, suite, __VA_ARGS__)

#endif  // TESTS_ENGINE_BIG5P_SOURCE_PAIR_H
