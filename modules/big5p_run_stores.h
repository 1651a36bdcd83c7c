// The names modules/utf16_big5p_run.h takes from here, until it includes
// modules/run_primitives/ and modules/big5p_unit_bytes.h itself.
#ifndef MODULES_BIG5P_RUN_STORES_H
#define MODULES_BIG5P_RUN_STORES_H

#include "modules/big5p_unit_bytes.h"
#include "modules/run_primitives/scalar.h"

namespace big5p_run {
using run_primitives::store_two;
}  // namespace big5p_run

#endif  // MODULES_BIG5P_RUN_STORES_H
