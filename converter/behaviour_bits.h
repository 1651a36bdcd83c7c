// The module's behaviour bits, grouped as the converter's options set them.
#ifndef CONVERTER_BEHAVIOUR_BITS_H
#define CONVERTER_BEHAVIOUR_BITS_H

#include "generic_iconv/icv_contract.h"

namespace big5pconv {

constexpr unsigned ILLEGAL_BITS = BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;
constexpr unsigned MISSING_BITS = BEH_NON_ID_DISCARD | BEH_NON_ID_TO_HEX | BEH_NON_ID_TRANSLIT;
constexpr unsigned RESTORE_BITS = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

}  // namespace big5pconv

#endif  // CONVERTER_BEHAVIOUR_BITS_H
