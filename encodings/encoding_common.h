// Shared by the engine and every encoding: the inc, the method table, the
// replacement constants and the assertion that stays on in release builds.
#ifndef ENCODINGS_ENCODING_COMMON_H
#define ENCODINGS_ENCODING_COMMON_H

#include <stddef.h>
#include <stdint.h>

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

}  // extern "C"

// What the reading and writing structs of an encoding leave out: the
// optional slots, null. A struct derives from its side's defaults and names
// the slots it has (make_desc below).
struct side_defaults {
    static constexpr decltype(encoding_desc::init_udata) init_udata = nullptr;
    static constexpr decltype(encoding_desc::save_udata) save_udata = nullptr;
    static constexpr decltype(encoding_desc::restore_udata) restore_udata = nullptr;
};

struct reading_defaults : side_defaults {
    static constexpr decltype(encoding_desc::read_wchar) read_wchar = nullptr;
};

struct writing_defaults : side_defaults {
    static constexpr decltype(encoding_desc::output_wchar) output_wchar = nullptr;
    static constexpr decltype(encoding_desc::output_reset) output_reset = nullptr;
};

// The reading side of a table that only writes.
struct no_reading : reading_defaults {
    static constexpr decltype(encoding_desc::read_char) read_char = nullptr;
    static constexpr decltype(encoding_desc::inc_to_ucs4) inc_to_ucs4 = nullptr;
};

// The writing side of a table that only reads.
struct no_writing : writing_defaults {
    static constexpr decltype(encoding_desc::ucs4_to_inc) ucs4_to_inc = nullptr;
    static constexpr decltype(encoding_desc::output_char) output_char = nullptr;
};

static_assert(sizeof(encoding_desc) == 17 * sizeof(void *), "encoding_desc has 17 word slots");
static_assert(sizeof(void *) == sizeof(size_t), "each slot is one machine word");

// The inc: a character's bytes packed first byte most significant.
constexpr uint32_t INC_NUL = 0;
constexpr uint32_t INC_NONE = 0xFFFFFFFFu;  // no character was read
constexpr size_t UCS4_SIZE = sizeof(uint32_t);
constexpr size_t MAX_INC_BYTES = 4;

inline uint32_t mb_to_inc(const unsigned char *mb, size_t len) {
    ICV_ASSERT(len <= 4);
    uint32_t inc = 0;
    for (size_t i = 0; i < len; ++i) {
        inc = (inc << 8) + mb[i];
    }
    return inc;
}

namespace {

// Each unit that includes this header gets its own read-only copy.
constexpr uint32_t GENERIC_UCS4_NON_ID_CHARS[] = {0x3F};                              // "?"
constexpr uint32_t GENERIC_NON_ID_UCS4_REPLACE_PREFIX[] = {0x4E, 0x49, 0x2D, 0x2D};   // "NI--"
constexpr uint32_t GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX[] = {0x49, 0x4C, 0x2D, 0x2D};  // "IL--"

constexpr size_t HEX_PREFIX_CHARS = 4;

// Digit value of "0"-"9", "A"-"F" and "a"-"f"; -1 for every other code.
inline int32_t ascii_hex_to_int(uint32_t code) {
    if (code >= '0' && code <= '9') {
        return static_cast<int32_t>(code - '0');
    }
    if (code >= 'A' && code <= 'F') {
        return static_cast<int32_t>(code - 'A' + 10);
    }
    if (code >= 'a' && code <= 'f') {
        return static_cast<int32_t>(code - 'a' + 10);
    }
    return -1;
}

// An encoding's table made from the structs its fast loops are compiled for
// (generic_iconv/fast_loop.h), so that the slots a table holds and the
// functions a loop calls by name cannot differ. The private data serves both
// sides: a table's init_udata, save_udata and restore_udata are those of the
// side that names them, and two sides that name them name the same.
template <class Reading, class Writing>
constexpr encoding_desc make_desc() {
    static_assert(Reading::init_udata == nullptr || Writing::init_udata == nullptr ||
                      Reading::init_udata == Writing::init_udata,
                  "the sides of a table keep the same private data");
    constexpr auto either = [](auto reading_slot, auto writing_slot) {
        return reading_slot != nullptr ? reading_slot : writing_slot;
    };
    return encoding_desc{
        .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,
        .non_id_chars_len = sizeof(GENERIC_UCS4_NON_ID_CHARS),
        .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
        .non_id_prefix_len = sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
        .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
        .illegal_prefix_len = sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
        .hex_digit_value = ascii_hex_to_int,
        .init_udata = either(Reading::init_udata, Writing::init_udata),
        .save_udata = either(Reading::save_udata, Writing::save_udata),
        .restore_udata = either(Reading::restore_udata, Writing::restore_udata),
        .read_char = Reading::read_char,
        .read_wchar = Reading::read_wchar,
        .output_char = Writing::output_char,
        .output_wchar = Writing::output_wchar,
        .output_reset = Writing::output_reset,
        .inc_to_ucs4 = Reading::inc_to_ucs4,
        .ucs4_to_inc = Writing::ucs4_to_inc,
    };
}

}  // namespace

#endif  // ENCODINGS_ENCODING_COMMON_H
