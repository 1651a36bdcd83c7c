// What callers of the UTF-16BE to BIG5+ module may size their buffers by.
#ifndef MODULES_UTF_16BE_BIG5P_H
#define MODULES_UTF_16BE_BIG5P_H

#include "encodings/BIG5+.h"
#include "encodings/UTF-16.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound UTF16BE_BIG5P_OUTPUT_BOUND =
    make_output_bound(UTF16_UNIT_BYTES, UTF16_MAX_CHAR_BYTES, BIG5P_CODE_BYTES, BIG5P_ASCII_BYTES);

#endif  // MODULES_UTF_16BE_BIG5P_H
