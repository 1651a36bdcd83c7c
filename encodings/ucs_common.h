// The private word of a UCS encoding: byte-order state, one block per side.
#ifndef ENCODINGS_UCS_COMMON_H
#define ENCODINGS_UCS_COMMON_H

#include <stdint.h>

// Three 4-bit fields packed from the least significant bit; no other bit of
// the word is read or written.
struct unicode_udata {
    uint32_t word;
};

constexpr uint32_t UDATA_ENDIAN_SET_SHIFT = 0;
constexpr uint32_t UDATA_LITTLE_ENDIAN_SHIFT = 4;
constexpr uint32_t UDATA_BOM_WRITTEN_SHIFT = 8;
constexpr uint32_t UDATA_FIELD_MASK = 0xF;
constexpr uint32_t UDATA_FIELDS_MASK = 0xFFF;

inline uint32_t udata_field(const unicode_udata *u, uint32_t shift) {
    return (u->word >> shift) & UDATA_FIELD_MASK;
}

inline void set_udata_field(unicode_udata *u, uint32_t shift, uint32_t value) {
    u->word = (u->word & ~(UDATA_FIELD_MASK << shift)) | ((value & UDATA_FIELD_MASK) << shift);
}

#endif  // ENCODINGS_UCS_COMMON_H
