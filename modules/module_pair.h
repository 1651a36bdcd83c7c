// The conversion pair this module binds: its two tables, and their slots of
// the ordinary road for the engine's loop compiled for them.
#ifndef MODULES_MODULE_PAIR_H
#define MODULES_MODULE_PAIR_H

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"

inline constexpr const encoding_desc *MODULE_FROM_ENC = &ucs2be_desc;
inline constexpr const encoding_desc *MODULE_TO_ENC = &big5p_desc;

using module_reading = ucs2be_reading;
using module_writing = big5p_writing;

#endif  // MODULES_MODULE_PAIR_H
