// The run of UCS-2BE units that the fast loop of UCS-2BE%BIG5+ converts
// without the per-character step: units the step would read, map to one BIG5+
// code and write with no error, converted straight from the code index.
//
// After a written character the step's record holds no error and the
// reader's byte order is set, so a unit is such a character exactly when it
// is not NUL, not an escape start (restoration on), and either ASCII or
// indexed: the index holds no code for the units the reader rejects or
// reads as no character (surrogates, U+FEFF, U+FFFE, U+FFFF; checked where
// the index is built). The run reads each unit's bytes from the index's
// stored-bytes form (unicode_big5p_unit_bytes_by_loaded_unit). It stops
// before the first other unit, and before a unit the room may not fit, so
// that the step takes it through the table's slots: it stops where the step
// would stop, and writes nothing past the output it returns. It goes eight
// units a group through a byte shuffle where the processor has one (SSSE3),
// four units a test elsewhere; the module's loader chooses (an IFUNC). The
// groups also take the characters BIG5+ lacks where the call writes one
// ASCII byte for each ("?" by default), counted as the fast loop counts them.
// What it shares with the other runs is big5p_target_run.h and
// run_primitives/.
#ifndef MODULES_UCS2BE_BIG5P_RUN_H
#define MODULES_UCS2BE_BIG5P_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <bit>

#include "encodings/BIG5+.h"
#include "encodings/ucs_common.h"
#include "generic_iconv/engine_call.h"
#include "modules/big5p_target_run.h"
#include "modules/big5p_unit_bytes.h"
#include "modules/run_primitives/scalar.h"
#include "modules/run_primitives/sse2.h"

#if defined(__x86_64__) && defined(__SSE2__) && !defined(UCS2BE_BIG5P_WITHOUT_SHUFFLE)
#define UCS2BE_BIG5P_SHUFFLED_RUN 1
#include <cpuid.h>

#include "modules/run_primitives/ssse3.h"
#endif

namespace ucs2be_big5p {

using namespace run_primitives::big5p_stored;
using run_primitives::store_two;

constexpr size_t UNIT_BYTES = 2;

// Whether the reader reads the units big-endian: the only order the run
// knows. UCS-2BE always does once its order is set.
inline bool reads_big_endian(const generic_iconv_state *st) {
    const auto *u = static_cast<const unicode_udata *>(st->from_enc_udata);
    return u != nullptr && udata_field(u, UDATA_ENDIAN_SET_SHIFT) != 0 &&
           udata_field(u, UDATA_LITTLE_ENDIAN_SHIFT) == 0;
}

// The unit at `in`, its bytes big-endian (UCS-2BE, UTF-16BE) or, with
// `LittleEndian`, little-endian (UTF-16LE).
template <bool LittleEndian>
[[gnu::always_inline]] inline uint32_t unit_at(const unsigned char *in) {
    return LittleEndian ? in[0] | static_cast<uint32_t>(in[1]) << 8
                        : static_cast<uint32_t>(in[0]) << 8 | in[1];
}

// The unit's bytes as unicode_big5p_unit_bytes holds them, or 0 for a unit
// the run does not convert.
template <bool LittleEndian, bool restoring>
[[gnu::always_inline]] inline uint32_t unit_bytes(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
    if constexpr (restoring) {
        if (starts.may_start(unit_at<LittleEndian>(in))) [[unlikely]] {
            return 0;
        }
    }
    // One 16-bit load, on a little-endian machine: the unit itself in
    // little-endian input, else looked up where its bytes swapped lead.
    const uint32_t loaded = in[0] | static_cast<uint32_t>(in[1]) << 8;
    return LittleEndian ? unicode_big5p_unit_bytes.bytes[loaded]
                        : unicode_big5p_unit_bytes_by_loaded_unit.bytes[loaded];
}

constexpr size_t VECTOR_UNITS = 16;

#if defined(__SSE2__)
// Copies the ASCII units the run converts at the start of the 16 units at
// `in`, as bytes, and returns their count: all 16 with one 16-byte store,
// fewer with one that changes no byte past them.
template <bool LittleEndian, bool restoring>
[[gnu::always_inline]] inline size_t copy_ascii_prefix(
    const unsigned char *in, unsigned char *out, const generic_engine::escape_starts &starts) {
    namespace sse2 = run_primitives::sse2;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    sse2::escape_lanes escapes(_mm_setzero_si128(), _mm_setzero_si128());
    if constexpr (restoring) {
        escapes =
            sse2::escape_lanes(starts, LittleEndian ? sse2::escape_lanes::of::little_endian_units
                                                    : sse2::escape_lanes::of::big_endian_units);
    }
    // A lane of all ones packs to a byte of all ones, of zeros to zeros.
    const __m128i copied =
        _mm_packs_epi16(sse2::copied_ascii_units<LittleEndian, restoring>(a, escapes),
                        sse2::copied_ascii_units<LittleEndian, restoring>(b, escapes));
    // A copied lane is its ASCII byte once big-endian units are shifted down;
    // the others may saturate, but are never stored.
    const __m128i bytes = LittleEndian
                              ? _mm_packus_epi16(a, b)
                              : _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    if (sse2::all_copied(copied)) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
        return VECTOR_UNITS;
    }
    return sse2::store_copied_prefix(out, bytes, copied);
}
#else
template <bool LittleEndian, bool restoring>
inline size_t copy_ascii_prefix(const unsigned char *in, unsigned char *out,
                                const generic_engine::escape_starts &starts) {
    return run_primitives::copy_ascii_prefix<VECTOR_UNITS>(out, [&](size_t i) {
        const uint32_t stored = unit_bytes<LittleEndian, restoring>(in + i * UNIT_BYTES, starts);
        return is_ascii(stored) ? stored : 0;
    });
}
#endif

