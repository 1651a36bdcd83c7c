// What callers of the UCS-2BE to BIG5+ module may size their buffers by.
#ifndef MODULES_UCS_2BE_BIG5P_H
#define MODULES_UCS_2BE_BIG5P_H

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound UCS2BE_BIG5P_OUTPUT_BOUND =
    make_output_bound(UCS2_UNIT_BYTES, UCS2_UNIT_BYTES, BIG5P_CODE_BYTES, BIG5P_ASCII_BYTES);

#endif  // MODULES_UCS_2BE_BIG5P_H
