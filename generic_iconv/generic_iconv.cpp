// The conversion engine. It knows no encoding: every character goes through
// the source table's reading side and the target table's writing side.
#include "generic_iconv/generic_iconv.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "generic_iconv/iconv_common_impl.h"
#include "modules/module_pair.h"

namespace {

constexpr size_t ICV_FAILED = static_cast<size_t>(-1);
constexpr const char *HEX_DIGITS = "0123456789ABCDEF";

// Scratch capacities for one character. The largest group is a full
// transliteration buffer, then the escape of a 4-byte source character, then
// the held characters of an escape, each of up to MAX_CHAR_UCS4 incs.
constexpr size_t MAX_SOURCE_CHAR_BYTES = MAX_INC_BYTES;
constexpr size_t MAX_CHAR_UCS4 = 4;
constexpr size_t HEX_ESCAPE_INCS = HEX_SEQUENCE_CHARS * MAX_SOURCE_CHAR_BYTES;
constexpr size_t HELD_INCS = HEX_SEQUENCE_CHARS * MAX_CHAR_UCS4;
constexpr size_t GROUP_INCS = std::max({size_t{TRANSLIT_BUF_CHARS}, HEX_ESCAPE_INCS, HELD_INCS});

using read_fn = int32_t (*)(generic_iconv_state *, const unsigned char *, size_t, uint32_t *);
using output_fn = int32_t (*)(generic_iconv_state *, uint32_t, unsigned char *, size_t);
using inc_to_ucs4_fn = int32_t (*)(uint32_t *, size_t *, uint32_t);
using ucs4_to_inc_fn = int32_t (*)(uint32_t *, const uint32_t *, size_t);

// UCS-4 values of one character.
struct ucs4_run {
    std::array<uint32_t, MAX_CHAR_UCS4> values;
    size_t len;  // in bytes
};

// Target incs written for one character, all or nothing.
struct output_group {
    std::array<uint32_t, GROUP_INCS> incs;
    size_t len;  // in bytes

    size_t count() const { return len / UCS4_SIZE; }
    void clear() { len = 0; }
    void assign(const uint32_t *src, size_t bytes) {
        ICV_ASSERT(bytes <= sizeof(incs));
        memcpy(incs.data(), src, bytes);
        len = bytes;
    }
};

// One conversion call: the record, the two tables, and the caller's four
// values, worked on in locals and written back when the call ends.
struct call {
    generic_iconv_state *st;
    const encoding_desc *from;
    const encoding_desc *to;
    read_fn read;
    output_fn output;
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;

    bool flag(uint32_t bit) const { return (st->flags & bit) != 0; }

