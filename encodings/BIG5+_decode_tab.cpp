// The BIG5+ to Unicode mapping table, whose entries
// encodings/BIG5+_decode_tab.inc holds (generated, with where they come from),
// and the codec's index over it.

#include "encodings/big5p_decode_tab.h"

constexpr big5p_map_entry big5p_decode_tab[BIG5P_DECODE_TAB_LEN] = {
#include "encodings/BIG5+_decode_tab.inc"
};

// The lookup's index, each code's code point, built from the table above by
// the compiler.
constexpr big5p_code_index big5p_decode_code_index = make_big5p_code_index(big5p_decode_tab);
static_assert(big5p_decode_code_index.covers_table,
              "codes ascend strictly, each a lead and a trail byte; "
              "code points in the BMP, above ASCII");
static_assert(ascii_trails_complete_as_declared(big5p_decode_code_index),
              "a lead byte and an ASCII byte have a code point where "
              "big5p_ascii_trail_completes says so");
