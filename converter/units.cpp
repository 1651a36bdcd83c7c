/*
 * Stores each unit big-endian beside its character's input offset, in arrays sized once, so add
 * needs room checked beforehand with has_room_for.
 */
#include "converter/units.h"

namespace big5pconv {

unit_batch::unit_batch(size_t capacity_units)
    : bytes_(capacity_units * UNIT_BYTES), offsets_(capacity_units) {}

void unit_batch::add(uint32_t unit, uint64_t offset) {
    bytes_[used_ * UNIT_BYTES] = static_cast<char>(unit >> 8);
    bytes_[used_ * UNIT_BYTES + 1] = static_cast<char>(unit & 0xFF);
    offsets_[used_] = offset;
    ++used_;
}

}  // namespace big5pconv
