// The conversion engine's entry points. The record they take is the ground
// floor's (generic_iconv/icv_types.h).
#ifndef GENERIC_ICONV_GENERIC_ICONV_H
#define GENERIC_ICONV_GENERIC_ICONV_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "generic_iconv/icv_types.h"

extern "C" {

ICV_EXPORT int _generic_iconv_open(generic_iconv_state *st);
ICV_EXPORT void _generic_iconv_close(generic_iconv_state *st);
ICV_EXPORT size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft);

}  // extern "C"

#endif  // GENERIC_ICONV_GENERIC_ICONV_H
