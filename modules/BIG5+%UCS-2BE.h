// What callers of the BIG5+ to UCS-2BE module may size their buffers by.
#ifndef MODULES_BIG5P_UCS_2BE_H
#define MODULES_BIG5P_UCS_2BE_H

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound BIG5P_UCS2BE_OUTPUT_BOUND =
    make_output_bound(BIG5P_ASCII_BYTES, BIG5P_CODE_BYTES, UCS2_UNIT_BYTES, UCS2_UNIT_BYTES);

#endif  // MODULES_BIG5P_UCS_2BE_H