    void consume(size_t n) {
        in += n;
        in_left -= n;
    }
    void produced(size_t n) {
        out += n;
        out_left -= n;
    }
    bool can_go_on() const { return in_left > 0 && out_left > 0; }
};

call make_call(generic_iconv_state *st, const char *in, size_t in_left, char *out,
               size_t out_left) {
    const encoding_desc *from = st->from_enc;
    const encoding_desc *to = st->to_enc;
    return call{st,
                from,
                to,
                st->from_wchar ? from->read_wchar : from->read_char,
                st->to_wchar ? to->output_wchar : to->output_char,
                reinterpret_cast<const unsigned char *>(in),
                in_left,
                reinterpret_cast<unsigned char *>(out),
                out_left};
}

// ---- Writing -------------------------------------------------------------

// Writes the whole group or, undoing its earlier writes, nothing. False when
// the call must end; the codec has then recorded why (E2BIG).
bool write_group(call &c, const output_group &group) {
    if (c.to->save_udata != nullptr) {
        c.to->save_udata(c.st->to_enc_udata);
    }
    unsigned char *const saved_out = c.out;
    const size_t saved_room = c.out_left;
    for (size_t i = 0; i < group.count(); ++i) {
        int32_t written = c.output(c.st, group.incs[i], c.out, c.out_left);
        if (written <= 0) {
            c.out = saved_out;
            c.out_left = saved_room;
            if (c.to->restore_udata != nullptr) {
                c.to->restore_udata(c.st->to_enc_udata);
            }
            // The contract allows only lack of room; a codec that failed
            // without saying so still ends the call.
            if (c.st->_errno == 0) {
                c.st->_errno = E2BIG;
            }
            return false;
        }
        c.produced(static_cast<size_t>(written));
    }
    return c.st->_errno != E2BIG;
}

// Held source incs to target incs, as the ordinary characters they are.
void incs_to_incs(const encoding_desc *from, const encoding_desc *to, const uint32_t *incs,
                  size_t count, output_group &group) {
    group.clear();
    for (size_t i = 0; i < count; ++i) {
        ucs4_run run{};
        int32_t ret_len = from->inc_to_ucs4(run.values.data(), &run.len, incs[i]);
        ICV_ASSERT(ret_len > 0);
        ICV_ASSERT(run.len <= sizeof(run.values));
        ret_len = to->ucs4_to_inc(group.incs.data() + group.count(), run.values.data(), run.len);
        ICV_ASSERT(ret_len > 0);
        group.len += static_cast<size_t>(ret_len) & ~(UCS4_SIZE - 1);
        ICV_ASSERT(group.len <= sizeof(group.incs));
    }
}

// ---- Problem characters --------------------------------------------------

uint32_t hex_char_to_inc(const encoding_desc *to, uint32_t ucs4) {
    uint32_t inc = 0;
    int32_t len = to->ucs4_to_inc(&inc, &ucs4, UCS4_SIZE);
    ICV_ASSERT(len == sizeof(unsigned));
    return inc;
}

// One escape per byte: the prefix, then the byte's two upper-case digits.
void replace_with_hex_string(const uint32_t *prefix, const unsigned char *bytes, size_t count,
                             const encoding_desc *to, output_group &group) {
    ICV_ASSERT(count <= MAX_SOURCE_CHAR_BYTES);
    std::array<uint32_t, HEX_PREFIX_CHARS> prefix_incs;
    for (size_t i = 0; i < HEX_PREFIX_CHARS; ++i) {
        prefix_incs[i] = hex_char_to_inc(to, prefix[i]);
    }
    uint32_t *next = group.incs.data();
    for (size_t i = 0; i < count; ++i) {
        next = std::copy(prefix_incs.begin(), prefix_incs.end(), next);
        *next++ = hex_char_to_inc(to, static_cast<unsigned char>(HEX_DIGITS[bytes[i] >> 4]));
        *next++ = hex_char_to_inc(to, static_cast<unsigned char>(HEX_DIGITS[bytes[i] & 0xF]));
    }
    group.len = count * HEX_SEQUENCE_CHARS * UCS4_SIZE;
}

// The target's replacement characters as the target's own incs. A value that
// does not convert keeps its own code, which reads the same as an inc.
void replacement_through_target(const encoding_desc *to, output_group &group) {
    const size_t count = to->non_id_chars_len / UCS4_SIZE;
    ICV_ASSERT(count <= group.incs.size());
    for (size_t i = 0; i < count; ++i) {
        group.incs[i] = to->non_id_chars[i];
        to->ucs4_to_inc(&group.incs[i], &to->non_id_chars[i], UCS4_SIZE);
    }
    group.len = count * UCS4_SIZE;
}

void default_replacement(const encoding_desc *to, output_group &group) {
    group.assign(to->non_id_chars, to->non_id_chars_len);
}

// The library is outside code: a length it has no right to store counts as
// no transliteration.
bool transliterate(const call &c, const ucs4_run &run, output_group &group) {
    std::array<uint32_t, TRANSLIT_BUF_CHARS> buf{};
    size_t len = 0;
    if (c.st->translit_fn(buf.data(), &len, run.values.data(), run.len) == 0) {
        return false;
    }
    if (len > TRANSLIT_BUF_BYTES || len % UCS4_SIZE != 0) {
        return false;
    }
    group.clear();
    const uint32_t *value = buf.data();
    size_t left = len;
    while (left > 0) {
        int32_t ret = c.to->ucs4_to_inc(group.incs.data() + group.count(), value, left);
        if (ret <= 0 || static_cast<size_t>(ret) > left) {
            return false;
        }
        value += static_cast<size_t>(ret) / UCS4_SIZE;
        left -= static_cast<size_t>(ret);
        group.len += UCS4_SIZE;
        ICV_ASSERT(group.len <= sizeof(group.incs));
    }
    return true;
}

void choose_non_identical_group(const call &c, const unsigned char *pos, size_t char_len,
                                const ucs4_run &run, output_group &group) {
    if (c.flag(BEH_NON_ID_DISCARD)) {
        group.clear();
    } else if (c.flag(BEH_NON_ID_TO_HEX)) {
        replace_with_hex_string(GENERIC_NON_ID_UCS4_REPLACE_PREFIX, pos, char_len, c.to, group);
    } else if (!(c.flag(BEH_NON_ID_TRANSLIT) && c.st->translit_fn != nullptr && run.len != 0 &&
                 transliterate(c, run, group))) {
        default_replacement(c.to, group);
    }
}

// False when no illegal-input option applies and the call ends.
bool choose_illegal_group(const call &c, const unsigned char *pos, size_t char_len,
                          output_group &group) {
    if (c.flag(BEH_ILLEGAL_DISCARD)) {
        group.clear();
    } else if (c.flag(BEH_ILLEGAL_REPLACE)) {
        replacement_through_target(c.to, group);
    } else if (c.flag(BEH_ILLEGAL_TO_HEX)) {
        replace_with_hex_string(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX, pos, char_len, c.to, group);
    } else {
        return false;
    }
    return true;
}

// ---- Hex-escape restoration ----------------------------------------------

enum class lookahead { no_sequence, restored, held, incomplete, out_of_room, stop_now };

int toDecml(const encoding_desc *from, uint32_t c5, uint32_t c6) {
    int32_t i0 = from->hex_digit_value(c5);
    int32_t i1 = from->hex_digit_value(c6);
    ICV_ASSERT(i0 != -1 && i1 != -1);
    return i0 * 16 + i1;
}

const uint32_t *escape_prefix(const call &c, uint32_t c1) {
    if (c.flag(BEH_ILLEGAL_FROM_HEX) && c1 == c.from->illegal_prefix[0]) {
        return c.from->illegal_prefix;
    }
    if (c.flag(BEH_NON_ID_FROM_HEX) && c1 == c.from->non_id_prefix[0]) {
        return c.from->non_id_prefix;
    }
    return nullptr;
}

// The incs that can start an escape in this call, INC_NONE for a prefix whose
// restoration is off: the reader never delivers INC_NONE as a character.
struct escape_starts {
    uint32_t illegal;
    uint32_t non_id;