// The stored bytes of the four units after the one at `in`.
struct next_four {
    uint32_t first, second, third, fourth;

    template <bool LittleEndian, bool restoring>
    [[gnu::always_inline]] static next_four after(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
        return {unit_bytes<LittleEndian, restoring>(in + UNIT_BYTES, starts),
                unit_bytes<LittleEndian, restoring>(in + 2 * UNIT_BYTES, starts),
                unit_bytes<LittleEndian, restoring>(in + 3 * UNIT_BYTES, starts),
                unit_bytes<LittleEndian, restoring>(in + 4 * UNIT_BYTES, starts)};
    }

    // Whether the run converts all four. Each is below 2^16, so their
    // product is exact in 64 bits, and 0 only when one of them is: one test
    // instead of four.
    [[gnu::always_inline]] bool all_converted() const {
        return static_cast<uint64_t>(first * second) * (static_cast<uint64_t>(third) * fourth) != 0;
    }
};

// Whether the four units at `in` are ASCII, from their bytes: one test, where
// one a unit would mispredict on mixed text.
template <bool LittleEndian>
[[gnu::always_inline]] inline bool starts_four_ascii(const unsigned char *in) {
    // Each unit's high byte, and the top bit of its low byte, as a
    // little-endian load holds them.
    constexpr uint64_t NON_ASCII_BITS = LittleEndian ? 0xFF80FF80FF80FF80 : 0x80FF80FF80FF80FF;
    uint64_t units;
    memcpy(&units, in, sizeof(units));
    if constexpr (std::endian::native == std::endian::big) {
        units = __builtin_bswap64(units);
    }
    return (units & NON_ASCII_BITS) == 0;
}

// Writes the unit at the output and the first three of the four after it,
// each followed by another: two-byte stores, the bytes past one a unit
// added up apart from the output's position, so that each store's address
// waits on one addition.
[[gnu::always_inline]] inline unsigned char *write_four(unsigned char *out, uint32_t stored,
                                                        const next_four &next) {
    size_t past = second_byte_count(stored);
    store_two(out, stored);
    store_two(out + 1 + past, next.first);
    past += second_byte_count(next.first);
    store_two(out + 2 + past, next.second);
    past += second_byte_count(next.second);
    store_two(out + 3 + past, next.third);
    past += second_byte_count(next.third);
    return out + 4 + past;
}

