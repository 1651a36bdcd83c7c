// The most output one input character can take, for callers that size their
// output buffer so that a conversion call never stops for room. A module
// derives its own bound from its two encodings' character sizes.
#ifndef GENERIC_ICONV_OUTPUT_BOUND_H
#define GENERIC_ICONV_OUTPUT_BOUND_H

#include <stddef.h>

#include <algorithm>

#include "generic_iconv/generic_iconv.h"
#include "generic_iconv/translit.h"

struct output_bound {
    size_t input_unit_bytes;   // the source's smallest character
    size_t per_char;           // one input character, whatever the behaviour word
    size_t held;               // characters of an unfinished escape, written once it fails
    size_t ascii_char;         // one ASCII character of the target
    size_t input_char_bytes;   // the source's largest character
    size_t output_char_bytes;  // the target's largest character
};

// What the engine can write for one character: its own code, an escape of
// each of its bytes, a full transliteration buffer, or a replacement
// character. Escapes and replacements are ASCII characters of the target.
constexpr output_bound make_output_bound(size_t source_unit_bytes, size_t source_max_char_bytes,
                                         size_t target_max_char_bytes, size_t target_ascii_bytes) {
    const size_t escape = HEX_SEQUENCE_CHARS * source_max_char_bytes * target_ascii_bytes;
    const size_t transliteration = size_t{TRANSLIT_BUF_CHARS} * target_max_char_bytes;
    return output_bound{
        source_unit_bytes,
        std::max({target_max_char_bytes, escape, transliteration, target_ascii_bytes}),
        (HEX_SEQUENCE_CHARS - 1) * target_ascii_bytes,
        target_ascii_bytes,
        source_max_char_bytes,
        target_max_char_bytes,
    };
}

#endif  // GENERIC_ICONV_OUTPUT_BOUND_H