    explicit escape_starts(const call &c)
        : illegal(c.flag(BEH_ILLEGAL_FROM_HEX) ? c.from->illegal_prefix[0] : INC_NONE),
          non_id(c.flag(BEH_NON_ID_FROM_HEX) ? c.from->non_id_prefix[0] : INC_NONE) {}

    // Whether escape_prefix finds a prefix for the character.
    bool may_start(uint32_t inc) const { return inc == illegal || inc == non_id; }
};

// Whether the character at index i (0-based) of a sequence can stand there.
bool fits_sequence(const call &c, const uint32_t *seq, size_t i) {
    const uint32_t *prefix = escape_prefix(c, seq[0]);
    if (prefix == nullptr) {
        return false;
    }
    return i < HEX_PREFIX_CHARS ? seq[i] == prefix[i] : c.from->hex_digit_value(seq[i]) != -1;
}

// After a mismatch: the source's state and the error of the lookahead's reads
// are undone.
void forget_lookahead(call &c) {
    if (c.from->restore_udata != nullptr) {
        c.from->restore_udata(c.st->from_enc_udata);
    }
    c.st->_errno = 0;
}

// Writes the first held character as the ordinary character it is, and drops
// it; the rest may still start a sequence, as they would had they arrived in
// this call's input. False when it does not fit; it then stays held.
bool release_first_held(call &c) {
    generic_iconv_state *st = c.st;
    output_group group;
    incs_to_incs(c.from, c.to, st->hex_match_buf, 1, group);
    if (!write_group(c, group)) {
        return false;
    }
    std::copy(st->hex_match_buf + 1, st->hex_match_buf + st->hex_match_len, st->hex_match_buf);
    --st->hex_match_len;
    return true;
}

enum class match { mismatch, complete, input_used_up, input_incomplete };

// Held characters matched from the first one held; once that one is written
// out, the rest must fit a sequence starting at their own first character.
bool held_fit_sequence(const call &c, const std::array<uint32_t, HEX_SEQUENCE_CHARS> &seq,
                       size_t held) {
    for (size_t i = 0; i < held; ++i) {
        if (!fits_sequence(c, seq.data(), i)) {
            return false;
        }
    }
    return true;
}

// Reads ahead from the held characters on into the input, while every
// character fits a sequence. Leaves the lookahead position in *pos / *src_len
// and the characters read in hex_match_buf; on a mismatch hex_match_len is
// back to the held count.
match match_sequence(call &c, std::array<uint32_t, HEX_SEQUENCE_CHARS> &seq,
                     const unsigned char **pos, size_t *src_len) {
    generic_iconv_state *st = c.st;
    const size_t held = st->hex_match_len;
    std::copy_n(st->hex_match_buf, held, seq.begin());
    if (!held_fit_sequence(c, seq, held)) {
        return match::mismatch;
    }
    for (size_t n = held; n < HEX_SEQUENCE_CHARS; ++n) {
        if (*src_len == 0) {
            return match::input_used_up;
        }
        seq[n] = INC_NONE;
        int32_t len = c.read(st, *pos, *src_len, &seq[n]);
        st->hex_match_buf[st->hex_match_len] = seq[n];
        if (st->_errno == EINVAL) {
            return match::input_incomplete;
        }
        if (st->_errno != 0 || len == 0 || !fits_sequence(c, seq.data(), n)) {
            st->hex_match_len = held;
            return match::mismatch;
        }
        *pos += len;
        *src_len -= static_cast<size_t>(len);
        ++st->hex_match_len;
    }
    return match::complete;
}

// The end of the input, or a character cut short by it, inside a possible
// sequence: the characters that matched are held and count as consumed, and
// the next call carries on from them.
void hold_matched(call &c, const unsigned char *pos) {
    c.consume(static_cast<size_t>(pos - c.in));
}

void restore_byte(call &c, const std::array<uint32_t, HEX_SEQUENCE_CHARS> &seq,
                  const unsigned char *pos) {
    *c.out = static_cast<unsigned char>(toDecml(c.from, seq[4], seq[5]));
    c.produced(1);
    c.consume(static_cast<size_t>(pos - c.in));
    c.st->hex_match_len = 0;
}

lookahead hex_lookahead(call &c) {
    for (;;) {
        std::array<uint32_t, HEX_SEQUENCE_CHARS> seq;
        const unsigned char *pos = c.in;
        size_t src_len = c.in_left;
        switch (match_sequence(c, seq, &pos, &src_len)) {
            case match::complete:
                restore_byte(c, seq, pos);
                return lookahead::restored;
            case match::input_used_up:
                hold_matched(c, pos);
                return lookahead::held;
            case match::input_incomplete:
                hold_matched(c, pos);
                return lookahead::incomplete;
            case match::mismatch:
                break;
        }
        forget_lookahead(c);
        if (c.st->hex_match_len == 0) {
            return lookahead::no_sequence;
        }
        if (!release_first_held(c)) {
            return lookahead::stop_now;
        }
        if (c.out_left == 0) {
            return lookahead::out_of_room;
        }
    }
}

// ---- The conversion loop -------------------------------------------------

// look_ahead: the character at the input may start an escape; the general
// code takes it from its first byte.
enum class step { next, stop, look_ahead };

// Writes the group and consumes the character; stop when it did not fit.
step write_and_consume(call &c, const output_group &group, size_t char_len) {
    if (!write_group(c, group)) {
        return step::stop;
    }
    c.consume(char_len);
    return step::next;
}

// A character no illegal-input option applies to leaves its code in _errno.
step handle_illegal(call &c, size_t char_len) {
    output_group group;
    if (!choose_illegal_group(c, c.in, char_len, group)) {
        return step::stop;
    }
    const bool incomplete = c.st->_errno == EINVAL;
    c.st->_errno = 0;
    if (incomplete) {
        ICV_ASSERT(c.st->via_iconvstr);
        char_len = c.in_left;
    }
    return write_and_consume(c, group, char_len);
}

step handle_read_error(call &c, size_t char_len) {
    const int32_t code = c.st->_errno;
    if (code == EILSEQ || (code == EINVAL && c.st->via_iconvstr)) {
        return handle_illegal(c, char_len);
    }
    return step::stop;
}

step handle_nul(call &c, size_t char_len) {
    if (c.st->via_iconvstr) {
        if (!c.flag(BEH_STR_SKIP_NUL)) {
            return step::stop;  // the string ends here
        }
        c.consume(char_len);
        return step::next;
    }
    output_group group;
    group.incs[0] = INC_NUL;
    group.len = UCS4_SIZE;
    return write_and_consume(c, group, char_len);
}

// A character read, with the bytes it occupies.
struct read_char {
    const unsigned char *pos;
    size_t len;
    uint32_t inc;
};

// The character's UCS-4 run has no target inc: non-identical.
step convert_non_identical(call &c, const read_char &ch, const ucs4_run &run, output_group &group) {
    ++c.st->non_id_count;
    choose_non_identical_group(c, ch.pos, ch.len, run, group);
    return write_and_consume(c, group, ch.len);
}

// After ucs4_to_inc filled the group with group_len bytes, or found nothing.
[[gnu::noinline]] step convert_group(call &c, const read_char &ch, const ucs4_run &run,
                                     output_group &group, int32_t group_len) {
    if (group_len <= 0) {
        return convert_non_identical(c, ch, run, group);
    }
    group.len = static_cast<size_t>(group_len);
    return write_and_consume(c, group, ch.len);
}

// The source inc has no UCS-4 value: illegal input, EILSEQ unless an option
// applies.
[[gnu::noinline]] step convert_illegal(call &c, const read_char &ch) {
    if (handle_illegal(c, ch.len) == step::next) {
        return step::next;
    }
    if (c.st->_errno == 0) {
        c.st->_errno = EILSEQ;
    }
    return step::stop;
}

// What is not a character for the loop: a read error, NUL, or an inc that
// carries no character.
bool is_special_read(const generic_iconv_state *st, uint32_t inc) {
    return st->_errno != 0 || inc == INC_NUL || inc == INC_NONE;
}

[[gnu::noinline]] step convert_special_read(call &c, const read_char &ch) {
    if (c.st->_errno != 0) {
        return handle_read_error(c, ch.len);
    }
    if (ch.inc == INC_NUL) {
        return handle_nul(c, ch.len);
    }
    c.consume(ch.len);
    return step::next;
}

read_char read_next(call &c) {
    read_char ch{c.in, 0, INC_NONE};
    const int32_t read_len = c.read(c.st, ch.pos, c.in_left, &ch.inc);
    ch.len = read_len > 0 ? static_cast<size_t>(read_len) : 0;
    return ch;
}

step convert_char(call &c) {
    const read_char ch = read_next(c);
    if (is_special_read(c.st, ch.inc)) {
        return convert_special_read(c, ch);
    }
    ucs4_run run{};
    if (c.from->inc_to_ucs4(run.values.data(), &run.len, ch.inc) <= 0) {
        return convert_illegal(c, ch);
    }
    ICV_ASSERT(run.len <= sizeof(run.values));
    output_group group;
    int32_t group_len = c.to->ucs4_to_inc(group.incs.data(), run.values.data(), run.len);
    return convert_group(c, ch, run, group, group_len);
}

bool restores_escapes(const call &c) {
    return c.flag(BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX);
}

// Whether characters can go straight down the pipeline: no private data to
// save before one or to restore after a failed write. With restoration on,
// a character that cannot start an escape needs no lookahead, and the
// source's state needs no restoring after a read that is taken back. The
// behaviour word and the tables cannot change during a call.
bool takes_plain_road(const call &c) {
    return c.from->save_udata == nullptr && c.to->save_udata == nullptr &&
           c.to->restore_udata == nullptr &&
           (!restores_escapes(c) || c.from->restore_udata == nullptr);
}

// The ordinary road's four slots, as the call's tables hold them.
struct table_slots {
    read_fn read;
    inc_to_ucs4_fn inc_to_ucs4;
    ucs4_to_inc_fn ucs4_to_inc;
    output_fn output;
    explicit table_slots(const call &c)
        : read(c.read),
          inc_to_ucs4(c.from->inc_to_ucs4),
          ucs4_to_inc(c.to->ucs4_to_inc),
          output(c.output) {}
};

// The same four slots as functions the compiler sees, so that it can inline
// them: for calls whose tables hold exactly these functions.
template <class Reading, class Writing>
struct bound_slots {
    explicit bound_slots(const call &) {}
    static constexpr read_fn read = Reading::read_char;
    static constexpr inc_to_ucs4_fn inc_to_ucs4 = Reading::inc_to_ucs4;
    static constexpr ucs4_to_inc_fn ucs4_to_inc = Writing::ucs4_to_inc;
    static constexpr output_fn output = Writing::output_char;

