#include "gconv/encode_step.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>

#include "encodings/unicode_scalar.h"
#include "generic_iconv/icv_contract.h"

namespace gconv_adapter {

namespace {

constexpr size_t INTERNAL_CHAR_BYTES = 4;
constexpr size_t STAGE_CHARS = 1024;
// A call's first piece is short and the next ones twice as long: a call
// that ends at a character BIG5+ lacks, which an application skipping each
// makes once for every one, stages little beyond it.
constexpr size_t FIRST_PIECE_CHARS = 16;
constexpr unsigned char BIG5P_QUESTION_MARK = 0x3F;

// INTERNAL characters as UTF-8, with where each one ends.
struct utf8_stage {
    std::array<unsigned char, STAGE_CHARS * UTF8_MAX_CHAR_BYTES> bytes;
    std::array<size_t, STAGE_CHARS> ends;
    size_t chars = 0;

    size_t offset(size_t char_index) const { return char_index == 0 ? 0 : ends[char_index - 1]; }
    // The characters in the first byte_count bytes, which end at a character.
    size_t chars_in(size_t byte_count) const {
        return static_cast<size_t>(
            std::upper_bound(ends.begin(), ends.begin() + chars, byte_count) - ends.begin());
    }
};

uint32_t internal_char(const unsigned char *in) {
    uint32_t value;
    memcpy(&value, in, sizeof value);
    return value;
}

// Stages up to `limit` characters from in on, up to the first that UTF-8
// cannot hold.
void stage_characters(const unsigned char *in, const unsigned char *inend, size_t limit,
                      utf8_stage &stage) {
    size_t len = 0;
    stage.chars = 0;
    while (stage.chars < limit && static_cast<size_t>(inend - in) >= INTERNAL_CHAR_BYTES) {
        uint32_t value = internal_char(in);
        // Values glibc's internal form can hold but UTF-8 cannot: characters
        // no encoding of this family has.
        if (!is_scalar_value(value)) {
            break;
        }
        len += append_utf8(value, stage.bytes.data() + len);
        stage.ends[stage.chars++] = len;
        in += INTERNAL_CHAR_BYTES;
    }
}

// How far one piece of staged characters went.
struct piece {
    size_t chars;
    size_t produced;
    size_t count;
    int status;
};

int behaviour_for(conventions how) {
    if (how.translit) {
        return BEH_NON_ID_TRANSLIT;
    }
    return how.ignore ? BEH_NON_ID_DISCARD : 0;
}

// The staged characters through the module. Without //TRANSLIT or //IGNORE
// glibc wants the call to end at the first character BIG5+ lacks: the
// module stops before it, with the characters before it converted.
piece convert_staged(borrowed_descriptor &cd, conventions how, const utf8_stage &stage,
                     unsigned char *out, size_t room) {
    const bool stops = !how.translit && !how.ignore;
    module_result r = cd.convert(behaviour_for(how), stage.bytes.data(), stage.offset(stage.chars),
                                 out, room, stops);
    int status = r.error == 0 ? __GCONV_OK : status_for_errno(r.error);
    return piece{stage.chars_in(r.consumed), r.produced, r.count, status};
}

// A value UTF-8 cannot hold, a character BIG5+ lacks: "?" for //TRANSLIT,
// skipped for //IGNORE, the end of the call otherwise.
int convert_unstageable(conventions how, const unsigned char **in, unsigned char **out,
                        unsigned char *outend, size_t *irreversible, bool *skipped) {
    if (!how.translit && !how.ignore) {
        return __GCONV_ILLEGAL_INPUT;
    }
    if (how.translit) {
        if (*out == outend) {
            return __GCONV_FULL_OUTPUT;
        }
        *(*out)++ = BIG5P_QUESTION_MARK;
    } else {
        *skipped = true;
    }
    ++*irreversible;
    *in += INTERNAL_CHAR_BYTES;
    return __GCONV_OK;
}

}  // namespace

int encode_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                    const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                    size_t *irreversible) {
    if (irreversible == nullptr) {
        how = conventions{false, false};
    }
    const unsigned char *in = *inptrp;
    unsigned char *out = *outptrp;
    size_t no_count = 0;
    if (irreversible == nullptr) {
        irreversible = &no_count;
    }
    const size_t irreversible_before = *irreversible;
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    utf8_stage stage;
    size_t piece_chars = FIRST_PIECE_CHARS;
    while (static_cast<size_t>(inend - in) >= INTERNAL_CHAR_BYTES) {
        stage_characters(in, inend, piece_chars, stage);
        piece_chars = std::min(piece_chars * 2, STAGE_CHARS);
        if (stage.chars == 0) {
            status = convert_unstageable(how, &in, &out, outend, irreversible, &skipped);
        } else {
            piece p = convert_staged(cd, how, stage, out, static_cast<size_t>(outend - out));
            in += p.chars * INTERNAL_CHAR_BYTES;
            out += p.produced;
            if (p.count != 0) {
                *irreversible += p.count;
                skipped = !how.translit;
            }
            status = p.status;
        }
        if (status != __GCONV_OK) {
            break;
        }
        status = __GCONV_EMPTY_INPUT;
    }
    if (status == __GCONV_EMPTY_INPUT && in != inend) {
        status = __GCONV_INCOMPLETE_INPUT;
    }
    // As glibc's own steps end: a call that transliterated ends with
    // __GCONV_OK, which also clears an earlier step's report of input it
    // skipped; one that skipped ends with __GCONV_ILLEGAL_INPUT.
    if (status == __GCONV_EMPTY_INPUT && *irreversible != irreversible_before) {
        status = skipped ? __GCONV_ILLEGAL_INPUT : __GCONV_OK;
    }
    *inptrp = in;
    *outptrp = out;
    return status;
}

}  // namespace gconv_adapter