// Copies the ASCII at `in` 16 units a copy while 16 units start below
// `vector_limit`, up to the first unit it does not convert as ASCII.
template <bool LittleEndian, bool restoring>
[[gnu::always_inline]] inline void copy_ascii_stretch(const generic_engine::escape_starts &starts,
                                                      const unsigned char *vector_limit,
                                                      const unsigned char *&in,
                                                      unsigned char *&out) {
    size_t copied;
    do {
        copied = copy_ascii_prefix<LittleEndian, restoring>(in, out, starts);
        in += copied * UNIT_BYTES;
        out += copied;
    } while (copied == VECTOR_UNITS && in < vector_limit);
}

// The call and its position a run's blocks take, through one pointer: the
// blocks' loop keeps neither in a register, since it needs them only at its
// end (and for a character BIG5+ lacks).
struct run_call {
    generic_engine::call &c;
    generic_engine::cursor &at;
};

#if defined(UCS2BE_BIG5P_SHUFFLED_RUN)
// Where a byte shuffle (SSSE3) is chosen at load time: eight units looked
// up into one vector, their stored bytes packed by one shuffle that keeps a
// lane's second byte only for a code.
constexpr size_t GROUP_UNITS = run_primitives::ssse3::GROUP_LANES;

// Characters BIG5+ lacks are read by the step and mapped to nothing:
// non-identical. The run takes those from U+0080 to U+D7FF only, where no
// unit without stored bytes is one the step takes for itself: NUL lies
// below, the surrogates, U+FEFF, U+FFFE and U+FFFF (the units
// stores_no_bytes_for_non_characters checks) above.
constexpr uint32_t FIRST_NON_ID_TAKEN = 0x80;
constexpr uint32_t LAST_NON_ID_TAKEN = 0xD7FF;

// The lanes of the eight units at `in` from FIRST_NON_ID_TAKEN to
// LAST_NON_ID_TAKEN.
template <bool LittleEndian>
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i non_identical_taken_lanes(
    const unsigned char *in) {
    const __m128i loaded = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    // The units themselves: big-endian lanes' two bytes swapped.
    const __m128i units = LittleEndian ? loaded : run_primitives::sse2::swap_lane_bytes(loaded);
    // The unit less the first, wrapping, is at most the span (saturating
    // subtraction leaves 0).
    const __m128i from_first =
        _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(FIRST_NON_ID_TAKEN)));
    const __m128i past_span = _mm_subs_epu16(
        from_first, _mm_set1_epi16(static_cast<short>(LAST_NON_ID_TAKEN - FIRST_NON_ID_TAKEN)));
    return _mm_cmpeq_epi16(past_span, _mm_setzero_si128());
}

// The characters BIG5+ lacks that the run writes itself, as the fast loop
// finishes them (finish_non_identical) where the call writes one ASCII byte
// for each ("?", the default, and neither hex escapes nor a loaded
// transliteration): counted here, and added to the call's count when the run
// ends. Any other handling (discard included) is the loop's, which the run
// then stops before.
struct non_identical_chars {
    // Counted straight into the call's count, and the handling read from the
    // call, as each group is converted, so that the group loop keeps no
    // register for either.
    const run_call &rc;

    // The byte as stored bytes; 0 where the run leaves them to the loop.
    // Chosen once a call (non_identical_handling).
    uint32_t replacement() const {
        using kind = generic_engine::non_identical_in_loop::kind;
        const generic_engine::non_identical_in_loop &handling = rc.c.non_identical_handling();
        return handling.how == kind::one_inc && handling.inc != 0 && handling.inc < MSB
                   ? handling.inc
                   : 0;
    }

    // Fills the lanes `without` (no stored bytes) of the group at `in` with
    // the replacement and counts them, when every one of them is such a
    // character the run takes; the group is then converted. Not with
    // restoration on: there the escape starts of English text ('I', 'N')
    // stop groups often, and trying their lanes first cost the real text 1
    // to 4%.
    template <bool LittleEndian, bool restoring>
    [[gnu::target("ssse3"), gnu::always_inline]] bool fill(const unsigned char *in, __m128i without,
                                                           unsigned without_bits, __m128i &stored) {
        if constexpr (restoring) {
            return false;
        }
        const uint32_t byte = replacement();
        if (byte == 0 ||
            (static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
                 without, non_identical_taken_lanes<LittleEndian>(in)))) != without_bits)) {
            return false;
        }
        stored =
            _mm_or_si128(stored, _mm_and_si128(without, _mm_set1_epi16(static_cast<short>(byte))));
        // A 1 a lane, summed by halves (a popcount could be a call: SSSE3
        // does not imply the instruction).
        const __m128i sums = _mm_sad_epu8(_mm_srli_epi16(without, 15), _mm_setzero_si128());
        rc.c.st->non_id_count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
                                 static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        return true;
    }
};

