// The call contract of the optional transliteration library, shared by the
// engine and the library so that both agree on the buffer's capacity.
#ifndef GENERIC_ICONV_TRANSLIT_H
#define GENERIC_ICONV_TRANSLIT_H

#include <stddef.h>
#include <stdint.h>

// UCS-4 values the engine's buffer holds. The longest compatibility
// decomposition in the BMP (U+FDFA) is 18 characters long.
#define TRANSLIT_BUF_CHARS 32
#define TRANSLIT_BUF_BYTES (TRANSLIT_BUF_CHARS * 4)

#define TRANSLIT_SYMBOL "transliterate"

#ifdef __cplusplus
extern "C" {
#endif

// Writes the simpler form of the UCS-4 run into out (at most TRANSLIT_BUF_BYTES
// bytes, a multiple of 4) and its length into *out_len; returns 0 when there is
// none.
typedef int (*translit_fn_t)(uint32_t *out, size_t *out_len, const uint32_t *ucs4, size_t ucs4_len);

// Where the engine loads the library from. Every build of the module links
// one generated unit that defines it (modules/variants.cmake), so the engine
// compiles once for all of them. Hidden: not part of the module's interface.
__attribute__((visibility("hidden"))) extern const char ICV_TRANSLIT_LIBRARY_PATH[];

#ifdef __cplusplus
}
#endif

#endif  // GENERIC_ICONV_TRANSLIT_H