    static bool hold_for(const call &c) {
        return c.read == read && c.from->inc_to_ucs4 == inc_to_ucs4 &&
               c.to->ucs4_to_inc == ucs4_to_inc && c.output == output;
    }
};

using module_slots = bound_slots<module_reading, module_writing>;

// convert_char for a run of characters, with the call's values in registers
// rather than in the call, which the codecs could reach for all the compiler
// knows. A character of one target inc is written here; any other leaves the
// loop at the step where it differs and is finished by the general code.
// Out of line, so that its registers are its own; flattened, so that slots
// the compiler sees are inlined into it (the general code is not).
template <class Slots, bool restoring>
[[gnu::noinline, gnu::flatten]] step convert_plain_chars(call &c) {
    generic_iconv_state *const st = c.st;
    const Slots slots(c);
    const escape_starts starts(c);
    const unsigned char *in = c.in;
    size_t in_left = c.in_left;
    unsigned char *out = c.out;
    size_t out_left = c.out_left;
    uint32_t inc;
    size_t char_len;
    ucs4_run run;
    output_group group;
    const auto leave = [&] {
        c.in = in;
        c.in_left = in_left;
        c.out = out;
        c.out_left = out_left;
        return read_char{in, char_len, inc};
    };
    for (;;) {
        // What the loop guarantees every read, so that the reader's checks
        // of it fold away once inlined.
        if (st == nullptr || in == nullptr || in_left == 0) {
            __builtin_unreachable();
        }
        inc = INC_NONE;
        const int32_t read_len = slots.read(st, in, in_left, &inc);
        char_len = read_len > 0 ? static_cast<size_t>(read_len) : 0;
        if (is_special_read(st, inc)) [[unlikely]] {
            if constexpr (restoring) {
                st->_errno = 0;  // the general code reads it again
                leave();
                return step::look_ahead;
            }
            return convert_special_read(c, leave());
        }
        if constexpr (restoring) {
            if (starts.may_start(inc)) [[unlikely]] {
                leave();
                return step::look_ahead;
            }
        }
        if (slots.inc_to_ucs4(run.values.data(), &run.len, inc) <= 0) [[unlikely]] {
            return convert_illegal(c, leave());
        }
        ICV_ASSERT(run.len <= sizeof(run.values));
        const int32_t group_len = slots.ucs4_to_inc(group.incs.data(), run.values.data(), run.len);
        if (group_len != static_cast<int32_t>(UCS4_SIZE)) [[unlikely]] {
            return convert_group(c, leave(), run, group, group_len);
        }
        // write_group for a group of one, whose failed write leaves nothing
        // to undo.
        const int32_t written = slots.output(st, group.incs[0], out, out_left);
        if (written <= 0) [[unlikely]] {
            if (st->_errno == 0) {
                st->_errno = E2BIG;
            }
            leave();
            return step::stop;
        }
        out += written;
        out_left -= static_cast<size_t>(written);
        if (st->_errno == E2BIG) [[unlikely]] {
            leave();
            return step::stop;
        }
        in += char_len;
        in_left -= char_len;
        if (in_left == 0 || out_left == 0) {
            leave();
            return step::next;
        }
    }
}

using plain_loop = step (*)(call &);

plain_loop choose_plain_loop(const call &c, bool restoring) {
    if (module_slots::hold_for(c)) {
        return restoring ? convert_plain_chars<module_slots, true>
                         : convert_plain_chars<module_slots, false>;
    }
    return restoring ? convert_plain_chars<table_slots, true>
                     : convert_plain_chars<table_slots, false>;
}

size_t end_of_call(const call &c) {
    generic_iconv_state *st = c.st;
    if (st->_errno != 0) {
        if (c.from->restore_udata != nullptr) {
            c.from->restore_udata(st->from_enc_udata);
        }
        errno = st->_errno;
        return ICV_FAILED;
    }
    if (c.in_left > 0 && c.out_left == 0) {
        st->_errno = E2BIG;
        errno = E2BIG;
        return ICV_FAILED;
    }
    return st->non_id_count;
}

size_t convert(call &c) {
    generic_iconv_state *st = c.st;
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
    const bool plain_road = takes_plain_road(c);
    const bool restoring = restores_escapes(c);
    const plain_loop loop = choose_plain_loop(c, restoring);
    while (c.can_go_on()) {
        // Held characters of an escape go first, through the lookahead.
        if (plain_road && (!restoring || st->hex_match_len == 0)) {
            const step done = loop(c);
            if (done == step::stop) {
                break;
            }
            if (done == step::next) {
                continue;
            }
        }
        if (c.from->save_udata != nullptr) {
            c.from->save_udata(st->from_enc_udata);
        }
        if (restoring) {
            lookahead outcome = hex_lookahead(c);
            if (outcome == lookahead::stop_now) {
                errno = E2BIG;
                return ICV_FAILED;
            }
            if (outcome == lookahead::held || outcome == lookahead::incomplete ||
                outcome == lookahead::out_of_room) {
                break;  // an incomplete character leaves EINVAL in _errno
            }
            if (outcome == lookahead::restored) {
                continue;
            }
        }
        if (convert_char(c) == step::stop) {
            break;
        }
    }
    return end_of_call(c);
}

// ---- Flush and reset -----------------------------------------------------

size_t generic_iconv_reset(generic_iconv_state *st) {
    st->_errno = 0;
    if (st->from_enc->init_udata != nullptr) {
        st->from_enc->init_udata(&st->from_enc_udata);
    }
    if (st->to_enc->init_udata != nullptr) {
        st->to_enc->init_udata(&st->to_enc_udata);
    }
    return 0;
}

size_t flush_failed() {
    errno = E2BIG;
    return ICV_FAILED;
}

// Writes the held lookahead characters, then resets.
size_t flush(call &c) {
    generic_iconv_state *st = c.st;
    st->_errno = 0;
    if (c.from->restore_udata != nullptr) {
        c.from->restore_udata(st->from_enc_udata);
    }
    if (st->hex_match_len != 0) {
        output_group group;
        incs_to_incs(c.from, c.to, st->hex_match_buf, st->hex_match_len, group);
        write_group(c, group);
        if (st->_errno == E2BIG) {
            return flush_failed();
        }
        st->hex_match_len = 0;
    }
    if (c.to->output_reset != nullptr) {
        int32_t written = c.to->output_reset(st, c.out, c.out_left);
        if (st->_errno == E2BIG) {
            return flush_failed();
        }
        c.produced(static_cast<size_t>(written));
    }
    return generic_iconv_reset(st);
}

// dl_iterate_phdr's callback: stops, with 1, at the library.
int find_transliteration_library(dl_phdr_info *info, size_t /*size*/, void * /*data*/) {
    return info->dlpi_name != nullptr && strcmp(info->dlpi_name, ICV_TRANSLIT_LIBRARY_PATH) == 0
               ? 1
               : 0;
}

// Once loaded the library stays (it is linked not to unload), and dlopen
// finds a loaded object by its path with no system call. One that is not
// loaded may be missing, which one system call tells: dlopen's failure costs
// several times as much, an error message built and freed among it.
void *open_transliteration_library() {
    const bool loaded = dl_iterate_phdr(find_transliteration_library, nullptr) != 0;
    if (!loaded && access(ICV_TRANSLIT_LIBRARY_PATH, F_OK) != 0) {
        return nullptr;
    }
    return dlopen(ICV_TRANSLIT_LIBRARY_PATH, RTLD_LAZY);
}

// errno is the caller's: loading or unloading the optional library reports
// nothing.
void load_transliteration(generic_iconv_state *st) {
    const int saved_errno = errno;
    st->translit_lib = open_transliteration_library();
    if (st->translit_lib != nullptr) {
        st->translit_fn = reinterpret_cast<translit_fn_t>(dlsym(st->translit_lib, TRANSLIT_SYMBOL));
    }
    errno = saved_errno;
}

void unload_transliteration(generic_iconv_state *st) {
    const int saved_errno = errno;
    dlclose(st->translit_lib);
    st->translit_lib = nullptr;
    st->translit_fn = nullptr;
    errno = saved_errno;
}

void free_udata(void **udata) {
    free(*udata);
    *udata = nullptr;
}

}  // namespace