// Writes the group's stored bytes, one byte for ASCII and two for a code,
// with one 16-byte store that changes no byte past them.
[[gnu::target("ssse3"), gnu::always_inline]] inline void pack_group(__m128i stored,
                                                                    const unsigned char *&in,
                                                                    unsigned char *&out) {
    out += run_primitives::ssse3::store_packed_group(out, stored);
    in += GROUP_UNITS * UNIT_BYTES;
}

// Converts the eight units at `in` when every one has stored bytes or is a
// character BIG5+ lacks that `non_identical` writes, with one 16-byte store that
// changes no byte past what it writes; otherwise writes nothing and returns
// false.
template <bool LittleEndian, bool restoring>
[[gnu::target("ssse3"), gnu::always_inline]] inline bool convert_group(
    const generic_engine::escape_starts &starts, non_identical_chars &non_identical,
    const unsigned char *&in, unsigned char *&out) {
    __m128i stored =
        _mm_cvtsi32_si128(static_cast<int>(unit_bytes<LittleEndian, restoring>(in, starts)));
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 2, starts)), 1);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 4, starts)), 2);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 6, starts)), 3);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 8, starts)), 4);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 10, starts)), 5);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 12, starts)), 6);
    stored = _mm_insert_epi16(
        stored, static_cast<int>(unit_bytes<LittleEndian, restoring>(in + 14, starts)), 7);
    const __m128i without = _mm_cmpeq_epi16(stored, _mm_setzero_si128());
    const auto without_bits = static_cast<unsigned>(_mm_movemask_epi8(without));
    if (without_bits != 0) [[unlikely]] {
        // Its own copy of the packing, so that the common path's stays as
        // it is without this one.
        if (!non_identical.template fill<LittleEndian, restoring>(in, without, without_bits,
                                                                  stored)) {
            return false;
        }
        pack_group(stored, in, out);
        return true;
    }
    pack_group(stored, in, out);
    return true;
}
#endif

// A unit the reader reads as a character: not NUL, a surrogate, the
// byte-order mark or a noncharacter. Without stored bytes, one BIG5+ lacks.
[[gnu::always_inline]] inline bool is_read_as_character(uint32_t unit) {
    constexpr uint32_t FIRST_SURROGATE = 0xD800;
    constexpr uint32_t SURROGATES = 0x800;
    constexpr uint32_t BYTE_ORDER_MARK = 0xFEFF;
    constexpr uint32_t FIRST_NONCHARACTER = 0xFFFE;
    return unit != 0 && unit - FIRST_SURROGATE >= SURROGATES && unit != BYTE_ORDER_MARK &&
           unit < FIRST_NONCHARACTER;
}

// A run's units as big5p_target_run.h takes them.
template <class Units>
struct unit_codes {
    static constexpr bool LittleEndian = Units::little_endian;
    static constexpr size_t BYTES = UNIT_BYTES;

    [[gnu::always_inline]] static uint32_t value(const unsigned char *in) {
        return unit_at<LittleEndian>(in);
    }

    template <bool restoring>
    [[gnu::always_inline]] static uint32_t stored(const unsigned char *in,
                                                  const generic_engine::escape_starts &starts) {
        return unit_bytes<LittleEndian, restoring>(in, starts);
    }

    [[gnu::always_inline]] static bool is_read_as_character(uint32_t unit) {
        return ucs2be_big5p::is_read_as_character(unit);
    }

    static bool reads_as_run_does(const generic_iconv_state *st) {
        return Units::reads_in_order(st);
    }
};

// The source a run reads: UCS-2BE here, UTF-16 in either order
// (modules/utf16_big5p_run.h), whose readers read every unit the run
// converts as UCS-2's does once its order is set.
struct ucs2be_units {
    static constexpr bool little_endian = false;

    static bool reads_in_order(const generic_iconv_state *st) { return reads_big_endian(st); }
};

