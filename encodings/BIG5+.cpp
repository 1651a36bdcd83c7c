// BIG5+ codec: ASCII as single bytes, everything else as a lead byte 0x81-0xFE
// and a trail byte 0x40-0xFE. No private data, no shift states.
#include "encodings/BIG5+.h"

#include <errno.h>

#include <array>

#include "encodings/big5p_decode_tab.h"
#include "encodings/big5p_index.h"
#include "encodings/big5p_tab.h"
#include "generic_iconv/generic_iconv.h"

namespace {

// Bytes an inc occupies, from its highest non-zero byte; inc 0 is one NUL byte.
size_t inc_byte_count(uint32_t inc) {
    if ((inc & 0xFF000000u) != 0) {
        return 4;
    }
    if ((inc & 0x00FF0000u) != 0) {
        return 3;
    }
    if ((inc & 0x0000FF00u) != 0) {
        return 2;
    }
    return 1;
}

// The inc's count low-order bytes, most significant first: mb_to_inc reversed.
void inc_to_mb(uint32_t inc, size_t count, unsigned char *mb) {
    for (size_t i = 0; i < count; ++i) {
        mb[i] = static_cast<unsigned char>((inc >> (8 * (count - 1 - i))) & 0xFF);
    }
}

// Binary search over keys in strictly ascending order; null when key is absent.
const big5p_map_entry *find_big5p_entry(const big5p_map_entry *tab, size_t tab_len, uint32_t key) {
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(tab_len) - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (key < tab[mid].key) {
            hi = mid - 1;
        } else if (key > tab[mid].key) {
            lo = mid + 1;
        } else {
            return &tab[mid];
        }
    }
    return nullptr;
}

// The BIG5+ code of ucs4, or BIG5P_NO_CODE: the value of the entry
// find_big5p_entry finds in unicode_big5p_tab.
uint32_t unicode_big5p_code(uint32_t ucs4) {
    if (ucs4 >= BIG5P_INDEXED_CODE_POINTS) {
        return BIG5P_NO_CODE;
    }
    return unicode_big5p_key_index.codes[ucs4];
}

}  // namespace

int32_t read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    if (inbuf[0] < MSB) {
        *inc = inbuf[0];
        return 1;
    }
    if (!is_big5p_lead_byte(inbuf[0])) {
        st->_errno = EILSEQ;
        return 1;
    }
    if (inbytesleft < BIG5P_CODE_BYTES) {
        st->_errno = EINVAL;
        return 0;
    }
    // A bad trail byte is consumed with its lead byte: together they are the illegal unit.
    if (!is_big5p_trail_byte(inbuf[1])) {
        st->_errno = EILSEQ;
        return BIG5P_CODE_BYTES;
    }
    *inc = mb_to_inc(inbuf, BIG5P_CODE_BYTES);
    return BIG5P_CODE_BYTES;
}

int32_t output_big5p_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft) {
    size_t count = inc_byte_count(inc);
    if (count > outbytesleft) [[unlikely]] {
        st->_errno = E2BIG;
        return 0;
    }
    inc_to_mb(inc, count, outbuf);
    return static_cast<int32_t>(count);
}

// BIG5+ has no four-byte characters, so a four-byte inc (the all-ones "no
// character" inc among them) has no UCS-4 value. Only a lead byte with a trail
// byte is looked up, which also keeps the reverse stub's key 0 from matching.
int32_t big5p_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, const unsigned char *mb, size_t len) {
    ICV_ASSERT((mb && (len == 1 && *mb < MSB)) || len == 2 || len == 4);
    if (len == 1) {
        *ucs4 = mb[0];
        *ucs4_len = UCS4_SIZE;
        return UCS4_SIZE;
    }
    if (len != BIG5P_CODE_BYTES || !is_big5p_lead_byte(mb[0]) || !is_big5p_trail_byte(mb[1])) {
        return 0;
    }
    const big5p_map_entry *entry =
        find_big5p_entry(big5p_unicode_tab, BIG5P_UNICODE_TAB_LEN, mb_to_inc(mb, len));
    if (entry == nullptr) {
        return 0;
    }
    *ucs4 = entry->value;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

// Incs that big5p_to_ucs4 does not accept (a single byte from MSB up, three
// bytes) cannot come from read_big5p_char: they have no UCS-4 value.
int32_t big5p_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    std::array<unsigned char, MAX_INC_BYTES> mb{};
    size_t len = inc_byte_count(inc);
    inc_to_mb(inc, len, mb.data());
    bool accepted = (len == 1 && mb[0] < MSB) || len == 2 || len == 4;
    if (!accepted) {
        return 0;
    }
    return big5p_to_ucs4(ucs4, ucs4_len, mb.data(), len);
}

