// The per-character step and the fast loop that runs it over many ordinary
// characters.
//
// An ordinary character is read, turned into UCS-4, mapped to one target inc
// and written: the per-character step does exactly that, through the four
// slots a Slots type supplies. Anything else it leaves to the general path
// (finish_char), at the point where the character stopped being ordinary.
// The general path runs the step through the call's own tables
// (table_slots); the fast loop runs it over and over, with the call's
// position in registers, until a character is not ordinary.
//
// A module instantiates the fast loop for its own pair, so that the compiler
// sees, and can inline, the codec functions:
//
//     extern const generic_engine::fast_loop_binding module_fast_loop =
//         generic_engine::bind_fast_loop<source_reading, target_writing>();
//
// Reading supplies `read_char` and `inc_to_ucs4`, Writing `ucs4_to_inc` and
// `output_char`: static constexpr function pointers with the signatures of
// the encoding_desc slots of those names: the structs the module's tables
// are made from (make_desc, encodings/encoding_common.h), so that the loop
// calls the very functions the tables hold. A call whose tables hold other
// functions runs the fast loop through the table's slots instead.
//
// Either side may also declare `static constexpr bool ascii_bytes = true`:
// Reading when a byte 0x01-0x7F is read as one character whose inc is that
// byte and whose UCS-4 value is the inc; Writing when UCS-4 0x01-0x7F maps
// to the inc of that value, written as that one byte and nothing else. When
// both sides declare it, the fast loop copies a run of such bytes as they
// are instead of stepping through them one character at a time.
//
// A pair may also bind a Run, whose `Run::convert<restoring>(c, starts, at)`
// the fast loop calls after each character it wrote: it converts the
// characters at the input that the step would write as ordinary characters,
// with no error recorded, leaves every byte past the output it hands back as
// it was, and stops before the first character it does not convert, which
// the step then takes through the slots (modules/ucs2be_big5p_run.h,
// modules/utf8_big5p_run.h). It may also finish non-identical characters
// as the loop would (finish_non_identical: counted, the group the call's
// non_identical_handling() chooses), where that is nothing or one inc.
#ifndef GENERIC_ICONV_FAST_LOOP_H
#define GENERIC_ICONV_FAST_LOOP_H

#include <type_traits>

#include "generic_iconv/engine_call.h"

namespace generic_engine {

// A pair without a run of its own.
struct no_run {};

// The four slots as the call's tables hold them, and the target's private
// data saved around a write so that a failed one leaves it as it was.
struct table_slots {
    static constexpr bool copies_ascii = false;
    static constexpr bool has_run = false;
    static constexpr bool has_after_non_identical_run = false;
    using run = no_run;

    read_fn read;
    inc_to_ucs4_fn inc_to_ucs4;
    ucs4_to_inc_fn ucs4_to_inc;
    output_fn output;
    const encoding_desc *to;

    explicit table_slots(const call &c)
        : read(c.read),
          inc_to_ucs4(c.from->inc_to_ucs4),
          ucs4_to_inc(c.to->ucs4_to_inc),
          output(c.output),
          to(c.to) {}

    int32_t write(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                  size_t out_left) const {
        if (to->save_udata != nullptr) {
            to->save_udata(st->to_enc_udata);
        }
        const int32_t written = output(st, inc, out, out_left);
        if (written <= 0 && to->restore_udata != nullptr) {
            to->restore_udata(st->to_enc_udata);
        }
        return written;
    }
};

// Whether a side declares the ascii_bytes knob, and declares it true.
template <class Side>
constexpr bool declares_ascii_bytes() {
    if constexpr (requires { Side::ascii_bytes; }) {
        return Side::ascii_bytes;
    } else {
        return false;
    }
}

// Whether a pair's run declares that it converts, after a non-identical
// character the fast loop finished, the units that follow.
template <class Run>
constexpr bool declares_converts_after_non_identical() {
    if constexpr (requires { Run::converts_after_non_identical; }) {
        return Run::converts_after_non_identical;
    } else {
        return false;
    }
}

// The same slots as the codec functions themselves. Only the fast loop uses
// them, and only for tables without private data to save.
template <class Reading, class Writing, class Run = no_run>
struct codec_slots {
    static constexpr bool copies_ascii =
        declares_ascii_bytes<Reading>() && declares_ascii_bytes<Writing>();
    static constexpr bool has_run = !std::is_same_v<Run, no_run>;
    static constexpr bool has_after_non_identical_run =
        declares_converts_after_non_identical<Run>();
    using run = Run;

