// What the runs of the modules writing BIG5+ from fixed-width units
// (UCS-2BE%BIG5+, INTERNAL%BIG5+) share, written once over the run's units:
// blocks whose every unit fits the room at two bytes a unit, the units to a
// block's end, and the units after a non-identical character the fast loop
// finished.
//
// A run's units are a struct with
//   BYTES                          the bytes of a unit;
//   value(in)                      the unit at `in` as the reader reads it;
//   stored<restoring>(in, starts)  its bytes as the runs' index holds them
//                                  (modules/big5p_unit_bytes.h), 0 for a unit
//                                  the run does not convert (with
//                                  `restoring`, an escape start too);
//   is_read_as_character(value)    whether the reader reads the unit as a
//                                  character (without stored bytes, one
//                                  BIG5+ lacks);
//   reads_as_run_does(st)          whether the call's reader reads units as
//                                  `value` does (its byte order set).
#ifndef MODULES_BIG5P_TARGET_RUN_H
#define MODULES_BIG5P_TARGET_RUN_H

#include <stddef.h>
#include <stdint.h>

#include <algorithm>

#include "encodings/BIG5+.h"
#include "generic_iconv/engine_call.h"
#include "modules/run_primitives/scalar.h"

namespace big5p_target {

using namespace run_primitives::big5p_stored;
using run_primitives::store_two;

// How many units from `in` the input holds and the room fits at two bytes
// a unit: a block, whose units need no bounds check of their own.
template <class Units>
[[gnu::always_inline]] inline size_t block_units(const unsigned char *in,
                                                 const unsigned char *in_end,
                                                 const unsigned char *out,
                                                 const unsigned char *out_end) {
    return std::min(static_cast<size_t>(in_end - in) / Units::BYTES,
                    static_cast<size_t>(out_end - out) / BIG5P_CODE_BYTES);
}

// Converts the units from the one at `in`, whose stored bytes are
// `pending`, one by one up to `block_end`; false when one stops the run
// before it. Each unit is written once the next is known to follow it; the
// last writes its own bytes only.
template <class Units, bool restoring>
[[gnu::always_inline]] inline bool convert_to_block_end(const generic_engine::escape_starts &starts,
                                                        const unsigned char *block_end,
                                                        uint32_t pending, const unsigned char *&in,
                                                        unsigned char *&out) {
    for (;;) {
        in += Units::BYTES;
        const uint32_t next = in == block_end ? 0 : Units::template stored<restoring>(in, starts);
        if (next == 0) {
            store_exact(out, pending);
            out += byte_count(pending);
            return in == block_end;
        }
        store_two(out, pending);
        out += byte_count(pending);
        pending = next;
    }
}

// Units BIG5+ has in a row after which the blocks take over.
constexpr size_t HELD_UNITS_BEFORE_BLOCKS = 16;

// The units at the input one at a time, those BIG5+ lacks written as
// `replacement` (or dropped) and counted; returns the count.
template <class Units, bool restoring>
[[gnu::noinline]] size_t convert_non_identical_units(const generic_engine::escape_starts &starts,
                                                     bool writes, unsigned char replacement,
                                                     generic_engine::cursor &at) {
    const unsigned char *in = at.in;
    unsigned char *out = at.out;
    const unsigned char *const in_end = at.in + (at.in_left & ~(Units::BYTES - 1));
    unsigned char *const out_end = at.out + at.out_left;
    size_t non_identical = 0;
    size_t held_in_a_row = 0;
    while (in < in_end && out_end - out >= static_cast<ptrdiff_t>(BIG5P_CODE_BYTES)) {
        const uint32_t unit = Units::value(in);
        if (run_primitives::is_escape_start<restoring>(unit, starts)) {
            break;
        }
        const uint32_t stored = Units::template stored<false>(in, starts);
        if (stored != 0) {
            // Only the bytes written change: the output past them is the caller's.
            out = store_bytewise(out, stored);
            in += Units::BYTES;
            if (++held_in_a_row == HELD_UNITS_BEFORE_BLOCKS) {
                break;
            }
            continue;
        }
        if (!Units::is_read_as_character(unit)) {
            break;
        }
        held_in_a_row = 0;
        ++non_identical;
        if (writes) {
            *out++ = replacement;
        }
        in += Units::BYTES;
    }
    at.consume(static_cast<size_t>(in - at.in));
    at.produced(static_cast<size_t>(out - at.out));
    return non_identical;
}

// The fast loop's hook after a non-identical character it finished itself
// (its group nothing or one ASCII inc): the units that follow, one at a
// time; those BIG5+ lacks get the same group and are counted, the others are
// written from the index, until a unit the step must take (NUL, the
// byte-order mark, an illegal unit, an escape start) or a stretch of units
// BIG5+ has, which the blocks convert faster. On text where every other
// character is non-identical the blocks would stop at once, and the step
// cost several times as much a character. Room for two bytes is checked before each unit.
template <class Units>
struct after_non_identical {
    static constexpr bool converts_after_non_identical = true;

    template <bool restoring>
    [[gnu::always_inline]] static void convert_after_non_identical(
        generic_iconv_state *st, const generic_engine::escape_starts &starts,
        const generic_engine::non_identical_in_loop &handling, generic_engine::cursor &at) {
        using kind = generic_engine::non_identical_in_loop::kind;
        if (handling.how == kind::one_inc && handling.inc >= MSB) {
            return;
        }
        if (at.in_left < Units::BYTES || at.out_left < BIG5P_CODE_BYTES ||
            !Units::reads_as_run_does(st)) {
            return;
        }
        st->non_id_count += convert_non_identical_units<Units, restoring>(
            starts, handling.how == kind::one_inc, static_cast<unsigned char>(handling.inc), at);
    }
};

}  // namespace big5p_target

#endif  // MODULES_BIG5P_TARGET_RUN_H