// Unlike read_big5p_char, a lead byte followed by an ASCII byte that completes
// no character is illegal alone: the ASCII byte is the next character. A
// trail byte from MSB up forms the code, which big5p_source_inc_to_ucs4
// rejects when it has no character: the two bytes are the illegal unit.
int32_t read_big5p_source_char(generic_iconv_state *st, const unsigned char *inbuf,
                               size_t inbytesleft, uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    const unsigned char first = inbuf[0];
    if (first < MSB) {
        *inc = first;
        return BIG5P_ASCII_BYTES;
    }
    if (!is_big5p_lead_byte(first)) [[unlikely]] {
        st->_errno = EILSEQ;
        return BIG5P_ASCII_BYTES;
    }
    if (inbytesleft < BIG5P_CODE_BYTES) [[unlikely]] {
        st->_errno = EINVAL;
        return 0;
    }
    const unsigned char second = inbuf[1];
    const bool completes =
        second < MSB ? big5p_ascii_trail_completes(first, second) : is_big5p_trail_byte(second);
    if (!completes) [[unlikely]] {
        st->_errno = EILSEQ;
        return static_cast<int32_t>(big5p_illegal_unit_bytes(inbuf, inbytesleft));
    }
    *inc = mb_to_inc(inbuf, BIG5P_CODE_BYTES);
    return BIG5P_CODE_BYTES;
}

// An inc from MSB up is a lead byte and a trail byte: no byte alone from MSB
// up is a character.
int32_t big5p_source_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    uint32_t code_point = inc;
    if (inc >= MSB) {
        code_point = big5p_decoded_code_point(inc);
        if (code_point == BIG5P_NO_CODE_POINT) [[unlikely]] {
            return 0;
        }
    }
    *ucs4 = code_point;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

size_t ucs4_to_big5p(unsigned char *mb, uint32_t ucs4) {
    if (ucs4 < MSB) {
        mb[0] = static_cast<unsigned char>(ucs4);
        return 1;
    }
    const uint32_t code = unicode_big5p_code(ucs4);
    if (code == BIG5P_NO_CODE) [[unlikely]] {
        return 0;
    }
    inc_to_mb(code, BIG5P_CODE_BYTES, mb);
    return BIG5P_CODE_BYTES;
}

// Only the first value of the run is mapped: one UCS-4 value gives one inc.
// The inc is what ucs4_to_big5p's bytes pack to: ASCII itself, else the
// index's two-byte code, lead byte most significant as it is stored.
int32_t ucs4_to_big5p_inc(uint32_t *inc, const uint32_t *ucs4, [[maybe_unused]] size_t ucs4_len) {
    const uint32_t value = *ucs4;
    if (value < MSB) {
        *inc = value;
        return UCS4_SIZE;
    }
    const uint32_t code = unicode_big5p_code(value);
    if (code == BIG5P_NO_CODE) [[unlikely]] {
        return 0;
    }
    *inc = code;
    return UCS4_SIZE;
}

extern "C" constinit const encoding_desc big5p_desc =
    make_desc<big5p_target_reading, big5p_writing>();

extern "C" constinit const encoding_desc big5p_source_desc =
    make_desc<big5p_reading, big5p_writing>();
