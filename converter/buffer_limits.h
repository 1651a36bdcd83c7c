// How much each stage after the input chunk holds before passing it on.
#ifndef CONVERTER_BUFFER_LIMITS_H
#define CONVERTER_BUFFER_LIMITS_H

#include <stddef.h>

namespace big5pconv {

// The most decoded text or output any stage buffers, whatever the input
// chunk: past this, a larger buffer saves no calls worth its memory, so
// the run's memory stays near one chunk plus a constant.
constexpr size_t LARGEST_STAGE_BUFFER = size_t{1} << 20;

}  // namespace big5pconv

#endif  // CONVERTER_BUFFER_LIMITS_H
