// UCS-2BE units on their way to the module, and where each came from.
#ifndef CONVERTER_UNITS_H
#define CONVERTER_UNITS_H

#include <stddef.h>
#include <stdint.h>

#include <span>
#include <vector>

namespace big5pconv {

// The module reads UCS-2BE: every character is one two-byte unit.
constexpr size_t UNIT_BYTES = 2;

// A unit the module always takes for illegal input. It stands for what
// UCS-2 cannot express: a character outside the BMP, or bytes that are not
// text in the input encoding.
constexpr uint32_t ILLEGAL_UNIT = 0xFFFF;

// Where each byte handed to the module stood in the input as given.
struct input_positions {
    uint64_t first = 0;                      // offset of byte 0, when contiguous
    std::span<const uint64_t> unit_offsets;  // offset of each unit's character, when decoded

    uint64_t of_byte(size_t index) const {
        return unit_offsets.empty() ? first + index : unit_offsets[index / UNIT_BYTES];
    }
};

// Units decoded from another encoding, each with its character's offset.
class unit_batch {
  public:
    explicit unit_batch(size_t capacity_units);

    void add(uint32_t unit, uint64_t offset);
    bool has_room_for(size_t units) const { return used_ + units <= offsets_.size(); }
    bool empty() const { return used_ == 0; }
    void clear() { used_ = 0; }

    std::span<const char> bytes() const { return {bytes_.data(), used_ * UNIT_BYTES}; }
    input_positions positions() const { return {0, {offsets_.data(), used_}}; }

  private:
    std::vector<char> bytes_;
    std::vector<uint64_t> offsets_;
    size_t used_ = 0;
};

}  // namespace big5pconv

#endif  // CONVERTER_UNITS_H
