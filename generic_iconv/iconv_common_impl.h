// The module's exported entry points, behaviour bits and control requests:
// everything a framework (or a tool standing in for one) needs to drive it.
#ifndef GENERIC_ICONV_ICONV_COMMON_IMPL_H
#define GENERIC_ICONV_ICONV_COMMON_IMPL_H

#include <stddef.h>

// Behaviour word bits.
#define BEH_STR_SKIP_NUL 0x0001u
#define BEH_ILLEGAL_REPLACE 0x0002u
#define BEH_ILLEGAL_DISCARD 0x0100u
#define BEH_ILLEGAL_TO_HEX 0x0200u
#define BEH_ILLEGAL_FROM_HEX 0x0400u
#define BEH_NON_ID_DISCARD 0x0800u
#define BEH_NON_ID_TO_HEX 0x1000u
#define BEH_NON_ID_FROM_HEX 0x2000u
#define BEH_NON_ID_TRANSLIT 0x4000u
#define BEH_DISCARD_PAIR (BEH_ILLEGAL_DISCARD | BEH_NON_ID_DISCARD)

// Control requests of _icv_iconvctl.
#define CTL_GET_BEHAVIOR 1
#define CTL_GET_DISCARD 2
#define CTL_GET_TRANSLIT 3
#define CTL_SET_BEHAVIOR 4
#define CTL_SET_DISCARD 5
#define CTL_SET_TRANSLIT 6
#define CTL_GET_RESERVED 7

#ifdef __cplusplus
extern "C" {
#endif

#define ICV_API __attribute__((visibility("default")))

ICV_API void *_icv_open(void);
ICV_API void *_icv_open_attr(int flags, void *reserved);
ICV_API void _icv_close(void *cd);
ICV_API size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                          size_t *outbytesleft);
ICV_API int _icv_iconvctl(void *cd, int request, void *arg);
ICV_API size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen,
                             int flags);

#undef ICV_API

#ifdef __cplusplus
}
#endif

#endif  // GENERIC_ICONV_ICONV_COMMON_IMPL_H