template <class Units>
struct unit_run : big5p_target::after_non_identical<unit_codes<Units>> {
    static constexpr bool LittleEndian = Units::little_endian;
    using codes = unit_codes<Units>;

    // Converts the units at the input for as long as each is such a
    // character (see convert_blocks); where the run would stop at once, as
    // on text the target lacks every other character of, it costs these few
    // tests.
    template <bool restoring>
    [[gnu::always_inline]] static void convert(generic_engine::call &c,
                                               const generic_engine::escape_starts &starts,
                                               generic_engine::cursor &at) {
        if (at.in_left < UNIT_BYTES || at.out_left < BIG5P_CODE_BYTES ||
            unit_bytes<LittleEndian, restoring>(at.in, starts) == 0 ||
            !Units::reads_in_order(c.st)) {
            return;
        }
        run_call rc{c, at};
        chosen_blocks<restoring>(rc, starts);
    }

    using blocks_fn = void (*)(const run_call &, const generic_engine::escape_starts &);

    // The blocks this processor runs: with a byte shuffle where it has one.
    template <bool restoring>
    static blocks_fn blocks_for_this_cpu() {
#if defined(UCS2BE_BIG5P_SHUFFLED_RUN)
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0) {
            return &convert_shuffled_blocks<restoring>;
        }
#endif
        return &convert_blocks<restoring>;
    }

    // Chosen when the module is loaded (an IFUNC, resolved with the module's
    // other relocations before they are made read-only), so that no data
    // of the module's own holds the choice.
    template <bool restoring>
    static void chosen_blocks(const run_call &rc, const generic_engine::escape_starts &starts);

#if defined(UCS2BE_BIG5P_SHUFFLED_RUN)
    // In blocks as convert_blocks, eight units a group looked up into one
    // vector and written with one store, with the characters BIG5+ lacks
    // among them where the call writes one ASCII byte for each; where four
    // ASCII units come in a row, the ASCII from there 16 units a copy.
    template <bool restoring>
    [[gnu::target("ssse3"), gnu::noinline]] static void convert_shuffled_blocks(
        const run_call &rc, const generic_engine::escape_starts &starts) {
        non_identical_chars non_identical{rc};
        const unsigned char *in = rc.at.in;
        unsigned char *out = rc.at.out;
        const unsigned char *const in_end = rc.at.in + rc.at.in_left;
        unsigned char *const out_end = rc.at.out + rc.at.out_left;
        for (;;) {
            const size_t block = big5p_target::block_units<codes>(in, in_end, out, out_end);
            if (block == 0) {
                break;
            }
            const unsigned char *const block_end = in + block * UNIT_BYTES;
            // Below these, a group and 16 units start at the input.
            const unsigned char *const group_limit =
                block_end - std::min(block, GROUP_UNITS - 1) * UNIT_BYTES;
            const unsigned char *const vector_limit =
                block_end - std::min(block, VECTOR_UNITS - 1) * UNIT_BYTES;
            while (in < group_limit) {
                if (starts_four_ascii<LittleEndian>(in) && in < vector_limit) {
                    // NUL or an escape start among the four: the step's.
                    const unsigned char *const stretch = in;
                    copy_ascii_stretch<LittleEndian, restoring>(starts, vector_limit, in, out);
                    if (in == stretch) {
                        break;
                    }
                    continue;
                }
                if (!convert_group<LittleEndian, restoring>(starts, non_identical, in, out)) {
                    break;
                }
            }
            if (in == block_end) {
                continue;
            }
            const uint32_t pending = unit_bytes<LittleEndian, restoring>(in, starts);
            if (pending == 0 || !big5p_target::convert_to_block_end<codes, restoring>(
                                    starts, block_end, pending, in, out)) {
                break;
            }
        }
        // Read again from the call: the loop keeps no register for them.
        rc.at.consume(static_cast<size_t>(in - rc.at.in));
        rc.at.produced(static_cast<size_t>(out - rc.at.out));
    }