    explicit codec_slots(const call &) {}
    static constexpr read_fn read = Reading::read_char;
    static constexpr inc_to_ucs4_fn inc_to_ucs4 = Reading::inc_to_ucs4;
    static constexpr ucs4_to_inc_fn ucs4_to_inc = Writing::ucs4_to_inc;

    static int32_t write(generic_iconv_state *st, uint32_t inc, unsigned char *out,
                         size_t out_left) {
        return Writing::output_char(st, inc, out, out_left);
    }
};

// One inc written at the output, which moves past what the writer wrote;
// false when the call ends for lack of room (E2BIG recorded), also when the
// writer wrote and then reported E2BIG.
template <class Slots>
[[gnu::always_inline]] inline bool write_inc(generic_iconv_state *st, const Slots &slots,
                                             uint32_t inc, cursor &at) {
    const int32_t written = slots.write(st, inc, at.out, at.out_left);
    if (written <= 0) [[unlikely]] {
        record_failed_write(st);
        return false;
    }
    at.produced(static_cast<size_t>(written));
    return st->_errno != E2BIG;
}

// One character: read, to UCS-4, to the target, written as a group of one
// inc, consumed. With `stops_at_escapes`, a character that may start an
// escape is left unread for the lookahead. Moves `at` only past a written
// character; a write can move its output and still end the call (no_room).
template <class Slots, bool stops_at_escapes>
[[gnu::always_inline]] inline char_outcome convert_ordinary_char(generic_iconv_state *st,
                                                                 const Slots &slots,
                                                                 const escape_starts &starts,
                                                                 cursor &at, char_work &w) {
    // What every caller guarantees, so that the reader's checks of it fold
    // away once inlined.
    if (st == nullptr || at.in == nullptr || at.in_left == 0) {
        __builtin_unreachable();
    }
    // The character's read stays in registers; w.ch is filled only for the
    // code that finishes it.
    uint32_t inc = INC_NONE;
    const int32_t read_len = slots.read(st, at.in, at.in_left, &inc);
    const size_t len = read_len > 0 ? static_cast<size_t>(read_len) : 0;
    const auto hand_over = [&](char_outcome outcome) {
        w.ch = char_read{at.in, len, inc};
        return outcome;
    };
    if (is_special_read(st, inc)) [[unlikely]] {
        return hand_over(char_outcome::special_read);
    }
    if constexpr (stops_at_escapes) {
        if (starts.may_start(inc)) [[unlikely]] {
            return hand_over(char_outcome::escape_start);
        }
    }
    // Likewise the UCS-4 run, which only a group of other than one inc needs:
    // only the values inc_to_ucs4 stored are copied.
    ucs4_run run;
    if (slots.inc_to_ucs4(run.values.data(), &run.len, inc) <= 0) [[unlikely]] {
        return hand_over(char_outcome::no_ucs4);
    }
    ICV_ASSERT(run.len <= sizeof(run.values));
    const int32_t group_len = slots.ucs4_to_inc(w.group.incs.data(), run.values.data(), run.len);
    if (group_len != static_cast<int32_t>(UCS4_SIZE)) [[unlikely]] {
        w.run.len = run.len;
        std::copy_n(run.values.begin(), run.len / UCS4_SIZE, w.run.values.begin());
        w.group_len = group_len;
        return hand_over(char_outcome::other_group);
    }
    if (!write_inc(st, slots, w.group.incs[0], at)) [[unlikely]] {
        return hand_over(char_outcome::no_room);
    }
    at.consume(len);
    return char_outcome::written;
}

// What became of a non-identical character the fast loop offered to finish.
enum class non_identical_done { finished, call_ends, general_path };

// A non-identical character at the call's position, counted, written and
// consumed as finish_char does, when its group is one the loop writes
// itself; with the call's room ended, the character stays unconsumed. Out of
// line and cold, so that the loop's registers and the layout of its code
// stay as they are without it: inlined, or merely out of line, it made the
// real text from UTF-8 about a tenth slower with the same instructions;
// flattened, so that the writer is inlined into it all the same.
template <class Slots>
[[gnu::noinline, gnu::cold, gnu::flatten]] non_identical_done finish_non_identical(call &c,
                                                                                   size_t len) {
    using kind = non_identical_in_loop::kind;
    const non_identical_in_loop &handling = c.non_identical_handling();
    if (handling.how == kind::general_path) {
        return non_identical_done::general_path;
    }
    ++c.st->non_id_count;
    if (handling.how == kind::one_inc && !write_inc(c.st, Slots(c), handling.inc, c)) {
        return non_identical_done::call_ends;
    }
    c.consume(len);
    return non_identical_done::finished;
}

// A byte the per-character step would write as it is, for slots that read
// and write ASCII as the bytes themselves: not NUL, which the general path
// handles, not from 0x80 up, and with `stops_at_escapes` none that may start
// an escape.
template <bool stops_at_escapes>
[[gnu::always_inline]] inline bool is_copied_byte(unsigned char b, const escape_starts &starts) {
    constexpr unsigned char FIRST_COPIED = 0x01;
    constexpr unsigned char COPIED_COUNT = 0x7F;
    if (static_cast<unsigned char>(b - FIRST_COPIED) >= COPIED_COUNT) {
        return false;
    }
    if constexpr (stops_at_escapes) {
        return !starts.may_start(b);
    }
    return true;
}

// The run of such bytes at the input, copied without the step, up to the
// end of the input or of the room. The first byte is one.
template <bool stops_at_escapes>
[[gnu::always_inline]] inline void copy_ascii_run(const escape_starts &starts, cursor &at) {
    const size_t limit = std::min(at.in_left, at.out_left);
    size_t n = 0;
    unsigned char b = at.in[0];
    do {
        at.out[n] = b;
        if (++n == limit) {
            break;
        }
        b = at.in[n];
    } while (is_copied_byte<stops_at_escapes>(b, starts));
    at.consume(n);
    at.produced(n);
}

// Copies a cursor word by word. Copied as a whole, it is moved as two 16-byte
// vectors, and such a load that spans two 8-byte stores (make_call's, a
// run's) or such a store that a smaller load reads waits for the stores to
// reach the cache rather than taking their values: a fifth of the time of a
// 16-character conversion. The empty asm keeps the words apart, at no cost.
[[gnu::always_inline]] inline void copy_cursor(cursor &to, const cursor &from) {
    const unsigned char *in = from.in;
    size_t in_left = from.in_left;
    unsigned char *out = from.out;
    size_t out_left = from.out_left;
    asm("" : "+r"(in), "+r"(in_left), "+r"(out), "+r"(out_left));
    to.in = in;
    to.in_left = in_left;
    to.out = out;
    to.out_left = out_left;
}

// The per-character step over the input while characters are ordinary, with
// the call's position in registers rather than in the call, which the codecs
// could reach for all the compiler knows. With restoration on, a character
// that may start an escape, or that is not read as a character, goes to the
// lookahead, which reads it again from its first byte; a non-identical
// character whose group is nothing or one inc is finished here, any other
// character that is not ordinary by the general path. Out of line, so that
// its registers are its own; flattened, so that slots the compiler sees are
// inlined into it (finish_char is not).
template <class Slots, bool restoring>
[[gnu::noinline, gnu::flatten]] step fast_loop(call &c) {
    generic_iconv_state *const st = c.st;
    const Slots slots(c);
    const escape_starts starts(c);
    cursor at;
    copy_cursor(at, c);
    char_work w;
    for (;;) {
        const char_outcome outcome =
            convert_ordinary_char<Slots, restoring>(st, slots, starts, at, w);
        if (outcome != char_outcome::written) [[unlikely]] {
            copy_cursor(c, at);
            // Non-identical text stays in the loop; the next character
            // goes to the step, since a run would stop at once on another
            // such character.
            if (outcome == char_outcome::other_group && w.group_len <= 0 &&
                c.non_identical.how != non_identical_in_loop::kind::general_path) {
                const non_identical_done done = finish_non_identical<Slots>(c, w.ch.len);
                if (done == non_identical_done::call_ends) {
                    return step::stop;
                }
                if (done == non_identical_done::finished) {
                    if (!c.can_go_on()) {
                        return step::next;
                    }
                    copy_cursor(at, c);
                    if constexpr (Slots::has_after_non_identical_run) {
                        Slots::run::template convert_after_non_identical<restoring>(
                            st, starts, c.non_identical, at);
                        if (at.in_left == 0 || at.out_left == 0) {
                            copy_cursor(c, at);
                            return step::next;
                        }
                    }
                    continue;
                }
            }
            if constexpr (restoring) {
                if (outcome == char_outcome::special_read) {
                    st->_errno = 0;
                    return step::look_ahead;
                }
                if (outcome == char_outcome::escape_start) {
                    return step::look_ahead;
                }
            }
            return finish_char(c, outcome, w);
        }
        if (at.in_left == 0 || at.out_left == 0) {
            copy_cursor(c, at);
            return step::next;
        }
        // After a character written, as after every read the engine makes,
        // no error is recorded: a copied byte needs no read to tell.
        if constexpr (Slots::has_run) {
            Slots::run::template convert<restoring>(c, starts, at);
            if (at.in_left == 0 || at.out_left == 0) {
                copy_cursor(c, at);
                return step::next;
            }
        }
        if constexpr (Slots::copies_ascii) {
            if (is_copied_byte<restoring>(at.in[0], starts)) {
                copy_ascii_run<restoring>(starts, at);
                if (at.in_left == 0 || at.out_left == 0) {
                    copy_cursor(c, at);
                    return step::next;
                }
            }
        }
    }
}

using fast_loop_fn = step (*)(call &);

// A module's fast loops and the slots they were compiled for.
struct fast_loop_binding {
    read_fn read;
    inc_to_ucs4_fn inc_to_ucs4;
    ucs4_to_inc_fn ucs4_to_inc;
    output_fn output;
    fast_loop_fn plain;      // restoration off
    fast_loop_fn restoring;  // restoration on

    // Whether the call's tables hold exactly the functions the loops call.
    bool holds_for(const call &c) const {
        return c.read == read && c.from->inc_to_ucs4 == inc_to_ucs4 &&
               c.to->ucs4_to_inc == ucs4_to_inc && c.output == output;
    }
};

template <class Reading, class Writing, class Run = no_run>
constexpr fast_loop_binding bind_fast_loop() {
    using slots = codec_slots<Reading, Writing, Run>;
    return fast_loop_binding{slots::read,          slots::inc_to_ucs4,      slots::ucs4_to_inc,
                             Writing::output_char, fast_loop<slots, false>, fast_loop<slots, true>};
}

// Defined by the module unit, for its own pair.
extern const fast_loop_binding module_fast_loop;

}  // namespace generic_engine

#endif  // GENERIC_ICONV_FAST_LOOP_H
