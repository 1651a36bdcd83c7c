// The iconv modules the adapter drives, loaded from their place beside the
// adapter and reached only through their exported entry points.
#ifndef GCONV_MODULE_BINDING_H
#define GCONV_MODULE_BINDING_H

#include <stddef.h>

#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

struct module_binding {
    void *library;
    icv_entry_points entries;
};

// Loads the module file_name from ICV_GCONV_MODULE_DIR, relative to the
// adapter's own folder; false (binding untouched) when it is missing or
// incomplete.
bool load_module_beside_adapter(const char *file_name, module_binding *binding);
void unload_module(module_binding *binding);

}  // namespace gconv_adapter

#endif  // GCONV_MODULE_BINDING_H
