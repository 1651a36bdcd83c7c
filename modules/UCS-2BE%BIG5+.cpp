// The module unit: opens descriptors of the pair module_pair.h names.
#include <errno.h>
#include <stdlib.h>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/module_pair.h"

extern "C" void *_icv_open(void) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return icv_open_failure();
    }
    st->from_enc = MODULE_FROM_ENC;
    st->to_enc = MODULE_TO_ENC;
    if (_generic_iconv_open(st) != 0) {
        return st;
    }
    // errno stays as the failing encoding initialiser left it.
    _icv_close(st);
    return icv_open_failure();
}
