// A module unit binding BIG5+ as the source to BIG5+ as the target, for the
// tests of BIG5+'s reading side through the engine: codes go through Unicode
// and back. Its fast loop is compiled for big5p_reading, as a module reading
// BIG5+ compiles it.
#include <errno.h>
#include <stdlib.h>

#include "encodings/BIG5+.h"
#include "generic_iconv/fast_loop.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/translit.h"

const char ICV_TRANSLIT_LIBRARY_PATH[] = ICV_TEST_TRANSLIT_PATH;

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<big5p_reading, big5p_writing>();

extern "C" void *_icv_open(void) {
    auto *st = static_cast<generic_iconv_state *>(calloc(1, sizeof(generic_iconv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return icv_open_failure();
    }
    st->from_enc = &big5p_source_desc;
    st->to_enc = &big5p_desc;
    if (_generic_iconv_open(st) != 0) {
        return st;
    }
    _icv_close(st);
    return icv_open_failure();
}
