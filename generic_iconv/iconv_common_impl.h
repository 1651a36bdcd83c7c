// The module's exported entry points. Their types, failure values, behaviour
// bits and control requests are the call contract (icv_contract.h); every
// module unit defines _icv_open, the entry-point unit the rest.
#ifndef GENERIC_ICONV_ICONV_COMMON_IMPL_H
#define GENERIC_ICONV_ICONV_COMMON_IMPL_H

#include <stddef.h>

#include <type_traits>

#include "generic_iconv/icv_contract.h"

extern "C" {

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
}

struct encoding_desc;

// _icv_open of a module unit: a descriptor converting from one table to the
// other, or the open failure with errno set.
void *open_descriptor(const encoding_desc *from, const encoding_desc *to);

static_assert(std::is_same_v<decltype(&_icv_open), icv_open_fn>);
static_assert(std::is_same_v<decltype(&_icv_open_attr), icv_open_attr_fn>);
static_assert(std::is_same_v<decltype(&_icv_close), icv_close_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconv), icv_iconv_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvctl), icv_iconvctl_fn>);
static_assert(std::is_same_v<decltype(&_icv_iconvstr), icv_iconvstr_fn>);

#endif  // GENERIC_ICONV_ICONV_COMMON_IMPL_H
