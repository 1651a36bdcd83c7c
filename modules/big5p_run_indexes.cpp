// The runs' indexes, built by the compiler from the entries of the two
// mapping tables, which this unit includes as the tables' own units do: the
// runs alone read them, so the encodings carry none of them.
#include "modules/big5p_decoded_bytes.h"
#include "modules/big5p_unit_bytes.h"

namespace {

constexpr big5p_map_entry encoding_entries[UNICODE_BIG5P_TAB_LEN] = {
#include "encodings/BIG5+_tab.inc"
};

constexpr big5p_map_entry decoding_entries[BIG5P_DECODE_TAB_LEN] = {
#include "encodings/BIG5+_decode_tab.inc"
};

constexpr big5p_code_index decoding_index = make_big5p_code_index(decoding_entries);
static_assert(decoding_index.covers_table, "as the codec's index, built from the same entries");

}  // namespace

// For the runs writing BIG5+ (UTF-8, UTF-16 and UCS-4), and indexed by the
// unit as UCS-2BE input holds it for UCS-2BE%BIG5+'s.
constexpr big5p_unit_bytes unicode_big5p_unit_bytes = make_big5p_unit_bytes(encoding_entries);
static_assert(stores_no_bytes_for_non_characters(unicode_big5p_unit_bytes),
              "no bytes for NUL, surrogates, the byte-order mark, U+FFFE or U+FFFF");
constexpr big5p_unit_bytes unicode_big5p_unit_bytes_by_loaded_unit =
    make_big5p_unit_bytes_by_loaded_unit(unicode_big5p_unit_bytes);

// What BIG5+%UTF-8 and BIG5+%UCS-2BE (and BIG5+%INTERNAL, from the UCS-2BE
// bytes) write for each character, for their runs.
constexpr big5p_utf8_bytes big5p_decoded_utf8_bytes = make_big5p_utf8_bytes(decoding_index);
constexpr big5p_ucs2be_bytes big5p_decoded_ucs2be_bytes = make_big5p_ucs2be_bytes(decoding_index);
