// The module unit: binds UTF-16BE as the source and BIG5+ as the target, and
// instantiates the engine's fast loop for the pair, with the run of units
// converted straight from the code index.
#include "modules/UTF-16BE%BIG5+.h"

#include "generic_iconv/fast_loop.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/utf16_big5p_run.h"

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<utf16be_reading, big5p_writing, utf16_big5p::run<false>>();

UNIT_RUN_CHOOSES_BLOCKS(utf16be_big5p, utf16_big5p::run<false>);

extern "C" void *_icv_open(void) {
    return open_descriptor(&utf16be_desc, &big5p_desc);
}