#endif

    // In blocks whose every unit fits the room at two bytes a unit, so that
    // no unit needs its own bounds check. Each unit is written once the next
    // is known to follow it, with one two-byte store and an advance of one
    // or two bytes, without a branch on its kind; the last before a stop or
    // a block's end writes its own bytes only, so nothing is left written
    // past the output. Units go four at a time, with one test of all four;
    // where four ASCII units come in a row, the ASCII that starts there is
    // copied 16 units at a time (SSE2), so that a branch mispredicts at the
    // start and end of a stretch of ASCII only. Out of line, so that the
    // loop has the registers to itself.
    template <bool restoring>
    [[gnu::noinline]] static void convert_blocks(const run_call &rc,
                                                 const generic_engine::escape_starts &starts) {
        generic_engine::cursor &at = rc.at;
        const unsigned char *in = at.in;
        unsigned char *out = at.out;
        const unsigned char *const in_end = at.in + at.in_left;
        unsigned char *const out_end = at.out + at.out_left;
        for (;;) {
            const size_t block = big5p_target::block_units<codes>(in, in_end, out, out_end);
            if (block == 0) {
                break;
            }
            const unsigned char *const block_end = in + block * UNIT_BYTES;
            // The unit at the input, looked up and not yet written.
            uint32_t pending = unit_bytes<LittleEndian, restoring>(in, starts);
            if (pending == 0) {
                goto stopped;
            }
            // Below these, four units follow the one at the input, and 16
            // units start at it, in the block.
            const unsigned char *const four_limit =
                block_end - std::min<size_t>(block, 4) * UNIT_BYTES;
            const unsigned char *const vector_limit =
                block_end - std::min<size_t>(block, VECTOR_UNITS - 1) * UNIT_BYTES;
            while (in < four_limit) {
                const next_four next =
                    next_four::template after<LittleEndian, restoring>(in, starts);
                if (!next.all_converted()) [[unlikely]] {
                    break;
                }
                if (starts_four_ascii<LittleEndian>(in) && in < vector_limit) {
                    copy_ascii_stretch<LittleEndian, restoring>(starts, vector_limit, in, out);
                    if (in == block_end) {
                        goto next_block;
                    }
                    pending = unit_bytes<LittleEndian, restoring>(in, starts);
                    if (pending == 0) {
                        goto stopped;
                    }
                    continue;
                }
                out = write_four(out, pending, next);
                pending = next.fourth;
                in += 4 * UNIT_BYTES;
            }
            // Near the block's end, or before a unit that stops the run.
            if (!big5p_target::convert_to_block_end<codes, restoring>(starts, block_end, pending,
                                                                      in, out)) {
                goto stopped;
            }
        next_block:;
        }
    stopped:
        at.consume(static_cast<size_t>(in - at.in));
        at.produced(static_cast<size_t>(out - at.out));
    }
};

using run = unit_run<ucs2be_units>;

}  // namespace ucs2be_big5p

// Defines the IFUNCs that choose the blocks of RUN, a unit_run, with
// resolvers named from PREFIX: in the one module unit that binds RUN, at
// namespace scope. The resolvers are named by the IFUNCs only by their
// symbols, which compilers do not count as uses; of external linkage, as
// clang requires, but hidden and exported by no module.
#define UNIT_RUN_CHOOSES_BLOCKS(PREFIX, RUN)                                            \
    extern "C" {                                                                        \
    [[gnu::used]] inline RUN::blocks_fn PREFIX##_plain_blocks_resolver() {              \
        return RUN::blocks_for_this_cpu<false>();                                       \
    }                                                                                   \
    [[gnu::used]] inline RUN::blocks_fn PREFIX##_restoring_blocks_resolver() {          \
        return RUN::blocks_for_this_cpu<true>();                                        \
    }                                                                                   \
    }                                                                                   \
    template <>                                                                         \
    template <>                                                                         \
    [[gnu::ifunc(#PREFIX "_plain_blocks_resolver")]] void RUN::chosen_blocks<false>(    \
        const ucs2be_big5p::run_call &, const generic_engine::escape_starts &);         \
    template <>                                                                         \
    template <>                                                                         \
    [[gnu::ifunc(#PREFIX "_restoring_blocks_resolver")]] void RUN::chosen_blocks<true>( \
        const ucs2be_big5p::run_call &, const generic_engine::escape_starts &)

#endif  // MODULES_UCS2BE_BIG5P_RUN_H
