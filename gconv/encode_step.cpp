#include "gconv/encode_step.h"

#include <stdint.h>
#include <string.h>

#include "encodings/UCS-4.h"
#include "encodings/unicode_scalar.h"
#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

namespace {

constexpr unsigned char BIG5P_QUESTION_MARK = 0x3F;

uint32_t internal_char(const unsigned char *in) {
    uint32_t value;
    memcpy(&value, in, sizeof value);
    return value;
}

// The whole characters from in on: the module sees no piece of one.
size_t whole_char_bytes(const unsigned char *in, const unsigned char *inend) {
    const auto len = static_cast<size_t>(inend - in);
    return len - len % UCS4_UNIT_BYTES;
}

int behaviour_for(conventions how) {
    if (how.translit) {
        return BEH_NON_ID_TRANSLIT;
    }
    return how.ignore ? BEH_NON_ID_DISCARD : 0;
}

// A value glibc's internal form can hold but no encoding of this family has
// (a surrogate, beyond U+10FFFF), which the module takes as illegal: for
// glibc a non-identical character, "?" for //TRANSLIT, skipped for //IGNORE,
// the end of the call otherwise.
int convert_non_scalar(conventions how, const unsigned char **in, unsigned char **out,
                       unsigned char *outend, size_t *irreversible, bool *skipped) {
    if (!how.translit && !how.ignore) {
        return __GCONV_ILLEGAL_INPUT;
    }
    if (how.translit) {
        if (*out == outend) {
            return __GCONV_FULL_OUTPUT;
        }
        *(*out)++ = BIG5P_QUESTION_MARK;
    } else {
        *skipped = true;
    }
    ++*irreversible;
    *in += UCS4_UNIT_BYTES;
    return __GCONV_OK;
}

}  // namespace

int encode_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                    const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                    size_t *irreversible) {
    if (irreversible == nullptr) {
        how = conventions{false, false};
    }
    const unsigned char *in = *inptrp;
    unsigned char *out = *outptrp;
    size_t no_count = 0;
    if (irreversible == nullptr) {
        irreversible = &no_count;
    }
    const size_t irreversible_before = *irreversible;
    // Without //TRANSLIT or //IGNORE glibc wants the call to end at the
    // first non-identical character: the module stops before it, with the
    // characters before it converted.
    const bool stops = !how.translit && !how.ignore;
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    while (static_cast<size_t>(inend - in) >= UCS4_UNIT_BYTES) {
        const size_t room = static_cast<size_t>(outend - out);
        module_result r =
            cd.convert(behaviour_for(how), in, whole_char_bytes(in, inend), out, room, stops);
        if (r.error == EILSEQ && !stops && r.consumed != 0 &&
            !is_scalar_value(internal_char(in + r.consumed))) {
            // A failed call reports no count: the characters before the
            // value again, which write the same bytes and end without one.
            r = cd.convert(behaviour_for(how), in, r.consumed, out, room, stops);
            r.error = EILSEQ;
        }
        in += r.consumed;
        out += r.produced;
        if (r.count != 0) {
            *irreversible += r.count;
            skipped = !how.translit;
        }
        if (r.error == 0) {
            continue;
        }
        if (r.error == EILSEQ && !is_scalar_value(internal_char(in))) {
            status = convert_non_scalar(how, &in, &out, outend, irreversible, &skipped);
        } else {
            status = status_for_errno(r.error);
        }
        if (status != __GCONV_OK) {
            break;
        }
        status = __GCONV_EMPTY_INPUT;
    }
    if (status == __GCONV_EMPTY_INPUT && in != inend) {
        status = __GCONV_INCOMPLETE_INPUT;
    }
    // As glibc's own steps end: a call that transliterated ends with
    // __GCONV_OK, which also clears an earlier step's report of input it
    // skipped; one that skipped ends with __GCONV_ILLEGAL_INPUT.
    if (status == __GCONV_EMPTY_INPUT && *irreversible != irreversible_before) {
        status = skipped ? __GCONV_ILLEGAL_INPUT : __GCONV_OK;
    }
    *inptrp = in;
    *outptrp = out;
    return status;
}

}  // namespace gconv_adapter
