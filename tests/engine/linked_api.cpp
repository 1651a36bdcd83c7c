/*
 * Gathers the entry points of whichever module the test binary links into one table shared by all
 * callers.
 */
#include "generic_iconv/iconv_common_impl.h"
#include "tests/engine/icv_harness.h"

namespace icv_test {

const icv_api &linked_api() {
    // Filled by position, so the order must match the members of icv_entry_points.
    static const icv_api api{_icv_open,  _icv_open_attr, _icv_close,
                             _icv_iconv, _icv_iconvctl,  _icv_iconvstr};
    return api;
}

}  // namespace icv_test
