// BIG5+ (Big5 Plus): the target encoding, and a source with its own table.
#ifndef ENCODINGS_BIG5P_H
#define ENCODINGS_BIG5P_H

#include <stddef.h>
#include <stdint.h>

#include "encodings/encoding_common.h"

extern "C" {
// The table UCS-2BE%BIG5+ exports. Its reading slots map no two-byte code
// (the reverse table it exports is a stub); that module reads no BIG5+.
ICV_EXPORT extern const encoding_desc big5p_desc;
// BIG5+ as a source: big5p_desc's writing slots, and reading slots that map
// every code Encode::HanExtra decodes (big5p_reading). Not exported.
extern const encoding_desc big5p_source_desc;
}

constexpr unsigned char MSB = 0x80;
constexpr size_t BIG5P_ASCII_BYTES = 1;             // below MSB
constexpr size_t BIG5P_CODE_BYTES = 2;              // a lead byte and a trail byte
constexpr unsigned char BIG5P_NO_LEAD_BYTE = 0xFF;  // with MSB, never starts a character
constexpr unsigned char BIG5P_FIRST_LEAD_BYTE = MSB + 1;
constexpr unsigned char BIG5P_LAST_LEAD_BYTE = BIG5P_NO_LEAD_BYTE - 1;
constexpr unsigned char BIG5P_FIRST_TRAIL_BYTE = 0x40;
constexpr unsigned char BIG5P_LAST_TRAIL_BYTE = 0xFE;

constexpr bool is_big5p_lead_byte(unsigned char b) {
    return b >= BIG5P_FIRST_LEAD_BYTE && b <= BIG5P_LAST_LEAD_BYTE;
}

constexpr bool is_big5p_trail_byte(unsigned char b) {
    return b >= BIG5P_FIRST_TRAIL_BYTE && b <= BIG5P_LAST_TRAIL_BYTE;
}

// Lead bytes whose codes all have trail bytes 0x80-0xA0 (the BIG5+ to Unicode
// table checks it where the compiler builds its index).
constexpr bool is_big5p_sparse_lead_byte(unsigned char b) {
    return (b >= 0x84 && b <= 0x8D) || (b >= 0xFA && b <= 0xFE);
}

// Whether an ASCII byte after a lead byte completes a character: a trail byte
// 0x40-0x7E after a lead byte with codes there.
constexpr bool big5p_ascii_trail_completes(unsigned char lead, unsigned char trail) {
    constexpr unsigned char ASCII_DEL = 0x7F;
    return trail >= BIG5P_FIRST_TRAIL_BYTE && trail < ASCII_DEL && !is_big5p_sparse_lead_byte(lead);
}

// The bytes of the illegal unit at `in` (`left` bytes, at least one), where a
// reader of BIG5+ found no character: a lead byte and the non-ASCII byte after
// it; any other byte alone, so that an ASCII byte after a broken lead byte is
// read for itself, as Big5's other decoders read it.
constexpr size_t big5p_illegal_unit_bytes(const unsigned char *in, size_t left) {
    return left >= BIG5P_CODE_BYTES && is_big5p_lead_byte(in[0]) && in[1] >= MSB
               ? BIG5P_CODE_BYTES
               : BIG5P_ASCII_BYTES;
}

int32_t read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc);
int32_t output_big5p_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft);
int32_t big5p_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);
int32_t ucs4_to_big5p_inc(uint32_t *inc, const uint32_t *ucs4, size_t ucs4_len);

// The reading side of big5p_source_desc: read_big5p_char, but for a lead
// byte followed by an ASCII byte that completes no character, where the lead
// byte alone is the illegal unit (big5p_illegal_unit_bytes); and the code
// point of every inc the BIG5+ to Unicode table has, 0 (illegal input) for a
// code without one.
int32_t read_big5p_source_char(generic_iconv_state *st, const unsigned char *inbuf,
                               size_t inbytesleft, uint32_t *inc);
int32_t big5p_source_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc);

// The reading slots of big5p_source_desc, which is made from them: a loop
// compiled for a module reading BIG5+ calls them by name.
struct big5p_reading : reading_defaults {
    static constexpr auto read_char = read_big5p_source_char;
    static constexpr auto inc_to_ucs4 = big5p_source_inc_to_ucs4;
};

// The reading slots of big5p_desc, which no module calls.
struct big5p_target_reading : reading_defaults {
    static constexpr auto read_char = read_big5p_char;
    static constexpr auto inc_to_ucs4 = big5p_inc_to_ucs4;
};

// The writing slots of big5p_desc and big5p_source_desc, which are made from
// them: a loop compiled for these tables calls them by name.
struct big5p_writing : writing_defaults {
    static constexpr auto ucs4_to_inc = ucs4_to_big5p_inc;
    static constexpr auto output_char = output_big5p_char;
    // UCS-4 0x01-0x7F is written as that byte (generic_iconv/fast_loop.h).
    static constexpr bool ascii_bytes = true;
};

// Bytes of one UCS-4 value into mb (room for MAX_INC_BYTES); their count, or 0.
size_t ucs4_to_big5p(unsigned char *mb, uint32_t ucs4);
// UCS-4 value of len BIG5+ bytes into *ucs4 and *ucs4_len; 4, or 0.
int32_t big5p_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, const unsigned char *mb, size_t len);

#endif  // ENCODINGS_BIG5P_H
