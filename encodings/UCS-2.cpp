// UCS-2 codec: one 16-bit code unit per character, no surrogate pairs. Written
// for either byte order; UCS-2BE always decides big-endian.
#include "encodings/UCS-2.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <bit>

#include "encodings/unicode_scalar.h"
#include "generic_iconv/generic_iconv.h"

namespace {

// The private data must have gone through init_unicode_udata first; a null pointer stops at the
// assertion instead of being read.
unicode_udata *ucs2_udata(void *udata) {
    ICV_ASSERT(udata != NULL);
    return static_cast<unicode_udata *>(udata);
}

bool is_endian_set(const unicode_udata *u) {
    return udata_field(u, UDATA_ENDIAN_SET_SHIFT) != 0;
}

bool is_little_endian(const unicode_udata *u) {
    return udata_field(u, UDATA_LITTLE_ENDIAN_SHIFT) != 0;
}

bool is_bom_written(const unicode_udata *u) {
    return udata_field(u, UDATA_BOM_WRITTEN_SHIFT) != 0;
}

// U+FEFF counts as a character here; only the reader gives the mark a meaning.
bool is_ucs2_character(uint32_t value) {
    // The one upper bound rejects U+FFFE, U+FFFF and everything beyond the BMP, so
    // ucs4_to_ucs2_inc can pass any 32-bit value: 0x1F600 fails here and is never cut to 16 bits.
    return value < UNICODE_FIRST_BMP_NONCHARACTER && !is_surrogate(value);
}

// One 16-bit load, swapped unless the order is the machine's own.
uint32_t unit_from_bytes(const unsigned char *bytes, bool little_endian) {
    uint16_t unit;
    // Copied rather than read through a cast pointer, because the input may start at an odd
    // address.
    memcpy(&unit, bytes, sizeof(unit));
    // On a little-endian machine the big-endian bytes 4E 2D load as 0x2D4E and are swapped to
    // 0x4E2D.
    if (little_endian != (std::endian::native == std::endian::little)) {
        unit = __builtin_bswap16(unit);
    }
    return unit;
}

void unit_to_bytes(uint32_t unit, bool little_endian, unsigned char *bytes) {
    auto high = static_cast<unsigned char>((unit >> 8) & 0xFF);
    auto low = static_cast<unsigned char>(unit & 0xFF);
    bytes[0] = little_endian ? low : high;
    bytes[1] = little_endian ? high : low;
}

}  // namespace

void assign_endianness(unicode_udata *u) {
    set_udata_field(u, UDATA_ENDIAN_SET_SHIFT, 1);
    set_udata_field(u, UDATA_LITTLE_ENDIAN_SHIFT, 0);
    set_udata_field(u, UDATA_BOM_WRITTEN_SHIFT, 1);
}

// The encoding's name fixes the order; no input, a mark included, changes it.
void detect_endianness([[maybe_unused]] unicode_udata *u,
                       [[maybe_unused]] const unsigned char *inbuf) {}

// The default goes in first so that detection, which runs second, would have the last word.
void set_endianness(unicode_udata *u, const unsigned char *inbuf) {
    assign_endianness(u);
    detect_endianness(u, inbuf);
}

// Returns 1, or -1 with errno set when allocation fails, in which case *udata stays null. The
// block comes from malloc, so it must be released with free.
int32_t init_unicode_udata(void **udata) {
    if (*udata == NULL) {
        void *block = malloc(sizeof(unicode_udata));
        if (block == NULL) {
            errno = ENOMEM;
            return -1;
        }
        // The bits beyond the three fields are ours to define: start them at 0.
        *static_cast<unicode_udata *>(block) = unicode_udata{};
        *udata = block;
    }
    // A block that already exists arrives here too: calling again restarts its state without
    // allocating.
    unicode_udata *u = ucs2_udata(*udata);
    set_udata_field(u, UDATA_ENDIAN_SET_SHIFT, 0);
    set_udata_field(u, UDATA_LITTLE_ENDIAN_SHIFT, 0);
    set_udata_field(u, UDATA_BOM_WRITTEN_SHIFT, 0);
    return 1;
}

