// The module unit: binds BIG5+ as the source and UCS-4 in the host's byte
// order (glibc's INTERNAL) as the target, and instantiates the engine's
// fast loop for the pair, with the run of characters converted straight
// from the index of the code points UCS-2BE writes.
#include "modules/BIG5+%INTERNAL.h"

#include "generic_iconv/fast_loop.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/big5p_source_run.h"

extern const generic_engine::fast_loop_binding generic_engine::module_fast_loop =
    generic_engine::bind_fast_loop<big5p_reading, ucs4_writing, big5p_source::ucs4_run>();

extern "C" void *_icv_open(void) {
    return open_descriptor(&big5p_source_desc, &ucs4_desc);
}
