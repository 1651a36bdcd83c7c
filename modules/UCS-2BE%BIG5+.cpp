// The module unit: the one place that names the conversion pair.
#include <errno.h>
#include <stdlib.h>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"

extern "C" void *_icv_open(void) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return reinterpret_cast<void *>(-1);
    }
    st->from_enc = &ucs2be_desc;
    st->to_enc = &big5p_desc;
    if (_generic_iconv_open(st) != 0) {
        return st;
    }
    // errno stays as the failing encoding initialiser left it.
    _icv_close(st);
    return reinterpret_cast<void *>(-1);
}
