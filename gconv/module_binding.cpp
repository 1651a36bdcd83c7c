/*
 * Finds the folder of the shared object this code was loaded from, builds a module's path from it,
 * then loads the module and resolves its entry points. The binding is written only after every
 * step has succeeded.
 */
#include "gconv/module_binding.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

#ifndef ICV_GCONV_MODULE_DIR
#error "ICV_GCONV_MODULE_DIR must name the modules' folder relative to the adapter's folder"
#endif

namespace gconv_adapter {

namespace {

// The build tree and the installed tree share one layout, so the module is
// found relative to this object wherever both were put.
bool module_path_beside_adapter(const char *file_name, char (&path)[PATH_MAX]) {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void *>(&load_module_beside_adapter), &self) == 0 ||
        self.dli_fname == nullptr) {
        return false;
    }
    const char *last_slash = strrchr(self.dli_fname, '/');
    // For "/usr/lib/gconv/X.so" the precision is 14, which prints "/usr/lib/gconv"; a name without
    // a slash gives ".".
    int folder_len = last_slash == nullptr ? 1 : static_cast<int>(last_slash - self.dli_fname);
    const char *folder = last_slash == nullptr ? "." : self.dli_fname;
    int len = snprintf(path, sizeof path, "%.*s/%s/%s", folder_len, folder, ICV_GCONV_MODULE_DIR,
                       file_name);
    // snprintf returns the length the whole path needs, so a value of PATH_MAX or more means it
    // was cut short.
    return len > 0 && static_cast<size_t>(len) < sizeof path;
}

}  // namespace

bool load_module_beside_adapter(const char *file_name, module_binding *binding) {
    char path[PATH_MAX];
    if (!module_path_beside_adapter(file_name, path)) {
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here, not in the middle of a conversion;
    // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later.
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    icv_entry_points entries{};
    if (resolve_icv_entry_points(library, &entries) != nullptr) {
        dlclose(library);
        return false;
    }
    binding->library = library;
    binding->entries = entries;
    return true;
}

void unload_module(module_binding *binding) {
    // Pooled descriptors must be closed before this, since closing one calls into the library.
    dlclose(binding->library);
    binding->library = nullptr;
}

}  // namespace gconv_adapter
