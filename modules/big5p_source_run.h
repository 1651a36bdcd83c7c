// The runs of BIG5+ characters that the fast loops of BIG5+%UTF-8 and
// BIG5+%UCS-2BE convert without the per-character step: characters the step
// would read, map to one code point and write with no error, converted
// straight from an index of the bytes the target writes.
//
// After a written character the step's record holds no error, and neither
// side keeps private data, so a character is such a one exactly when it is
// ASCII other than NUL and, restoration on, no escape start, or a lead byte
// and a trail byte whose code has a code point the target takes: what the
// index holds (modules/big5p_decoded_bytes.h). Every other byte (NUL, 0x80,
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
#include <array>
#include <bit>

#include "encodings/BIG5+.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_decoded_bytes.h"
#include "modules/run_primitives/scalar.h"
#include "modules/run_primitives/sse2.h"

namespace big5p_source {

constexpr size_t GROUP_BYTES = 16;

using run_primitives::store_little_endian;
using run_primitives::store_two;

// The character at `in` (at least two bytes left) and what it occupies there.
struct looked_up {
    uint32_t stored;  // 0: a character the run leaves to the step
    size_t in_bytes;
};

// Its slot (big5p_decoded_slot): one 16-bit load, the first byte low on a
// little-endian machine.
template <bool restoring, class Index>
[[gnu::always_inline]] inline looked_up look_up(const Index &index, const unsigned char *in,
                                                const generic_engine::escape_starts &starts) {
    const auto slot = run_primitives::load_little_endian<uint16_t>(in);
    const uint32_t first = slot & UINT8_MAX;
    const size_t in_bytes = BIG5P_ASCII_BYTES + (first >> 7);
    if constexpr (restoring) {
        if (starts.may_start(first)) [[unlikely]] {
            return {0, in_bytes};
        }
    }
    return {index.bytes[slot], in_bytes};
}

// Where the first four characters of eight bytes start, from the bytes' top
// bits (bit i for byte i): a byte from 0x80 up starts a code of two bytes,
// any other a character of one. Offsets of the second, third and fourth
// character three bits each, then the bytes the four occupy (4 to 8).
constexpr unsigned QUAD_OFFSET_BITS = 3;
constexpr unsigned QUAD_BYTES_SHIFT = 3 * QUAD_OFFSET_BITS;
constexpr size_t QUAD_CHARS = 4;
constexpr size_t QUAD_WINDOW = 8;

struct quad_starts {
    std::array<uint16_t, 1u << QUAD_WINDOW> by_top_bits;
};

constexpr quad_starts make_quad_starts() {
    quad_starts q{};
    for (uint32_t top_bits = 0; top_bits < q.by_top_bits.size(); ++top_bits) {
        uint32_t at = 0;
        uint32_t packed = 0;
        for (size_t i = 0; i < QUAD_CHARS; ++i) {
            if (i > 0) {
                packed |= at << ((i - 1) * QUAD_OFFSET_BITS);
            }
            at += 1 + ((top_bits >> at) & 1);
        }
        q.by_top_bits[top_bits] = static_cast<uint16_t>(packed | at << QUAD_BYTES_SHIFT);
    }
    return q;
}

inline constexpr quad_starts QUAD_STARTS = make_quad_starts();

// The top bits of the eight bytes at `in`, bit i for byte i.
[[gnu::always_inline]] inline uint32_t top_bits(const unsigned char *in) {
#if defined(__SSE2__)
    return run_primitives::sse2::top_bits_of_eight(in);
#else
    return run_primitives::top_bits_of_eight(in);
#endif
}

// UTF-8: one, two or three bytes a character, their count in the index's top
// byte. store_exact writes a character's bytes alone, the second and third
// where they go or as scratch bytes where the first goes, the first last.
struct utf8_target {
    static constexpr const big5p_utf8_bytes &index = big5p_decoded_utf8_bytes;
    // Room for a block with `start_bytes` bytes to start characters at: at
    // most three bytes for every two of a code (a code may start at the last
    // of them and end one byte past), and two more.
    static constexpr size_t MIN_ROOM = 4;
    static size_t block_start_bytes(size_t room) { return room >= MIN_ROOM ? (room - 2) / 2 : 0; }

    static size_t byte_count(uint32_t stored) { return stored >> UTF8_COUNT_SHIFT; }

    // Bit 23 is the top bit of a third byte, bit 15 of a second: every
    // sequence of three bytes has the first, of two or three the second,
    // and ASCII neither.
    static size_t third_at(uint32_t stored) { return (stored >> 22) & 2; }
    static size_t second_at(uint32_t stored) { return (stored >> 15) & 1; }

    // Four characters as four-byte stores, each but the first over what the
    // one before wrote past itself; then the four bytes after them as they
    // were before, over what the last wrote past itself. The block's room
    // fits that: eight bytes left to start characters at leave 18 of room.
    [[gnu::always_inline]] static unsigned char *store_four(unsigned char *out, uint32_t e0,
                                                            uint32_t e1, uint32_t e2, uint32_t e3) {
        unsigned char *const end =
            out + byte_count(e0) + byte_count(e1) + byte_count(e2) + byte_count(e3);
        uint32_t after;
        memcpy(&after, end, sizeof(after));
        for (const uint32_t stored : {e0, e1, e2, e3}) {
            store_little_endian(out, stored);
            out += byte_count(stored);
        }
        memcpy(end, &after, sizeof(after));
        return end;
    }
    [[gnu::always_inline]] static unsigned char *store_exact(unsigned char *out, uint32_t stored) {
        out[third_at(stored)] = static_cast<unsigned char>(stored >> 16);
        out[second_at(stored)] = static_cast<unsigned char>(stored >> 8);
        out[0] = static_cast<unsigned char>(stored);
        return out + byte_count(stored);
    }
#if defined(__SSE2__)
    [[gnu::always_inline]] static unsigned char *store_ascii_block(unsigned char *out,
                                                                   __m128i block) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), block);
        return out + GROUP_BYTES;
    }
