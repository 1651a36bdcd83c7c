// Loading the optional transliteration library: an open binds the record to
// the library's transliterate, if there is one, and its close lets go of
// what that took. docs/engine.md says how the library is found.
#ifndef GENERIC_ICONV_TRANSLIT_LOADING_H
#define GENERIC_ICONV_TRANSLIT_LOADING_H

#include "generic_iconv/icv_types.h"

namespace generic_engine {

// Sets translit_fn when the library has a transliterate function, and
// translit_lib when the record holds a handle on it. The library is
// optional: errno and dlerror() are left as they were, whatever happens.
void bind_transliteration(generic_iconv_state *st);

// Releases the handle bind_transliteration took, if it took one; errno is
// left as it was.
void unbind_transliteration(generic_iconv_state *st);

}  // namespace generic_engine

#endif  // GENERIC_ICONV_TRANSLIT_LOADING_H
