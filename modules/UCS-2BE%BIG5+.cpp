// The module unit: binds UCS-2BE as the source and BIG5+ as the target, and
// instantiates the engine's fast loop for the pair.
#include "modules/UCS-2BE%BIG5+.h"

#include <errno.h>
#include <stdlib.h>

#include "generic_iconv/fast_loop.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<ucs2be_reading, big5p_writing>();

extern "C" void *_icv_open(void) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return icv_open_failure();
    }
    st->from_enc = &ucs2be_desc;
    st->to_enc = &big5p_desc;
    if (_generic_iconv_open(st) != 0) {
        return st;
    }
    // errno stays as the failing encoding initialiser left it.
    _icv_close(st);
    return icv_open_failure();
}
