// The iconv module the adapter drives, loaded from its place beside the
// adapter and reached only through its exported entry points.
#ifndef GCONV_MODULE_BINDING_H
#define GCONV_MODULE_BINDING_H

#include <stddef.h>

#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

struct module_binding {
    void *library;
    icv_entry_points entries;
};

// Loads the module from ICV_GCONV_MODULE_PATH, relative to the adapter's own
// folder; false (binding untouched) when it is missing or incomplete.
bool load_module_beside_adapter(module_binding *binding);
void unload_module(module_binding *binding);

}  // namespace gconv_adapter

#endif  // GCONV_MODULE_BINDING_H
