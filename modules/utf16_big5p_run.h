// The run of UTF-16 units that the fast loops of UTF-16LE%BIG5+ and
// UTF-16BE%BIG5+ convert without the per-character step: the blocks of
// UCS-2BE%BIG5+'s run (modules/ucs2be_big5p_run.h) in the module's byte
// order, four units a test or eight a byte shuffle, as the loader chooses.
//
// Those blocks convert only units that are not NUL (nor escape starts,
// restoration on) and are ASCII or have a code in the index, and, where the
// call writes one ASCII byte for them, characters BIG5+ lacks from U+0080 to
// U+D7FF. The UTF-16 reader reads each of those as UCS-2's does: its one
// unit is the character. What it reads otherwise the index holds no code
// for and the blocks stop before: the surrogates (a pair is one character
// beyond the BMP, which BIG5+ lacks, a lone one illegal), U+FEFF (no
// character), U+FFFE and U+FFFF (illegal). The reader has no private data:
// the name fixes the order.
#ifndef MODULES_UTF16_BIG5P_RUN_H
#define MODULES_UTF16_BIG5P_RUN_H

#include "encodings/UTF-16.h"
#include "modules/ucs2be_big5p_run.h"

namespace utf16_big5p {

static_assert(UTF16_UNIT_BYTES == ucs2be_big5p::UNIT_BYTES);

template <bool LittleEndian>
struct utf16_units {
    static constexpr bool little_endian = LittleEndian;

    static bool reads_in_order(const generic_iconv_state * /*st*/) { return true; }
};

template <bool LittleEndian>
using run = ucs2be_big5p::unit_run<utf16_units<LittleEndian>>;

}  // namespace utf16_big5p

#endif  // MODULES_UTF16_BIG5P_RUN_H
