// The transliteration table: entries sorted by code point, each naming its
// form as a run of values in a pool that forms share.
#ifndef IDEOXLAT_IDEOXLAT_TAB_H
#define IDEOXLAT_IDEOXLAT_TAB_H

#include <stddef.h>
#include <stdint.h>

struct ideoxlat_entry {
    uint16_t code;    // a BMP code point
    uint16_t offset;  // index of the form's first value in ideoxlat_pool
    uint8_t length;   // values in the form; 0 drops the character
};

extern const ideoxlat_entry ideoxlat_tab[];
extern const size_t ideoxlat_tab_len;
extern const uint32_t ideoxlat_pool[];
extern const size_t ideoxlat_pool_len;

#endif  // IDEOXLAT_IDEOXLAT_TAB_H
