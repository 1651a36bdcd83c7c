// The module unit: binds UTF-8 as the source and BIG5+ as the target, and
// instantiates the engine's fast loop for the pair, with the run of
// characters converted straight from the code index.
#include "modules/UTF-8%BIG5+.h"

#include "generic_iconv/fast_loop.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf8_big5p_run.h"

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<utf8_reading, big5p_writing, utf8_big5p::run>();

extern "C" void *_icv_open(void) {
    return open_descriptor(&utf8_desc, &big5p_desc);
}
