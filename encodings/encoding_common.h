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

extern "C" {

struct generic_iconv_state;

// An encoding's read-only method table. The engine calls only the source-side
// slots on the source table and the target-side slots on the target table;
// optional slots may be null and are tested before every call.
struct encoding_desc {
    const uint32_t *non_id_chars;    // target: replacement characters
    size_t non_id_chars_len;         // in bytes
    const uint32_t *non_id_prefix;   // source: "NI--"
    size_t non_id_prefix_len;        // in bytes; not read
    const uint32_t *illegal_prefix;  // source: "IL--"
    size_t illegal_prefix_len;       // in bytes; not read
    int32_t (*hex_digit_value)(uint32_t code);
    int32_t (*init_udata)(void **udata);  // optional
    void (*save_udata)(void *udata);      // optional
    void (*restore_udata)(void *udata);   // optional
    int32_t (*read_char)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                         uint32_t *inc);
    int32_t (*read_wchar)(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                          uint32_t *inc);  // optional
    int32_t (*output_char)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                           size_t outbytesleft);
    int32_t (*output_wchar)(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                            size_t outbytesleft);  // optional
    int32_t (*output_reset)(generic_iconv_state *st, unsigned char *outbuf,
                            size_t outbytesleft);  // optional
    int32_t (*inc_to_ucs4)(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
    int32_t (*ucs4_to_inc)(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);
};

}  // extern "C"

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

}  // namespace

#endif  // ENCODINGS_ENCODING_COMMON_H
