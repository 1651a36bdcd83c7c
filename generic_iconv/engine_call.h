// Inside the engine: one conversion call and the scratch space of one
// character, shared by the general path (generic_iconv.cpp) and the fast
// loop that each module instantiates (fast_loop.h).
#ifndef GENERIC_ICONV_ENGINE_CALL_H
#define GENERIC_ICONV_ENGINE_CALL_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "encodings/encoding_common.h"
#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/icv_contract.h"

namespace generic_engine {

// Scratch capacities for one character. The largest group is a full
// transliteration buffer, then the escape of a 4-byte source character, then
// the held characters of an escape, each of up to MAX_CHAR_UCS4 incs.
constexpr size_t MAX_SOURCE_CHAR_BYTES = MAX_INC_BYTES;
constexpr size_t MAX_CHAR_UCS4 = 4;
constexpr size_t HEX_ESCAPE_INCS = HEX_SEQUENCE_CHARS * MAX_SOURCE_CHAR_BYTES;
constexpr size_t HELD_INCS = HEX_SEQUENCE_CHARS * MAX_CHAR_UCS4;
constexpr size_t GROUP_INCS = std::max({size_t{TRANSLIT_BUF_CHARS}, HEX_ESCAPE_INCS, HELD_INCS});

// The slots of the per-character step, as encoding_desc declares them.
using read_fn = decltype(encoding_desc::read_char);
using inc_to_ucs4_fn = decltype(encoding_desc::inc_to_ucs4);
using ucs4_to_inc_fn = decltype(encoding_desc::ucs4_to_inc);
using output_fn = decltype(encoding_desc::output_char);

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

// A character as the source read it: where it starts, the bytes it occupies
// and its inc.
struct char_read {
    const unsigned char *pos;
    size_t len;
    uint32_t inc;
};

// Everything the per-character step learns of one character, for the code
// that finishes it when the step cannot.
struct char_work {
    char_read ch;
    ucs4_run run;
    output_group group;
    int32_t group_len;  // what ucs4_to_inc returned
};

// The caller's input and output, moved as characters are consumed and
// written, and handed back when the call ends.
struct cursor {
    const unsigned char *in;
    size_t in_left;
    unsigned char *out;
    size_t out_left;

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

// The group a non-identical character gets when that is nothing or one inc
// that needs no conversion: the fast loop then finishes the character
// itself, as finish_char would (choose_non_identical_group: discard, else
// the target's replacement unless hex escapes or a loaded transliteration
// apply). Any other handling is finish_char's, and so is every such
// character of a descriptor that stops before them. Chosen at the first
// such character of a call, from its behaviour word, its stop and its
// target table, which a call cannot change.
struct non_identical_in_loop {
    enum class kind : uint8_t { unchosen, general_path, nothing, one_inc };
    kind how = kind::unchosen;
    uint32_t inc = INC_NONE;  // for one_inc

    non_identical_in_loop() = default;
    non_identical_in_loop(uint32_t flags, const encoding_desc *to, bool translit_loaded, bool stops)
        : how(choose(flags, to, translit_loaded, stops)),
          inc(how == kind::one_inc ? to->non_id_chars[0] : INC_NONE) {}

  private:
    static kind choose(uint32_t flags, const encoding_desc *to, bool translit_loaded, bool stops) {
        if (stops) {
            return kind::general_path;
        }
        if ((flags & BEH_NON_ID_DISCARD) != 0) {
            return kind::nothing;
        }
        if ((flags & BEH_NON_ID_TO_HEX) != 0 ||
            ((flags & BEH_NON_ID_TRANSLIT) != 0 && translit_loaded)) {
            return kind::general_path;
        }
        switch (to->non_id_chars_len) {
            case 0:
                return kind::nothing;
            case UCS4_SIZE:
                return kind::one_inc;
            default:
                return kind::general_path;
        }
    }
};

// The target's incs of the characters hex escapes are written with, each
// looked up at its first use in a call: the incs of a prefix and of the 16
// digits, INC_NONE until then. Only `cleared` is set before the first
// escape, which fills them, so that a call without one pays nothing.
struct escape_incs {
    bool cleared;
    std::array<uint32_t, HEX_PREFIX_CHARS> illegal_prefix;
    std::array<uint32_t, HEX_PREFIX_CHARS> non_id_prefix;
    std::array<uint32_t, 16> digits;

    escape_incs() : cleared(false) {}
};

// One conversion or flush call: the record, its tables, the read and write
// slots the record's wide-character settings choose, and how the fast loop
// finishes a non-identical character.
struct call : cursor {
    generic_iconv_state *st;
    const encoding_desc *from;
    const encoding_desc *to;
    read_fn read;
    output_fn output;
    non_identical_in_loop non_identical{};
    escape_incs escapes{};

    bool flag(uint32_t bit) const { return (st->flags & bit) != 0; }

    const non_identical_in_loop &non_identical_handling() {
        if (non_identical.how == non_identical_in_loop::kind::unchosen) {
            non_identical = non_identical_in_loop(st->flags, to, st->translit_fn != nullptr,
                                                  st->stop_before_non_id != 0);
        }
        return non_identical;
    }
};

// What a pass over the input did: go on with the next character, end the
// call, or take the character at the input through the hex-escape lookahead
// of the general path.
enum class step { next, stop, look_ahead };

// How the per-character step left a character. Only `written` consumed it.
enum class char_outcome {
    written,
    special_read,  // a read error, NUL, or an inc that carries no character
    escape_start,  // may start an escape that restoration turns back into a byte
    no_ucs4,       // illegal input
    other_group,   // no target inc, or more than one
    no_room,       // the write failed or reported E2BIG: the call ends
};

// What is not a character for the step: a read error, NUL, or an inc that
// carries no character.
inline bool is_special_read(const generic_iconv_state *st, uint32_t inc) {
    return st->_errno != 0 || inc == INC_NUL || inc == INC_NONE;
}

// A writer that failed must have recorded E2BIG; one that did not still ends
// the call for lack of room.
inline void record_failed_write(generic_iconv_state *st) {
    if (st->_errno == 0) {
        st->_errno = E2BIG;
    }
}

// The incs that can start an escape in this call, INC_NONE for a prefix whose
// restoration is off: the reader never delivers INC_NONE as a character.
struct escape_starts {
    uint32_t illegal = INC_NONE;
    uint32_t non_id = INC_NONE;

    escape_starts() = default;
    explicit escape_starts(const call &c)
        : illegal(c.flag(BEH_ILLEGAL_FROM_HEX) ? c.from->illegal_prefix[0] : INC_NONE),
          non_id(c.flag(BEH_NON_ID_FROM_HEX) ? c.from->non_id_prefix[0] : INC_NONE) {}

    bool may_start(uint32_t inc) const { return inc == illegal || inc == non_id; }
};

// The general path's handling of a character the per-character step left
// unwritten (any outcome but `written`): problem characters, groups of other
// than one inc, the end of the call.
[[gnu::noinline]] step finish_char(call &c, char_outcome outcome, char_work &w);

}  // namespace generic_engine

#endif  // GENERIC_ICONV_ENGINE_CALL_H
