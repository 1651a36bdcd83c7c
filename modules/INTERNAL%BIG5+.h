// What callers of the INTERNAL (UCS-4 in the host's byte order) to BIG5+
// module may size their buffers by.
#ifndef MODULES_INTERNAL_BIG5P_H
#define MODULES_INTERNAL_BIG5P_H

#include "encodings/BIG5+.h"
#include "encodings/UCS-4.h"
#include "generic_iconv/output_bound.h"

inline constexpr output_bound UCS4_BIG5P_OUTPUT_BOUND =
    make_output_bound(UCS4_UNIT_BYTES, UCS4_UNIT_BYTES, BIG5P_CODE_BYTES, BIG5P_ASCII_BYTES);

#endif  // MODULES_INTERNAL_BIG5P_H
