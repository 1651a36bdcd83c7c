// What is checked of a shared object before it is loaded and of its symbols
// before they are called: the transliteration library the engine loads, and
// a module loaded by path.
#ifndef GENERIC_ICONV_LIBRARY_CHECKS_H
#define GENERIC_ICONV_LIBRARY_CHECKS_H

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <sys/stat.h>

// Only a regular file can be a library: dlopen's open of a FIFO blocks until
// a writer comes, and a directory or a device is no library. One system
// call, which fails when the library is missing: dlopen's failure costs
// several times as much, an error message built and freed among it.
// Whatever is swapped in between this check and dlopen's open comes from
// someone who can write where the library lives, and so could as well
// install one that does anything; the check is against what is left there
// by mistake. 0 for a regular file, stat's errno, or ENOEXEC for anything
// else.
inline int library_file_error(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return errno;
    }
    return S_ISREG(st.st_mode) ? 0 : ENOEXEC;
}

// dlsym finds data and thread-local variables under a name as readily as
// code: only a function symbol at that very address may be called.
inline bool is_function_at(void *address) {
    Dl_info info{};
    void *entry = nullptr;
    if (address == nullptr || dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 ||
        entry == nullptr || info.dli_saddr != address) {
        return false;
    }
    // ELF32_ST_TYPE is the same 4 bits.
    return ELF64_ST_TYPE(static_cast<const ElfW(Sym) *>(entry)->st_info) == STT_FUNC;
}

#endif  // GENERIC_ICONV_LIBRARY_CHECKS_H
