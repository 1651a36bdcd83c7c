// The runs' primitives with a byte shuffle (SSSE3), which a run takes only
// where the processor has one (chosen when its module is loaded, an IFUNC):
// the stored bytes of eight characters of the runs writing BIG5+, 16-bit
// lanes, packed into one or two bytes each by one shuffle and one store.
#ifndef MODULES_RUN_PRIMITIVES_SSSE3_H
#define MODULES_RUN_PRIMITIVES_SSSE3_H

#include <stddef.h>
#include <stdint.h>

#include <array>

#if defined(__x86_64__) && defined(__SSE2__)
#include <tmmintrin.h>

#include "modules/run_primitives/sse2.h"

namespace run_primitives::ssse3 {

constexpr size_t GROUP_LANES = 8;

// For each set of ASCII lanes of a group (bit k for lane k), the shuffle
// that packs the group's bytes and how many it packs.
struct group_packing {
    std::array<std::array<uint8_t, 16>, 256> shuffles;
    std::array<uint8_t, 256> lengths;
};

constexpr group_packing make_group_packing() {
    group_packing packing{};
    constexpr uint8_t ZEROED = 0x80;
    for (unsigned ascii = 0; ascii < 256; ++ascii) {
        std::array<uint8_t, 16> shuffle{};
        shuffle.fill(ZEROED);
        uint8_t length = 0;
        for (unsigned lane = 0; lane < GROUP_LANES; ++lane) {
            shuffle[length++] = static_cast<uint8_t>(2 * lane);
            if (((ascii >> lane) & 1) == 0) {
                shuffle[length++] = static_cast<uint8_t>(2 * lane + 1);
            }
        }
        packing.shuffles[ascii] = shuffle;
        packing.lengths[ascii] = length;
    }
    return packing;
}

alignas(16) inline constexpr group_packing GROUP_PACKING = make_group_packing();

// Writes the eight characters' stored bytes (each lane a BIG5+ character as
// modules/big5p_unit_bytes.h holds it, none 0), one byte for ASCII and two
// for a code, with one 16-byte store that changes no byte past them; their
// count.
[[gnu::target("ssse3"), gnu::always_inline]] inline size_t store_packed_group(unsigned char *out,
                                                                              __m128i stored) {
    const __m128i zero = _mm_setzero_si128();
    // An ASCII lane's second byte is 0; a code's trail byte is not.
    const __m128i ascii_lanes =
        _mm_cmpeq_epi16(_mm_and_si128(stored, _mm_set1_epi16(static_cast<short>(0xFF00))), zero);
    const auto ascii = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii_lanes, zero)));
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i *>(GROUP_PACKING.shuffles[ascii].data()));
    const size_t length = GROUP_PACKING.lengths[ascii];
    sse2::store_prefix(out, _mm_shuffle_epi8(stored, shuffle), length);
    return length;
}

}  // namespace run_primitives::ssse3

#endif  // __x86_64__ && __SSE2__

#endif  // MODULES_RUN_PRIMITIVES_SSSE3_H
