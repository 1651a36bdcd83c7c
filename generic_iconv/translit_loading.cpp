// Finding and loading the transliteration library for a descriptor.
#include "generic_iconv/translit_loading.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <string.h>

#include <array>

#include "generic_iconv/library_checks.h"

namespace generic_engine {

namespace {

// A library path that begins with this names a file in the module's own
// folder, as $ORIGIN does in an RPATH: a module that travels with its library
// (the Python package's wheel) finds it wherever it is installed.
constexpr char ORIGIN_PREFIX[] = "$ORIGIN/";
constexpr size_t ORIGIN_PREFIX_LENGTH = sizeof ORIGIN_PREFIX - 1;

// The path the library loads from: ICV_TRANSLIT_LIBRARY_PATH itself, or a
// $ORIGIN/ one made whole in buffer from the module's file name. Null when
// the module's file name has no folder or the whole path does not fit.
const char *transliteration_library_path(std::array<char, PATH_MAX> &buffer) {
    // The first byte alone tells nearly every path apart, without a call.
    if (ICV_TRANSLIT_LIBRARY_PATH[0] != ORIGIN_PREFIX[0] ||
        strncmp(ICV_TRANSLIT_LIBRARY_PATH, ORIGIN_PREFIX, ORIGIN_PREFIX_LENGTH) != 0) {
        return ICV_TRANSLIT_LIBRARY_PATH;
    }
    Dl_info module{};
    if (dladdr(ICV_TRANSLIT_LIBRARY_PATH, &module) == 0 || module.dli_fname == nullptr) {
        return nullptr;
    }
    const char *last_slash = strrchr(module.dli_fname, '/');
    if (last_slash == nullptr) {
        return nullptr;
    }
    const size_t folder_length = static_cast<size_t>(last_slash - module.dli_fname) + 1;
    const char *name = ICV_TRANSLIT_LIBRARY_PATH + ORIGIN_PREFIX_LENGTH;
    const size_t name_size = strlen(name) + 1;
    if (folder_length + name_size > buffer.size()) {
        return nullptr;
    }
    memcpy(buffer.data(), module.dli_fname, folder_length);
    memcpy(buffer.data() + folder_length, name, name_size);
    return buffer.data();
}

// What dl_iterate_phdr found at the library's path.
struct loaded_library {
    const char *path;
    bool loaded = false;
    // Linked -z nodelete: the loader never unloads it.
    bool pinned = false;
    // An address inside it, for _dl_find_object.
    const void *inside = nullptr;
};

const ElfW(Dyn) * dynamic_section(const dl_phdr_info *info) {
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            return reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr +
                                                       info->dlpi_phdr[i].p_vaddr);
        }
    }
    return nullptr;
}

bool has_nodelete_flag(const ElfW(Dyn) * dynamic) {
    for (const ElfW(Dyn) *d = dynamic; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_FLAGS_1) {
            return (d->d_un.d_val & DF_1_NODELETE) != 0;
        }
    }
    return false;
}

// What the callback records of the library it found.
[[gnu::noinline, gnu::cold]] int note_library(const dl_phdr_info *info, loaded_library *library) {
    library->loaded = true;
    const ElfW(Dyn) *dynamic = dynamic_section(info);
    if (dynamic != nullptr) {
        library->pinned = has_nodelete_flag(dynamic);
        library->inside = dynamic;
    }
    return 1;
}

// dl_iterate_phdr's callback: stops, with 1, at the library at the path. It
// runs for every loaded object before that one, and for all of them when the
// library is not loaded, so it looks at nothing but the name until that
// matches: most names differ from the path in their first two bytes (the
// program's own is empty, the system's libraries are under /lib), which
// then takes no call.
int find_transliteration_library(dl_phdr_info *info, size_t /*size*/, void *data) {
    auto *library = static_cast<loaded_library *>(data);
    const char *name = info->dlpi_name;
    const char *path = library->path;
    if (name == nullptr || name[0] != path[0] || (name[0] != '\0' && name[1] != path[1])) {
        return 0;
    }
    return strcmp(name, path) == 0 ? note_library(info, library) : 0;
}

translit_fn_t find_transliterate(void *lib) {
    void *address = dlsym(lib, TRANSLIT_SYMBOL);
    if (address == nullptr) {
        dlerror();
        return nullptr;
    }
    return is_function_at(address) ? reinterpret_cast<translit_fn_t>(address) : nullptr;
}

// A library found loaded and pinned needs no handle of the descriptor's own
// to stay: its transliterate is looked up through the loader's own record of
// it, without dlopen's work (a search of every loaded object by name, under
// the loader's lock) and with nothing for the close to release. Any other
// library the descriptor holds with dlopen, which finds a loaded object by
// its path with no system call. Every symbol is bound now: one the library
// lacks makes it fail to load, rather than end the process at the first call
// that needs it. dlerror() is the caller's: the message of a failure here is
// taken back.
void bind_library(generic_iconv_state *st) {
    std::array<char, PATH_MAX> buffer;
    loaded_library library{transliteration_library_path(buffer)};
    if (library.path == nullptr) {
        return;
    }
    dl_iterate_phdr(find_transliteration_library, &library);
    if (library.pinned) {
        dl_find_object found;  // read only once _dl_find_object has filled it
        if (_dl_find_object(const_cast<void *>(library.inside), &found) == 0) {
            st->translit_fn = find_transliterate(found.dlfo_link_map);
            return;
        }
    }
    if (!library.loaded && library_file_error(library.path) != 0) {
        return;
    }
    st->translit_lib = dlopen(library.path, RTLD_NOW);
    if (st->translit_lib == nullptr) {
        dlerror();
        return;
    }
    st->translit_fn = find_transliterate(st->translit_lib);
}

}  // namespace

// errno is the caller's too: loading or unloading the optional library
// reports nothing.
void bind_transliteration(generic_iconv_state *st) {
    const int saved_errno = errno;
    bind_library(st);
    errno = saved_errno;
}

void unbind_transliteration(generic_iconv_state *st) {
    if (st->translit_lib == nullptr) {
        return;
    }
    const int saved_errno = errno;
    dlclose(st->translit_lib);
    st->translit_lib = nullptr;
    st->translit_fn = nullptr;
    errno = saved_errno;
}

}  // namespace generic_engine
