// The engine's ground floor: the per-descriptor record, an encoding's method
// table, the inc, and the assertion and visibility macros. It includes no
// other header of the project but the transliteration contract, so the
// engine and every encoding build on it alike.
#ifndef GENERIC_ICONV_ICV_TYPES_H
#define GENERIC_ICONV_ICV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "generic_iconv/translit.h"

// The C library's assertion-failure routine; <assert.h> hides it under NDEBUG.
extern "C" [[noreturn]] void __assert_fail(const char *assertion, const char *file,
                                           unsigned int line, const char *function) noexcept;

// Invariants and caller preconditions: expression, file, line and function go
// to the C library's assertion-failure routine, whatever NDEBUG says.
#define ICV_ASSERT(expr) \
    ((expr) ? static_cast<void>(0) : __assert_fail(#expr, __FILE__, __LINE__, __func__))

#define ICV_EXPORT __attribute__((visibility("default")))
// Tables every module links and none exports: no export list can name them.
#define ICV_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

struct generic_iconv_state;

// An encoding's read-only method table. The engine calls only the source-side
// slots on the source table and the target-side slots on the target table;
// optional slots may be null and are tested before every call.
//
// A codec reports an error by storing an errno code in the record's _errno
// (E2BIG, EINVAL or EILSEQ, nothing else) and finds its private data in the
// record's from_enc_udata (source side) or to_enc_udata (target side). No
// slot allocates during a conversion call, reads or writes outside the
// buffer and count it is given, or touches errno (init_udata excepted).
struct encoding_desc {
    // Target: the replacement characters, read both as target incs (a
    // non-identical character) and as UCS-4 values put through ucs4_to_inc
    // (illegal input), so each must read the same either way.
    const uint32_t *non_id_chars;
    size_t non_id_chars_len;  // in bytes
    // Source: the four characters "NI--" and "IL--" that start the escapes
    // restoration turns back into bytes. The lengths are not read.
    const uint32_t *non_id_prefix;
    size_t non_id_prefix_len;  // in bytes
    const uint32_t *illegal_prefix;
    size_t illegal_prefix_len;  // in bytes

    // Source: the digit value of a character of the source, 0-15 for "0"-"9",
    // "A"-"F" and "a"-"f", -1 for any other.
    int32_t (*hex_digit_value)(uint32_t code);

    // Either side, optional. Sets the private data to its initial state,
    // allocating it with malloc first when *udata is null (the engine frees
    // it with free). Called at open and at every reset. Returns > 0, or <= 0
    // with errno set (ENOMEM) when it cannot allocate.
    int32_t (*init_udata)(void **udata);
    // Either side, optional: a snapshot of the private data, and its
    // rollback. The engine saves before each source character is read and
    // before each group of target incs is written; it restores the source
    // when a call ends with an error or a lookahead is taken back, and the
    // target when a group could not be written whole.
    void (*save_udata)(void *udata);
    void (*restore_udata)(void *udata);

    // Source. Reads one character from inbuf (inbytesleft >= 1; *inc preset
    // to INC_NONE) and returns the bytes it occupies:
    //   - a character: its inc in *inc, > 0;
    //   - a unit that carries no character (a byte-order mark): INC_NONE
    //     left in *inc, its length;
    //   - the input ends inside a character: EINVAL, 0;
    //   - bytes that are no character: EILSEQ, the length of the bad unit,
    //     which an illegal-input option skips. *inc is not used on error.
    int32_t (*read_char)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                         uint32_t *inc);
    // Source, optional: read_char for a record with from_wchar set.
    int32_t (*read_wchar)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                          uint32_t *inc);
    // Target. Writes the inc's bytes (inc 0 as the encoding's NUL) and
    // returns their count, >= 1. When they do not fit: writes nothing,
    // stores E2BIG, returns 0; the engine's rollback relies on that. A
    // writer that stores E2BIG after writing keeps its bytes written and
    // ends the call with the character unconsumed.
    int32_t (*output_char)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                           size_t outbytesleft);
    // Target, optional: output_char for a record with to_wchar set.
    int32_t (*output_wchar)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                            size_t outbytesleft);
    // Target, optional: writes what returns the encoding to its initial
    // shift state and returns its count; stores E2BIG when it does not fit.
    // Called only by a flush.
    int32_t (*output_reset)(generic_iconv_state *st, unsigned char *outbuf, size_t outbytesleft);
    // Source. The inc's UCS-4 values into ucs4 (room for four), their length
    // in bytes into *ucs4_len; returns > 0, or <= 0 when the inc has no
    // UCS-4 value (illegal input).
    int32_t (*inc_to_ucs4)(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
    // Target. Target incs for the UCS-4 run (ucs4_len bytes) into inc;
    // returns their length in bytes, 4 per inc, or <= 0 when the target has
    // no identical character (non-identical). One UCS-4 value must give one
    // inc and return 4: escapes and transliteration rely on it.
    int32_t (*ucs4_to_inc)(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
};

constexpr size_t HEX_SEQUENCE_CHARS = 6;  // prefix of four, two digits

struct generic_iconv_state {
    int32_t _errno;         // error recorded during the current call
    uint32_t flags;         // behaviour word
    size_t non_id_count;    // non-identical conversions of the current call
    int32_t from_wchar;     // never set
    int32_t to_wchar;       // never set
    int32_t reserved_word;  // never set; reported by CTL_GET_RESERVED
    const encoding_desc *from_enc;
    const encoding_desc *to_enc;
    translit_fn_t translit_fn;
    void *from_enc_udata;                        // owned, freed with free()
    void *to_enc_udata;                          // owned, freed with free()
    void *translit_lib;                          // owned dlopen handle
    int32_t via_iconvstr;                        // set while serving a one-shot string conversion
    uint32_t hex_match_buf[HEX_SEQUENCE_CHARS];  // incs of an unresolved escape
    size_t hex_match_len;
    int32_t stop_before_non_id;  // CTL_SET_STOP_BEFORE_NON_ID: a call stops before such a character
    uint32_t non_id_passes;      // CTL_PASS_NON_ID: how many more it converts first
};

}  // extern "C"

static_assert(sizeof(encoding_desc) == 17 * sizeof(void *), "encoding_desc has 17 word slots");
static_assert(sizeof(void *) == sizeof(size_t), "each slot is one machine word");

// The inc: a character's bytes packed first byte most significant.
constexpr uint32_t INC_NUL = 0;
constexpr uint32_t INC_NONE = 0xFFFFFFFFu;  // no character was read
constexpr size_t UCS4_SIZE = sizeof(uint32_t);
constexpr size_t MAX_INC_BYTES = 4;

#endif  // GENERIC_ICONV_ICV_TYPES_H
