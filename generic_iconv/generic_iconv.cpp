// The conversion engine. It knows no encoding: every character goes through
// the source table's reading side and the target table's writing side.
// docs/engine.md describes the data path.
#include "generic_iconv/generic_iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "generic_iconv/engine_call.h"
#include "generic_iconv/fast_loop.h"
#include "generic_iconv/translit_loading.h"

namespace generic_engine {

namespace {

constexpr const char *HEX_DIGITS = "0123456789ABCDEF";

call make_call(generic_iconv_state *st, const char *in, size_t in_left, char *out,
               size_t out_left) {
    const encoding_desc *from = st->from_enc;
    const encoding_desc *to = st->to_enc;
    return call{{reinterpret_cast<const unsigned char *>(in), in_left,
                 reinterpret_cast<unsigned char *>(out), out_left},
                st,
                from,
                to,
                st->from_wchar ? from->read_wchar : from->read_char,
                st->to_wchar ? to->output_wchar : to->output_char};
}

// ---- Writing -------------------------------------------------------------

// Room that every group fits: a writer writes at most a mark and a character
// for an inc.
constexpr size_t GROUP_SCRATCH_BYTES = GROUP_INCS * 2 * MAX_INC_BYTES;

// The group's incs written one by one from out; false at the first failed write.
bool write_incs(call &c, const output_group &group, unsigned char *out, size_t room,
                size_t *written_bytes) {
    size_t produced = 0;
    for (size_t i = 0; i < group.count(); ++i) {
        const int32_t written = c.output(c.st, group.incs[i], out + produced, room - produced);
        if (written <= 0) {
            return false;
        }
        produced += static_cast<size_t>(written);
    }
    *written_bytes = produced;
    return true;
}

// Writes the whole group or, undoing its earlier writes, nothing. False when
// the call must end; the codec has then recorded why (E2BIG). A group of
// several incs that may not fit is written into scratch first, with the same
// room, so that a failed one leaves no byte changed past the output.
bool write_group(call &c, const output_group &group) {
    if (c.to->save_udata != nullptr) {
        c.to->save_udata(c.st->to_enc_udata);
    }
    std::array<unsigned char, GROUP_SCRATCH_BYTES> scratch;
    const bool direct = group.count() <= 1 || c.out_left >= scratch.size();
    unsigned char *const out = direct ? c.out : scratch.data();
    size_t written = 0;
    if (!write_incs(c, group, out, c.out_left, &written)) {
        if (c.to->restore_udata != nullptr) {
            c.to->restore_udata(c.st->to_enc_udata);
        }
        record_failed_write(c.st);
        return false;
    }
    if (!direct) {
        memcpy(c.out, scratch.data(), written);
    }
    c.produced(written);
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

// The inc of an escape character, looked up once a call.
uint32_t escape_char_inc(const encoding_desc *to, uint32_t &known, uint32_t ucs4) {
    if (known == INC_NONE) {
        known = hex_char_to_inc(to, ucs4);
    }
    return known;
}

escape_incs &cleared_escape_incs(call &c) {
    escape_incs &e = c.escapes;
    if (!e.cleared) {
        e.illegal_prefix.fill(INC_NONE);
        e.non_id_prefix.fill(INC_NONE);
        e.digits.fill(INC_NONE);
        e.cleared = true;
    }
    return e;
}

// One escape per byte: the prefix, then the byte's two upper-case digits.
// Each escape character's inc is looked up once a call: on non-identical
// text, every character is several escapes.
void replace_with_hex_string(call &c, const uint32_t *prefix,
                             std::array<uint32_t, HEX_PREFIX_CHARS> &prefix_known,
                             const unsigned char *bytes, size_t count, output_group &group) {
    ICV_ASSERT(count <= MAX_SOURCE_CHAR_BYTES);
    std::array<uint32_t, HEX_PREFIX_CHARS> prefix_incs;
    for (size_t i = 0; i < HEX_PREFIX_CHARS; ++i) {
        prefix_incs[i] = escape_char_inc(c.to, prefix_known[i], prefix[i]);
    }
    std::array<uint32_t, 16> &digits = c.escapes.digits;
    const auto digit_inc = [&](unsigned digit) {
        return escape_char_inc(c.to, digits[digit], static_cast<unsigned char>(HEX_DIGITS[digit]));
    };
    uint32_t *next = group.incs.data();
    for (size_t i = 0; i < count; ++i) {
        next = std::copy(prefix_incs.begin(), prefix_incs.end(), next);
        *next++ = digit_inc(bytes[i] >> 4);
        *next++ = digit_inc(bytes[i] & 0xF);
    }
    group.len = count * HEX_SEQUENCE_CHARS * UCS4_SIZE;
}

void replace_with_non_id_escapes(call &c, const unsigned char *bytes, size_t count,
                                 output_group &group) {
    replace_with_hex_string(c, GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
                            cleared_escape_incs(c).non_id_prefix, bytes, count, group);
}

void replace_with_illegal_escapes(call &c, const unsigned char *bytes, size_t count,
                                  output_group &group) {
    replace_with_hex_string(c, GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
                            cleared_escape_incs(c).illegal_prefix, bytes, count, group);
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

void choose_non_identical_group(call &c, const unsigned char *pos, size_t char_len,
                                const ucs4_run &run, output_group &group) {
    if (c.flag(BEH_NON_ID_DISCARD)) {
        group.clear();
    } else if (c.flag(BEH_NON_ID_TO_HEX)) {
        replace_with_non_id_escapes(c, pos, char_len, group);
    } else if (!(c.flag(BEH_NON_ID_TRANSLIT) && c.st->translit_fn != nullptr && run.len != 0 &&
                 transliterate(c, run, group))) {
        default_replacement(c.to, group);
    }
}

// False when no illegal-input option applies and the call ends.
bool choose_illegal_group(call &c, const unsigned char *pos, size_t char_len, output_group &group) {
    if (c.flag(BEH_ILLEGAL_DISCARD)) {
        group.clear();
    } else if (c.flag(BEH_ILLEGAL_REPLACE)) {
        replacement_through_target(c.to, group);
    } else if (c.flag(BEH_ILLEGAL_TO_HEX)) {
        replace_with_illegal_escapes(c, pos, char_len, group);
    } else {
        return false;
    }
    return true;
}

// ---- Hex-escape restoration ----------------------------------------------

enum class lookahead { no_sequence, restored, held, incomplete, out_of_room, stop_now };

int hex_byte_value(const encoding_desc *from, uint32_t c5, uint32_t c6) {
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
    *c.out = static_cast<unsigned char>(hex_byte_value(c.from, seq[4], seq[5]));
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

// ---- The general path ----------------------------------------------------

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

step convert_special_read(call &c, const char_read &ch) {
    if (c.st->_errno != 0) {
        return handle_read_error(c, ch.len);
    }
    if (ch.inc == INC_NUL) {
        return handle_nul(c, ch.len);
    }
    c.consume(ch.len);
    return step::next;
}

// The source inc has no UCS-4 value: illegal input, EILSEQ unless an option
// applies.
step convert_illegal(call &c, const char_read &ch) {
    if (handle_illegal(c, ch.len) == step::next) {
        return step::next;
    }
    if (c.st->_errno == 0) {
        c.st->_errno = EILSEQ;
    }
    return step::stop;
}

// Whether the call ends before this non-identical character: the
// descriptor asked to stop there and has no pass left.
bool stops_before_non_identical(const generic_iconv_state *st) {
    return st->stop_before_non_id != 0 && st->non_id_passes == 0;
}

// The character's UCS-4 run has no target inc: non-identical. A pass is
// used up only by a character consumed.
step convert_non_identical(call &c, char_work &w) {
    generic_iconv_state *st = c.st;
    if (stops_before_non_identical(st)) {
        st->_errno = ICV_NON_ID_STOP;
        return step::stop;
    }
    ++st->non_id_count;
    choose_non_identical_group(c, w.ch.pos, w.ch.len, w.run, w.group);
    if (write_and_consume(c, w.group, w.ch.len) == step::stop) {
        return step::stop;
    }
    if (st->stop_before_non_id != 0) {
        --st->non_id_passes;
    }
    return step::next;
}

// After ucs4_to_inc filled the group with other than one inc, or found
// nothing.
step convert_other_group(call &c, char_work &w) {
    if (w.group_len <= 0) {
        return convert_non_identical(c, w);
    }
    w.group.len = static_cast<size_t>(w.group_len);
    return write_and_consume(c, w.group, w.ch.len);
}

}  // namespace

step finish_char(call &c, char_outcome outcome, char_work &w) {
    switch (outcome) {
        case char_outcome::special_read:
            return convert_special_read(c, w.ch);
        case char_outcome::no_ucs4:
            return convert_illegal(c, w.ch);
        case char_outcome::other_group:
            return convert_other_group(c, w);
        case char_outcome::written:
            return step::next;
        case char_outcome::escape_start:  // only the fast loop stops there
        case char_outcome::no_room:
            break;
    }
    return step::stop;
}

namespace {

// One character through the call's own tables; the lookahead, when
// restoration is on, has found no escape at it.
step convert_char(call &c) {
    const table_slots slots(c);
    char_work w;
    const char_outcome outcome =
        convert_ordinary_char<table_slots, false>(c.st, slots, escape_starts{}, c, w);
    return finish_char(c, outcome, w);
}

bool restores_escapes(const call &c) {
    return c.flag(BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX);
}

// One character, or a restored escape, with everything the tables and the
// behaviour word ask around it: the source's state saved first, the
// lookahead before the character.
step convert_by_general_path(call &c, bool restoring) {
    if (c.from->save_udata != nullptr) {
        c.from->save_udata(c.st->from_enc_udata);
    }
    if (restoring) {
        switch (hex_lookahead(c)) {
            case lookahead::restored:
                return step::next;
            case lookahead::no_sequence:
                break;
            case lookahead::held:
            case lookahead::incomplete:  // leaves EINVAL in _errno
            case lookahead::out_of_room:
            case lookahead::stop_now:  // leaves E2BIG in _errno
                return step::stop;
        }
    }
    return convert_char(c);
}

// ---- The fast loop ---------------------------------------------------------

// Whether characters can take the fast loop: no private data to save before
// one or to restore after a failed write. With restoration on, a character
// that cannot start an escape needs no lookahead, and the source's state
// needs no restoring after a read that is taken back. The behaviour word and
// the tables cannot change during a call.
bool takes_fast_loop(const call &c) {
    return c.from->save_udata == nullptr && c.to->save_udata == nullptr &&
           c.to->restore_udata == nullptr &&
           (!restores_escapes(c) || c.from->restore_udata == nullptr);
}

// The module's own loop when the call's tables hold the functions it was
// compiled for, else the same loop through the tables' slots.
fast_loop_fn choose_fast_loop(const call &c, bool restoring) {
    if (module_fast_loop.holds_for(c)) {
        return restoring ? module_fast_loop.restoring : module_fast_loop.plain;
    }
    return restoring ? fast_loop<table_slots, true> : fast_loop<table_slots, false>;
}

// ---- The end of a call -----------------------------------------------------

size_t generic_iconv_reset(generic_iconv_state *st) {
    st->_errno = 0;
    st->non_id_passes = 0;
    if (st->from_enc->init_udata != nullptr) {
        st->from_enc->init_udata(&st->from_enc_udata);
    }
    if (st->to_enc->init_udata != nullptr) {
        st->to_enc->init_udata(&st->to_enc_udata);
    }
    return 0;
}

enum class call_kind { conversion, flush };

size_t fail_with(generic_iconv_state *st, int32_t error) {
    st->_errno = error;
    errno = error;
    return ICV_FAILED;
}

// Every conversion and flush ends here. An error recorded in _errno becomes
// errno, with the source's state as it was before the character that failed.
// Input left with no room left is E2BIG, after a character that was
// consumed. A flush that wrote everything resets the descriptor.
size_t end_of_call(call &c, call_kind kind) {
    generic_iconv_state *st = c.st;
    if (st->_errno != 0) {
        if (c.from->restore_udata != nullptr) {
            c.from->restore_udata(st->from_enc_udata);
        }
        return fail_with(st, st->_errno);
    }
    if (kind == call_kind::flush) {
        return generic_iconv_reset(st);
    }
    if (c.in_left > 0 && c.out_left == 0) {
        return fail_with(st, E2BIG);
    }
    return st->non_id_count;
}

size_t convert(call &c) {
    generic_iconv_state *st = c.st;
    st->non_id_count = 0;
    st->_errno = 0;
    errno = 0;
    const bool fast = takes_fast_loop(c);
    const bool restoring = restores_escapes(c);
    const fast_loop_fn loop = choose_fast_loop(c, restoring);
    while (c.can_go_on()) {
        // Held characters of an escape go first, through the lookahead.
        if (fast && (!restoring || st->hex_match_len == 0)) {
            const step done = loop(c);
            if (done == step::stop) {
                break;
            }
            if (done == step::next) {
                continue;
            }
        }
        if (convert_by_general_path(c, restoring) == step::stop) {
            break;
        }
    }
    return end_of_call(c, call_kind::conversion);
}

// ---- Flush and reset -------------------------------------------------------

// The held lookahead characters, as the ordinary characters they are. False
// when they do not fit; they then stay held.
bool write_held(call &c) {
    generic_iconv_state *st = c.st;
    if (st->hex_match_len == 0) {
        return true;
    }
    output_group group;
    incs_to_incs(c.from, c.to, st->hex_match_buf, st->hex_match_len, group);
    write_group(c, group);
    if (st->_errno == E2BIG) {
        return false;
    }
    st->hex_match_len = 0;
    return true;
}

bool write_reset_sequence(call &c) {
    if (c.to->output_reset == nullptr) {
        return true;
    }
    const int32_t written = c.to->output_reset(c.st, c.out, c.out_left);
    if (c.st->_errno == E2BIG) {
        return false;
    }
    c.produced(static_cast<size_t>(written));
    return true;
}

// Writes the held lookahead characters and the target's reset sequence,
// then resets.
size_t flush(call &c) {
    generic_iconv_state *st = c.st;
    st->_errno = 0;
    if (c.from->restore_udata != nullptr) {
        c.from->restore_udata(st->from_enc_udata);
    }
    if (write_held(c)) {
        write_reset_sequence(c);
    }
    return end_of_call(c, call_kind::flush);
}

void free_udata(void **udata) {
    free(*udata);
    *udata = nullptr;
}

}  // namespace

}  // namespace generic_engine

using namespace generic_engine;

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
    bind_transliteration(st);
    return success;
}

void _generic_iconv_close(generic_iconv_state *st) {
    if (st->from_enc_udata != nullptr) {
        free_udata(&st->from_enc_udata);
    }
    if (st->to_enc_udata != nullptr) {
        free_udata(&st->to_enc_udata);
    }
    unbind_transliteration(st);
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
