// The Unicode to BIG5+ mapping table, whose entries encodings/BIG5+_tab.inc
// holds (generated, with where they come from), and the codec's index over it.

#include "encodings/big5p_index.h"
#include "encodings/big5p_tab.h"

extern "C" constexpr big5p_map_entry unicode_big5p_tab[UNICODE_BIG5P_TAB_LEN] = {
#include "encodings/BIG5+_tab.inc"
};

// The BIG5+ to Unicode direction is not carried: one entry of zeros.
extern "C" const big5p_map_entry big5p_unicode_tab[BIG5P_UNICODE_TAB_LEN] = {{0, 0}};

// The lookup's index, each BMP code point's code, built from the table above
// by the compiler.
constexpr big5p_key_index unicode_big5p_key_index = make_big5p_key_index(unicode_big5p_tab);
static_assert(unicode_big5p_key_index.covers_table,
              "keys ascend strictly, all in the BMP; codes are two bytes");
