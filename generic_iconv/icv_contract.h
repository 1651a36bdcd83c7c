// The module's call contract, for the module and for whatever drives it (a
// framework, the loader, the gconv adapter, the fuzzers, the tests): the
// entry points' names and types, their failure values, the behaviour bits
// and the control requests.
#ifndef GENERIC_ICONV_ICV_CONTRACT_H
#define GENERIC_ICONV_ICV_CONTRACT_H

#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/library_checks.h"

// Behaviour word bits.
#define BEH_STR_SKIP_NUL 0x0001u
#define BEH_ILLEGAL_REPLACE 0x0002u
#define BEH_ILLEGAL_DISCARD 0x0100u
#define BEH_ILLEGAL_TO_HEX 0x0200u
#define BEH_ILLEGAL_FROM_HEX 0x0400u
#define BEH_NON_ID_DISCARD 0x0800u
#define BEH_NON_ID_TO_HEX 0x1000u
#define BEH_NON_ID_FROM_HEX 0x2000u
#define BEH_NON_ID_TRANSLIT 0x4000u
#define BEH_DISCARD_PAIR (BEH_ILLEGAL_DISCARD | BEH_NON_ID_DISCARD)

// Control requests of _icv_iconvctl.
#define CTL_GET_BEHAVIOR 1
#define CTL_GET_DISCARD 2
#define CTL_GET_TRANSLIT 3
#define CTL_SET_BEHAVIOR 4
#define CTL_SET_DISCARD 5
#define CTL_SET_TRANSLIT 6
#define CTL_GET_RESERVED 7

// The family's own requests, far from the numbers above, so that none of
// them changes meaning. With the stop on (arg non-zero; 0 turns it off), a
// conversion call ends before the first non-identical character, with the
// input and output pointers at it, nothing of it written and nothing
// counted: ICV_FAILED with errno ICV_NON_ID_STOP. The behaviour word still
// says what such a character becomes once it is converted: CTL_PASS_NON_ID
// lets the next *arg of them through under it (0 or less lets none), a pass
// used up only by a character consumed; a reset takes back those unused.
// A caller may as well skip the character and write its own replacement.
// Illegal input and lack of room end a call as they always do, whichever
// comes first; with no room left a call ends with E2BIG before it looks at
// the next character. CTL_GET_STOP_BEFORE_NON_ID stores 1 or 0.
#define CTL_GET_STOP_BEFORE_NON_ID 0x100
#define CTL_SET_STOP_BEFORE_NON_ID 0x101
#define CTL_PASS_NON_ID 0x102

// errno of a call that stopped before a non-identical character: a value no
// iconv path sets (the character lies outside the target's domain), so
// that it cannot be taken for illegal input (EILSEQ), lack of room (E2BIG)
// or a character cut short (EINVAL).
constexpr int ICV_NON_ID_STOP = EDOM;

extern "C" {

// The entry points' types, as the module defines them.
using icv_open_fn = void *(*)(void);
using icv_open_attr_fn = void *(*)(int flags, void *reserved);
using icv_close_fn = void (*)(void *cd);
using icv_iconv_fn = size_t (*)(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                                size_t *outbytesleft);
using icv_iconvctl_fn = int (*)(void *cd, int request, void *arg);
using icv_iconvstr_fn = size_t (*)(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                                   int flags);

}  // extern "C"

// Failure, the iconv way: all-ones with errno set. _icv_iconv and
// _icv_iconvstr return ICV_FAILED, _icv_iconvctl ICV_CTL_FAILED, the open
// entry points the all-ones pointer.
constexpr size_t ICV_FAILED = static_cast<size_t>(-1);
constexpr int ICV_CTL_FAILED = -1;

inline void *icv_open_failure() {
    return reinterpret_cast<void *>(ICV_FAILED);
}

inline bool icv_open_failed(const void *cd) {
    return cd == icv_open_failure();
}

// A module's entry points, resolved from its shared object.
struct icv_entry_points {
    icv_open_fn open;
    icv_open_attr_fn open_attr;
    icv_close_fn close;
    icv_iconv_fn iconv;
    icv_iconvctl_fn iconvctl;
    icv_iconvstr_fn iconvstr;
};

namespace icv_contract_detail {

// A data symbol of the name would be called as code.
template <typename Fn>
bool resolve_entry_point(void *library, const char *name, Fn &slot) {
    void *symbol = dlsym(library, name);
    if (!is_function_at(symbol)) {
        slot = nullptr;
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace icv_contract_detail

// Resolves every entry point of a loaded module: the name of the first one
// the module lacks as a function, or null when it has them all.
inline const char *resolve_icv_entry_points(void *library, icv_entry_points *entries) {
    using icv_contract_detail::resolve_entry_point;
    if (!resolve_entry_point(library, "_icv_open", entries->open)) {
        return "_icv_open";
    }
    if (!resolve_entry_point(library, "_icv_open_attr", entries->open_attr)) {
        return "_icv_open_attr";
    }
    if (!resolve_entry_point(library, "_icv_close", entries->close)) {
        return "_icv_close";
    }
    if (!resolve_entry_point(library, "_icv_iconv", entries->iconv)) {
        return "_icv_iconv";
    }
    if (!resolve_entry_point(library, "_icv_iconvctl", entries->iconvctl)) {
        return "_icv_iconvctl";
    }
    if (!resolve_entry_point(library, "_icv_iconvstr", entries->iconvstr)) {
        return "_icv_iconvstr";
    }
    return nullptr;
}

#endif  // GENERIC_ICONV_ICV_CONTRACT_H
