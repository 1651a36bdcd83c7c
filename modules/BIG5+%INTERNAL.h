// What callers of the BIG5+ to INTERNAL (UCS-4 in the host's byte order)
// module may size their buffers by.
#ifndef MODULES_BIG5P_INTERNAL_H
#define MODULES_BIG5P_INTERNAL_H

#include "encodings/BIG5+.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound BIG5P_UCS4_OUTPUT_BOUND =
    make_output_bound(BIG5P_ASCII_BYTES, BIG5P_CODE_BYTES, UCS4_UNIT_BYTES, UCS4_UNIT_BYTES);

#endif  // MODULES_BIG5P_INTERNAL_H
