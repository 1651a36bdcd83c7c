#include "gconv/decode_step.h"

#include "encodings/BIG5+.h"
#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

namespace {

// The bytes //IGNORE skips at illegal input: the unit the module takes, so
// that an ASCII byte after a broken lead byte is kept.
size_t illegal_unit_bytes(const unsigned char *in, const unsigned char *inend) {
    return big5p_illegal_unit_bytes(in, static_cast<size_t>(inend - in));
}

}  // namespace

int decode_to_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                       const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                       size_t *irreversible) {
    if (irreversible == nullptr) {
        how = conventions{false, false};
    }
    const unsigned char *in = *inptrp;
    unsigned char *out = *outptrp;
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    while (in != inend) {
        module_result r = cd.convert(0, in, static_cast<size_t>(inend - in), out,
                                     static_cast<size_t>(outend - out));
        in += r.consumed;
        out += r.produced;
        if (irreversible != nullptr) {
            *irreversible += r.count;
        }
        if (r.error == 0) {
            continue;
        }
        if (r.error == EILSEQ && how.ignore) {
            skipped = true;
            in += illegal_unit_bytes(in, inend);
            continue;
        }
        status = status_for_errno(r.error);
        break;
    }
    if (status == __GCONV_EMPTY_INPUT && skipped) {
        status = __GCONV_ILLEGAL_INPUT;
    }
    *inptrp = in;
    *outptrp = out;
    return status;
}

}  // namespace gconv_adapter