// Returns the bytes the unit takes up, with *inc set to the unit or to INC_NONE for a mark. An
// illegal unit also returns two bytes, told apart by EILSEQ; 0 with EINVAL means a single byte is
// left.
int32_t read_ucs2_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < UCS2_UNIT_BYTES) [[unlikely]] {
        st->_errno = EINVAL;
        return 0;
    }
    unicode_udata *u = ucs2_udata(st->from_enc_udata);
    if (!is_endian_set(u)) [[unlikely]] {
        set_endianness(u, inbuf);
    }
    uint32_t unit = unit_from_bytes(inbuf, is_little_endian(u));
    // Every unit below the surrogates is a character: one compare on the
    // common path.
    if (unit >= UNICODE_FIRST_SURROGATE) [[unlikely]] {
        // Has to come before the character test, which accepts U+FEFF and would let the mark
        // through as text.
        if (unit == UNICODE_BYTE_ORDER_MARK) {
            *inc = INC_NONE;
            return UCS2_UNIT_BYTES;
        }
        if (!is_ucs2_character(unit)) {
            st->_errno = EILSEQ;
            return UCS2_UNIT_BYTES;
        }
    }
    // With an error already pending in the state, the unit is still counted but *inc is left
    // alone.
    if (st->_errno == 0) {
        *inc = unit;
    }
    return UCS2_UNIT_BYTES;
}

int32_t output_ucs2_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                         size_t outbytesleft) {
    unicode_udata *u = ucs2_udata(st->to_enc_udata);
    if (!is_endian_set(u)) {
        assign_endianness(u);
    }
    bool little_endian = is_little_endian(u);
    size_t needed = is_bom_written(u) ? UCS2_UNIT_BYTES : 2 * UCS2_UNIT_BYTES;
    // Room for everything is checked before the first byte is written, so E2BIG leaves the output
    // untouched and the call can be repeated with a larger buffer.
    if (outbytesleft < needed) {
        st->_errno = E2BIG;
        return 0;
    }
    if (!is_bom_written(u)) {
        unit_to_bytes(UNICODE_BYTE_ORDER_MARK, little_endian, outbuf);
        set_udata_field(u, UDATA_BOM_WRITTEN_SHIFT, 1);
        outbuf += UCS2_UNIT_BYTES;
    }
    unit_to_bytes(inc, little_endian, outbuf);
    return static_cast<int32_t>(needed);
}

int32_t output_ucs2be_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                           size_t outbytesleft) {
    if (outbytesleft < UCS2_UNIT_BYTES) [[unlikely]] {
        st->_errno = E2BIG;
        return 0;
    }
    // Only the low 16 bits of inc are written; ucs4_run_to_ucs2_inc lets no larger value through.
    unit_to_bytes(inc, false, outbuf);
    return UCS2_UNIT_BYTES;
}

// A mark gives -1, not 0, and leaves both outputs unset.
int32_t ucs2_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    if (inc == INC_NONE) {
        return -1;
    }
    *ucs4 = inc;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

int32_t ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len == sizeof(unsigned));
    if (!is_ucs2_character(*ucs4)) {
        return 0;
    }
    *inc = *ucs4;
    return UCS4_SIZE;
}

// Passing on the length of one value satisfies the exact-length assertion in ucs4_to_ucs2_inc,
// however long the run; the result counts that one value alone.
int32_t ucs4_run_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len) {
    ICV_ASSERT(ucs4_len >= UCS4_SIZE);
    return ucs4_to_ucs2_inc(inc, ucs4, UCS4_SIZE);
}

// constinit makes the compiler reject the table unless it is built at compile time, so it is ready
// before any startup code runs.
extern "C" constinit const encoding_desc ucs2be_desc =
    make_desc<ucs2be_reading, ucs2_marked_writing>();

extern "C" constinit const encoding_desc ucs2be_target_desc =
    make_desc<no_reading, ucs2be_writing>();
