// The runs of BIG5+ characters that the fast loops of BIG5+%UTF-8 and
// BIG5+%UCS-2BE convert without the per-character step: characters the step
// would read, map to one code point and write with no error, converted
// straight from an index of the bytes the target writes.
//
// After a written character the step's record holds no error, and neither
// side keeps private data, so a character is such a one exactly when it is
// ASCII other than NUL and, restoration on, no escape start, or a lead byte
// and a trail byte whose code has a code point the target takes: what the
// index holds (encodings/big5p_decoded_bytes.h). Every other byte (NUL, 0x80,
// 0xFF, a lead byte with a bad trail byte or at the end of the input) has 0
// there. The run stops before the first such character, and before one the
// room may not fit, so that the step takes it through the table's slots: it
// stops where the step would stop, and writes nothing past the output it
// returns.
#ifndef MODULES_BIG5P_SOURCE_RUN_H
#define MODULES_BIG5P_SOURCE_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <bit>

#include "encodings/BIG5+.h"
#include "encodings/big5p_decoded_bytes.h"
#include "generic_iconv/engine_call.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace big5p_source {

constexpr size_t GROUP_BYTES = 16;

// Two bytes as they lie in memory, from a value read little-endian.
[[gnu::always_inline]] inline void store_two(unsigned char *out, uint32_t stored) {
    auto value = static_cast<uint16_t>(stored);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap16(value);
    }
    memcpy(out, &value, sizeof(value));
}

// The character at `in` (at least two bytes left) and what it occupies there.
struct looked_up {
    uint32_t stored;  // 0: a character the run leaves to the step
    size_t in_bytes;
};

// Its slot (big5p_decoded_slot) without a branch, which would mispredict at
// every change between ASCII and ideographs.
template <bool restoring, class Index>
[[gnu::always_inline]] inline looked_up look_up(const Index &index, const unsigned char *in,
                                                const generic_engine::escape_starts &starts) {
    const uint32_t first = in[0];
    const uint32_t code_slot = (first << 8 | in[1]) - BIG5P_CODE_SLOT_OFFSET;
    const uint32_t high_byte = 0u - (first >> 7);  // all ones from 0x80 up
    const uint32_t slot = first ^ ((first ^ code_slot) & high_byte);
    const size_t in_bytes = BIG5P_ASCII_BYTES + (first >> 7);
    if constexpr (restoring) {
        if (starts.may_start(first)) [[unlikely]] {
            return {0, in_bytes};
        }
    }
    return {index.bytes[slot], in_bytes};
}

#if defined(__SSE2__)
// An escape start as a byte lane, for ASCII starts; any other start (or
// none) as the lane of NUL, which stops the copy anyway.
inline __m128i start_lane(uint32_t inc) {
    return _mm_set1_epi8(static_cast<char>(inc < MSB ? inc : 0));
}

// The 16 bytes at `in`, when every one is ASCII other than NUL and, with
// `restoring`, no escape start.
template <bool restoring>
[[gnu::always_inline]] inline bool load_ascii_block(const unsigned char *in,
                                                    const generic_engine::escape_starts &starts,
                                                    __m128i &block) {
    block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    __m128i stops = _mm_cmpeq_epi8(block, _mm_setzero_si128());
    if constexpr (restoring) {
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(block, start_lane(starts.illegal)));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(block, start_lane(starts.non_id)));
    }
    // A byte from 0x80 up has its top bit set already.
    return _mm_movemask_epi8(_mm_or_si128(stops, block)) == 0;
}
#endif

// UTF-8: one, two or three bytes a character, their count in the index's top
// byte. A character's bytes are written as its third byte (or a scratch byte
// where its first goes) and then its first two, so that only an ASCII
// character writes a byte past itself, which the next character overwrites.
struct utf8_target {
    static constexpr const big5p_utf8_bytes &index = big5p_decoded_utf8_bytes;
    static constexpr bool writes_past_char = true;
    // Room for a block with `start_bytes` bytes to start characters at: at
    // most three bytes for every two of a code (a code may start at the last
    // of them and end one byte past), and the byte past an ASCII character.
    static constexpr size_t MIN_ROOM = 4;
    static size_t block_start_bytes(size_t room) { return room >= MIN_ROOM ? (room - 2) / 2 : 0; }

    static size_t byte_count(uint32_t stored) { return stored >> UTF8_COUNT_SHIFT; }

