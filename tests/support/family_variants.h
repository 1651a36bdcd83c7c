// Every module of the family as the tests find it in the build tree, one
// entry a row of modules/pairs.txt: the installed variant, its twin for
// cmake --install and the test variant loading the transliteration fixture.
#ifndef TESTS_SUPPORT_FAMILY_VARIANTS_H
#define TESTS_SUPPORT_FAMILY_VARIANTS_H

#include <cstdlib>

#include "modules/family.h"
#include "tests/support/family_variant_paths.h"

namespace icv_test {

struct family_variant {
    const char *name;  // the row's identifier in capitals, as test names have it
    const icv_family::module_pair *pair;
    const char *path;              // the build tree's module, loading the tree's library
    const char *translit_path;     // the variant loading the fixture
    const char *for_install_path;  // what cmake --install installs in its place
};

#define ICV_TEST_FAMILY_VARIANT_ENTRY(pair, name, path, translit_path, for_install_path) \
    {name, &icv_family::pair##_pair, path, translit_path, for_install_path},
inline constexpr family_variant FAMILY_VARIANTS[] = {
    ICV_TEST_FAMILY_VARIANTS(ICV_TEST_FAMILY_VARIANT_ENTRY)};
#undef ICV_TEST_FAMILY_VARIANT_ENTRY

// The module reading `reads` and writing `writes`; null when the family has
// none.
inline const family_variant *variant_between(icv_family::codec reads, icv_family::codec writes) {
    for (const family_variant &v : FAMILY_VARIANTS) {
        if (v.pair->reads == reads && v.pair->writes == writes) {
            return &v;
        }
    }
    return nullptr;
}

}  // namespace icv_test

#endif  // TESTS_SUPPORT_FAMILY_VARIANTS_H