extern "C" {

int _generic_iconv_open(generic_iconv_state *st) {
    // The expressions are reported as written.
    // clang-format off
    ICV_ASSERT(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    ICV_ASSERT(!st->from_wchar || !st->to_wchar);
    ICV_ASSERT(st->from_wchar? (NULL != st->from_enc->read_wchar): 1);
    ICV_ASSERT(st->to_wchar? (NULL != st->to_enc->output_wchar): 1);
    // clang-format on

    int success = 1;
    if (st->from_enc->init_udata != nullptr) {
        success = st->from_enc->init_udata(&st->from_enc_udata) > 0 ? 1 : 0;
    }
    if (st->to_enc->init_udata != nullptr && success) {
        success = st->to_enc->init_udata(&st->to_enc_udata) > 0 ? 1 : 0;
    }
    load_transliteration(st);
    return success;
}

void _generic_iconv_close(generic_iconv_state *st) {
    if (st->from_enc_udata != nullptr) {
        free_udata(&st->from_enc_udata);
    }
    if (st->to_enc_udata != nullptr) {
        free_udata(&st->to_enc_udata);
    }
    if (st->translit_lib != nullptr) {
        unload_transliteration(st);
    }
}

// A null counter or output pointer where a conversion needs one is reported
// as EINVAL rather than dereferenced.
size_t _generic_iconv(generic_iconv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                      size_t *outbytesleft) {
    if (st == nullptr) {
        errno = EBADF;
        return ICV_FAILED;
    }
    if (inbuf == nullptr || *inbuf == nullptr) {
        if (outbuf == nullptr || *outbuf == nullptr) {
            return generic_iconv_reset(st);
        }
        if (outbytesleft == nullptr) {
            errno = EINVAL;
            return ICV_FAILED;
        }
        call c = make_call(st, nullptr, 0, *outbuf, *outbytesleft);
        size_t result = flush(c);
        *outbuf = reinterpret_cast<char *>(c.out);
        *outbytesleft = c.out_left;
        return result;
    }
    if (inbytesleft == nullptr || outbuf == nullptr || outbytesleft == nullptr ||
        (*outbuf == nullptr && *outbytesleft != 0)) {
        errno = EINVAL;
        return ICV_FAILED;
    }
    call c = make_call(st, *inbuf, *inbytesleft, *outbuf, *outbytesleft);
    size_t result = convert(c);
    *inbuf = const_cast<char *>(reinterpret_cast<const char *>(c.in));
    *inbytesleft = c.in_left;
    *outbuf = reinterpret_cast<char *>(c.out);
    *outbytesleft = c.out_left;
    return result;
}

}  // extern "C"