    [[gnu::always_inline]] static unsigned char *store(unsigned char *out, uint32_t stored) {
        // Bit 23 is the top bit of a third byte, which every three-byte
        // sequence has and no other.
        out[(stored >> 22) & 2] = static_cast<unsigned char>(stored >> 16);
        store_two(out, stored);
        return out + byte_count(stored);
    }
    // The last character before a stop or a group's end: its bytes alone.
    [[gnu::always_inline]] static unsigned char *store_last(unsigned char *out, uint32_t stored) {
        if (byte_count(stored) == BIG5P_ASCII_BYTES) {
            out[0] = static_cast<unsigned char>(stored);
            return out + 1;
        }
        return store(out, stored);
    }
#if defined(__SSE2__)
    [[gnu::always_inline]] static unsigned char *store_ascii_block(unsigned char *out,
                                                                   __m128i block) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
        return out + GROUP_BYTES;
    }
#endif
};

// UCS-2BE: two bytes a character, ASCII included.
struct ucs2be_target {
    static constexpr const big5p_ucs2be_bytes &index = big5p_decoded_ucs2be_bytes;
    static constexpr bool writes_past_char = false;
    static constexpr size_t MIN_ROOM = 2;
    static size_t block_start_bytes(size_t room) { return room / 2; }

    [[gnu::always_inline]] static unsigned char *store(unsigned char *out, uint32_t stored) {
        store_two(out, stored);
        return out + 2;
    }
    [[gnu::always_inline]] static unsigned char *store_last(unsigned char *out, uint32_t stored) {
        return store(out, stored);
    }
#if defined(__SSE2__)
    // Each byte behind a zero byte: big-endian units.
    [[gnu::always_inline]] static unsigned char *store_ascii_block(unsigned char *out,
                                                                   __m128i block) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(zero, block));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi8(zero, block));
        return out + 2 * GROUP_BYTES;
    }
#endif
};

template <class Target>
struct run {
    // Converts the characters at the input for as long as each is such a
    // character, in blocks whose every character fits the room, so that no
    // character needs its own bounds check. Within a block, 16 bytes that
    // start with ASCII are first tried as one ASCII copy (SSE2); otherwise
    // the characters are written one by one, each once the next is known to
    // follow it, the last before a stop or the group's end by store_last.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(const generic_iconv_state * /*st*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        // Where the run would stop at once it costs these few tests.
        if (at.in_left < BIG5P_CODE_BYTES || at.out_left < Target::MIN_ROOM ||
            look_up<restoring>(Target::index, at.in, starts).stored == 0) {
            return;
        }
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        for (;;) {
            // Every character starts a byte before the end of the input or
            // earlier: the byte after it can be read.
            const size_t in_bytes = static_cast<size_t>(in_end - in);
            const size_t start_bytes =
                std::min(in_bytes < BIG5P_CODE_BYTES ? 0 : in_bytes - 1,
                         Target::block_start_bytes(static_cast<size_t>(out_end - out)));
            if (start_bytes == 0) {
                break;
            }
            const unsigned char *const block_end = in + start_bytes;
            while (in < block_end) {
                looked_up ch = look_up<restoring>(Target::index, in, starts);
                if (ch.stored == 0) [[unlikely]] {
                    goto stopped;
                }
                const bool whole_group = static_cast<size_t>(block_end - in) >= GROUP_BYTES;
#if defined(__SSE2__)
                __m128i block;
                if (whole_group && in[0] < MSB && load_ascii_block<restoring>(in, starts, block)) {
                    in += GROUP_BYTES;
                    out = Target::store_ascii_block(out, block);
                    continue;
                }
#endif
                const unsigned char *const group_end = whole_group ? in + GROUP_BYTES : block_end;
                if constexpr (!Target::writes_past_char) {
                    // Each character written as it is looked up.
                    for (;;) {
                        in += ch.in_bytes;
                        out = Target::store(out, ch.stored);
                        if (in >= group_end) {
                            break;
                        }
                        ch = look_up<restoring>(Target::index, in, starts);
                        if (ch.stored == 0) [[unlikely]] {
                            goto stopped;
                        }
                    }
                    continue;
                }
                for (;;) {
                    in += ch.in_bytes;
                    if (in >= group_end) {
                        out = Target::store_last(out, ch.stored);
                        break;
                    }
                    const looked_up next = look_up<restoring>(Target::index, in, starts);
                    if (next.stored == 0) [[unlikely]] {
                        out = Target::store_last(out, ch.stored);
                        goto stopped;
                    }
                    out = Target::store(out, ch.stored);
                    ch = next;
                }
            }
        }
    stopped:
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

using utf8_run = run<utf8_target>;
using ucs2be_run = run<ucs2be_target>;

}  // namespace big5p_source

#endif  // MODULES_BIG5P_SOURCE_RUN_H
