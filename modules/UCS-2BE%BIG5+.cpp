// The module unit: binds UCS-2BE as the source and BIG5+ as the target, and
// instantiates the engine's fast loop for the pair, with the run of units
// converted straight from the code index.
#include "modules/UCS-2BE%BIG5+.h"

#include "generic_iconv/fast_loop.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/ucs2be_big5p_run.h"

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<ucs2be_reading, big5p_writing, ucs2be_big5p::run>();

UNIT_RUN_CHOOSES_BLOCKS(ucs2be_big5p, ucs2be_big5p::run);

extern "C" void *_icv_open(void) {
    return open_descriptor(&ucs2be_desc, &big5p_desc);
}