#endif
};

// A target whose every character has the same width, whose `store` writes
// exactly its bytes: a character alone and four in a row are stored so.
template <class Target>
struct fixed_width_target {
    [[gnu::always_inline]] static unsigned char *store_exact(unsigned char *out, uint32_t stored) {
        return Target::store(out, stored);
    }
    [[gnu::always_inline]] static unsigned char *store_four(unsigned char *out, uint32_t e0,
                                                            uint32_t e1, uint32_t e2, uint32_t e3) {
        return Target::store(Target::store(Target::store(Target::store(out, e0), e1), e2), e3);
    }
};

// UCS-2BE: two bytes a character, ASCII included.
struct ucs2be_target : fixed_width_target<ucs2be_target> {
    static constexpr const big5p_ucs2be_bytes &index = big5p_decoded_ucs2be_bytes;
    static constexpr size_t MIN_ROOM = 2;
    static size_t block_start_bytes(size_t room) { return room / 2; }

    [[gnu::always_inline]] static unsigned char *store(unsigned char *out, uint32_t stored) {
        store_two(out, stored);
        return out + 2;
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

// UCS-4 in the host's byte order: four bytes a character, ASCII included,
// from the UCS-2BE index, which holds the code points of the BMP both take.
struct ucs4_target : fixed_width_target<ucs4_target> {
    static constexpr const big5p_ucs2be_bytes &index = big5p_decoded_ucs2be_bytes;
    static constexpr size_t MIN_ROOM = 4;
    static size_t block_start_bytes(size_t room) { return room / 4; }

    [[gnu::always_inline]] static unsigned char *store(unsigned char *out, uint32_t stored) {
        const uint32_t value = (stored >> 8 & 0xFF) | (stored & 0xFF) << 8;
        memcpy(out, &value, sizeof(value));
        return out + 4;
    }
#if defined(__SSE2__)
    // Each byte widened to a 32-bit lane in the host's (little-endian) order.
    [[gnu::always_inline]] static unsigned char *store_ascii_block(unsigned char *out,
                                                                   __m128i block) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_unpacklo_epi8(block, zero);
        const __m128i high = _mm_unpackhi_epi8(block, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 32), _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 48), _mm_unpackhi_epi16(high, zero));
        return out + 4 * GROUP_BYTES;
    }
#endif
};

template <class Target>
struct run {
    // Four characters from eight bytes, when the run converts all four: the
    // offsets of the four come from the bytes' top bits at once, so that the
    // next four's position does not wait on each character's lead byte.
    template <bool restoring>
    [[gnu::always_inline]] static bool convert_quad(const generic_engine::escape_starts &starts,
                                                    uint32_t top, const unsigned char *&in,
                                                    unsigned char *&out) {
        const uint32_t q = QUAD_STARTS.by_top_bits[top];
        constexpr uint32_t OFFSET_MASK = (1u << QUAD_OFFSET_BITS) - 1;
        const uint32_t e0 = look_up<restoring>(Target::index, in, starts).stored;
        const uint32_t e1 =
            look_up<restoring>(Target::index, in + (q & OFFSET_MASK), starts).stored;
        const uint32_t e2 =
            look_up<restoring>(Target::index, in + (q >> QUAD_OFFSET_BITS & OFFSET_MASK), starts)
                .stored;
        const uint32_t e3 =
            look_up<restoring>(Target::index, in + (q >> 2 * QUAD_OFFSET_BITS & OFFSET_MASK),
                               starts)
                .stored;
        if (((e0 != 0) & (e1 != 0) & (e2 != 0) & (e3 != 0)) == 0) [[unlikely]] {
            return false;
        }
        out = Target::store_four(out, e0, e1, e2, e3);
        in += q >> QUAD_BYTES_SHIFT;
        return true;
    }

    // Converts the characters at the input for as long as each is such a
    // character, in blocks whose every character fits the room, so that no
    // character needs its own bounds check. Within a block, 16 ASCII bytes
    // are copied at a time (SSE2), else four characters converted from the
    // next eight bytes, else the next character alone, which is where the
    // run stops when it is not such a character.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call & /*c*/,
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
#if defined(__SSE2__)
            const run_primitives::sse2::whole_block_test<restoring> ascii_block(starts);
#endif
            // A code at the block's last byte ends one byte past it.
            while (in < block_end) {
                const auto left = static_cast<size_t>(block_end - in);
                if (left >= QUAD_WINDOW) {
                    const uint32_t top = top_bits(in);
#if defined(__SSE2__)
                    // 16 bytes of ASCII other than NUL (and, with
                    // `restoring`, escape starts).
                    __m128i block;
                    if (top == 0 && left >= GROUP_BYTES && ascii_block.load(in, block)) {
                        in += GROUP_BYTES;
                        out = Target::store_ascii_block(out, block);
                        continue;
                    }
#endif
                    if (convert_quad<restoring>(starts, top, in, out)) {
                        continue;
                    }
                }
                const looked_up ch = look_up<restoring>(Target::index, in, starts);
                if (ch.stored == 0) [[unlikely]] {
                    goto stopped;
                }
                out = Target::store_exact(out, ch.stored);
                in += ch.in_bytes;
            }
        }
    stopped:
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

using utf8_run = run<utf8_target>;
using ucs2be_run = run<ucs2be_target>;
using ucs4_run = run<ucs4_target>;

}  // namespace big5p_source

#endif  // MODULES_BIG5P_SOURCE_RUN_H
