// The run of UTF-8 characters that the fast loop of UTF-8%BIG5+ converts
// without the per-character step: characters the step would read, map to one
// BIG5+ code and write with no error, converted straight from the code index.
//
// After a written character the step's record holds no error and the reader
// has no private data, so a character is such a one exactly when it is ASCII
// other than NUL, or a well-formed three-byte sequence whose value has a
// code in the index, and with restoration on no escape start. The index
// holds no code for the values of three-byte sequences the reader rejects or
// reads as no character (surrogates, U+FEFF, U+FFFE, U+FFFF; checked where
// the index is built); overlong forms, whose values lie below U+0800 where
// the index has codes, the run tests itself. Two- and four-byte sequences,
// and whatever else, it leaves to the step. It stops before the first such
// character, and 16 bytes before the end of the input or the room, so that
// the step takes the rest through the table's slots: it stops where the
// step would stop or earlier, and leaves every byte past the output it
// returns as it was.
#ifndef MODULES_UTF8_BIG5P_RUN_H
#define MODULES_UTF8_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <bit>

#include "encodings/BIG5+.h"
#include "generic_iconv/engine_call.h"
#include "generic_iconv/fast_loop.h"
#include "modules/big5p_unit_bytes.h"
#include "modules/run_primitives/scalar.h"
#include "modules/run_primitives/sse2.h"

namespace utf8_big5p {

// What the run reads and writes at a time: the bytes tried as ASCII, and the
// room and input it leaves to the step at the end.
constexpr size_t GROUP_BYTES = 16;
constexpr size_t SEQUENCE_BYTES = 3;

#if defined(__SSE2__)
// Copies the ASCII bytes other than NUL (and, with `restoring`, other than
// escape starts) at the start of the 16 bytes at `in`, and returns their
// count, with one 16-byte store that changes no byte past them.
template <bool restoring>
[[gnu::always_inline]] inline size_t copy_ascii_prefix(
    const unsigned char *in, unsigned char *out, const generic_engine::escape_starts &starts) {
    namespace sse2 = run_primitives::sse2;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const sse2::escape_lanes escapes(starts, sse2::escape_lanes::of::bytes);
    return sse2::store_copied_prefix(out, bytes,
                                     sse2::copied_ascii_bytes<restoring>(bytes, escapes));
}
#else
template <bool restoring>
inline size_t copy_ascii_prefix(const unsigned char *in, unsigned char *out,
                                const generic_engine::escape_starts &starts) {
    return run_primitives::copy_ascii_prefix<GROUP_BYTES>(out, [&](size_t i) {
        return generic_engine::is_copied_byte<restoring>(in[i], starts) ? uint32_t{in[i]} : 0;
    });
}
#endif

// The stored bytes of the three-byte sequence at `in` (reading four bytes),
// or 0 where there is none the run converts. No escape start is one: the run
// runs only where they are ASCII.
[[gnu::always_inline]] inline uint32_t three_byte_stored(const unsigned char *in) {
    // E0-EF, then two continuation bytes 80-BF.
    constexpr uint32_t TAGS_MASK = 0xC0C0F0;
    constexpr uint32_t TAGS = 0x8080E0;
    constexpr uint32_t FIRST_VALUE = 0x800;  // below it, an overlong form
    // The first byte lowest.
    const uint32_t word = run_primitives::load_little_endian<uint32_t>(in);
    if ((word & TAGS_MASK) != TAGS) {
        return 0;
    }
    const uint32_t value =
        ((word & 0x0Fu) << 12) | ((word >> 2) & 0x0FC0u) | ((word >> 16) & 0x3Fu);
    if (value < FIRST_VALUE) [[unlikely]] {
        return 0;
    }
    return unicode_big5p_unit_bytes.bytes[value];
}

// An escape start the ASCII copy tests for, or none.
inline bool is_ascii_or_none(uint32_t start) {
    return start < MSB || start == INC_NONE;
}

struct run {
    // Converts the characters at the input for as long as each is such a
    // character, in blocks as long as the input and the room both reach: no
    // character is written in more bytes than it is read, so every one that
    // starts 16 bytes or more before a block's end fits the room with 16
    // bytes to spare. It alternates the ASCII at the input, copied 16 bytes
    // at a time, and the three-byte sequences that follow, one two-byte code
    // each: each kind in a loop of its own, so that a branch mispredicts
    // only where the text changes from one kind to the other.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call & /*c*/,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        // UTF-8's escapes start with ASCII; another table's (the same
        // functions, other prefixes) are left to the step.
        if constexpr (restoring) {
            if (!is_ascii_or_none(starts.illegal) || !is_ascii_or_none(starts.non_id)) {
                return;
            }
        }
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        // Where the run would stop at once, as on text the target lacks
        // every few characters of, it costs these few tests.
        if (std::min(at.in_left, at.out_left) < GROUP_BYTES ||
            (!generic_engine::is_copied_byte<restoring>(in[0], starts) &&
             three_byte_stored(in) == 0)) {
            return;
        }
        for (;;) {
            const size_t span =
                std::min(static_cast<size_t>(in_end - in), static_cast<size_t>(out_end - out));
            if (span < GROUP_BYTES) {
                break;
            }
            // Where the last group of 16 bytes in the block starts.
            const unsigned char *const last_group = in + (span - GROUP_BYTES);
            while (in <= last_group) {
                const size_t ascii = copy_ascii_prefix<restoring>(in, out, starts);
                in += ascii;
                out += ascii;
                if (ascii == GROUP_BYTES) {
                    continue;
                }
                const unsigned char *const sequences_start = in;
                while (in <= last_group) {
                    const uint32_t stored = three_byte_stored(in);
                    if (stored == 0) {
                        break;
                    }
                    run_primitives::store_two(out, stored);
                    in += SEQUENCE_BYTES;
                    out += BIG5P_CODE_BYTES;
                }
                // Neither ASCII the copy takes nor a sequence the loop takes.
                if (in == sequences_start) {
                    goto stopped;
                }
            }
            // The block ended with the room or the input: a new one, with
            // the room the three-byte sequences left over.
        }
    stopped:
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

}  // namespace utf8_big5p

#endif  // MODULES_UTF8_BIG5P_RUN_H
