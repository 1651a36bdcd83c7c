// A library whose transliterate calls a function nothing defines. Bound
// lazily, it loads, and the call ends the process (exit 127): the module
// must bind every symbol at load time and so count it as absent.
#include <stddef.h>
#include <stdint.h>

extern "C" {

int translit_unresolved_nowhere(uint32_t *out, size_t *out_len, const uint32_t *ucs4,
                                size_t ucs4_len);

__attribute__((visibility("default"))) int transliterate(uint32_t *out, size_t *out_len,
                                                         const uint32_t *ucs4, size_t ucs4_len) {
    return translit_unresolved_nowhere(out, out_len, ucs4, ucs4_len);
}

}  // extern "C"
