// glibc's conventions for a step, as its own modules keep them, and what a
// module call's ending means for them.
#ifndef GCONV_CONVENTIONS_H
#define GCONV_CONVENTIONS_H

#include <errno.h>
#include <gconv.h>

#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

// What the caller's flags ask of a non-identical character or of illegal
// input: without either flag such a character ends the call with
// __GCONV_ILLEGAL_INPUT; //TRANSLIT writes a transliteration or "?" and
// counts it; //IGNORE (iconv -c) skips it, counts it and ends the call with
// __GCONV_ILLEGAL_INPUT all the same once the rest is converted, so that
// iconv -c exits as iconv does. Transliteration comes first when both are
// given. Illegal input is never transliterated.
struct conventions {
    bool translit;
    bool ignore;

    static conventions of(int gconv_flags) {
        return conventions{(gconv_flags & __GCONV_TRANSLIT) != 0,
                           (gconv_flags & __GCONV_IGNORE_ERRORS) != 0};
    }
};

// A module call's errno as a step's status: a stop before a non-identical
// character ends the call at it, as illegal input does.
inline int status_for_errno(int error) {
    switch (error) {
        case E2BIG:
            return __GCONV_FULL_OUTPUT;
        case EILSEQ:
        case ICV_NON_ID_STOP:
            return __GCONV_ILLEGAL_INPUT;
        case EINVAL:
            return __GCONV_INCOMPLETE_INPUT;
        default:
            return __GCONV_ILLEGAL_DESCRIPTOR;
    }
}

}  // namespace gconv_adapter

#endif  // GCONV_CONVENTIONS_H
