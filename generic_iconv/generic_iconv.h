// The conversion engine: the per-descriptor record and the engine entry points.
#ifndef GENERIC_ICONV_GENERIC_ICONV_H
#define GENERIC_ICONV_GENERIC_ICONV_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"
#include "generic_iconv/translit.h"

extern "C" {

constexpr size_t HEX_SEQUENCE_CHARS = 6;  // prefix of four, two digits

struct generic_iconv_state {
    int32_t _errno;         // error recorded during the current call
    uint32_t flags;         // behaviour word
    size_t non_id_count;    // non-identical conversions of the current call
    int32_t from_wchar;     // never set
    int32_t to_wchar;       // never set
    int32_t reserved_word;  // never set; reported by CTL_GET_RESERVED
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    translit_fn_t translit_fn;
    void *from_enc_udata;                        // owned, freed with free()
    void *to_enc_udata;                          // owned, freed with free()
    void *translit_lib;                          // owned dlopen handle
    int32_t via_iconvstr;                        // set while serving a one-shot string conversion
    uint32_t hex_match_buf[HEX_SEQUENCE_CHARS];  // incs of an unresolved escape
    size_t hex_match_len;
    int32_t stop_before_non_id;  // CTL_SET_STOP_BEFORE_NON_ID: a call stops before such a character
    uint32_t non_id_passes;      // CTL_PASS_NON_ID: how many more it converts first
};

ICV_EXPORT int _generic_iconv_open(generic_iconv_state *st);
ICV_EXPORT void _generic_iconv_close(generic_iconv_state *st);
ICV_EXPORT size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft,
                                 char **outbuf, size_t *outbytesleft);

}  // extern "C"

#endif  // GENERIC_ICONV_GENERIC_ICONV_H
