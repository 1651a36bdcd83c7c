// What callers of the BIG5+ to UTF-8 module may size their buffers by.
#ifndef MODULES_BIG5P_UTF_8_H
#define MODULES_BIG5P_UTF_8_H

#include "encodings/BIG5+.h"
#include "encodings/UTF-8.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound BIG5P_UTF8_OUTPUT_BOUND =
    make_output_bound(BIG5P_ASCII_BYTES, BIG5P_CODE_BYTES, UTF8_MAX_CHAR_BYTES, UTF8_ASCII_BYTES);

#endif  // MODULES_BIG5P_UTF_8_H
