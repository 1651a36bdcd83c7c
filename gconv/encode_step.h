// The step INTERNAL to BIG5PLUS through the INTERNAL%BIG5+ module, which
// reads glibc's internal form (UCS-4 in the host's byte order) itself, so
// that every character, those beyond the BMP included, reaches the module
// and its transliteration.
#ifndef GCONV_ENCODE_STEP_H
#define GCONV_ENCODE_STEP_H

#include <stddef.h>

#include "gconv/conventions.h"
#include "gconv/module_call.h"

namespace gconv_adapter {

// Converts the whole characters at *inptrp up to inend into *outptrp up to
// outend, moving both pointers as far as it converted; returns the step's
// status under glibc's conventions. irreversible may be null: glibc then
// wants no error handled.
int encode_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                    const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                    size_t *irreversible);

}  // namespace gconv_adapter

#endif  // GCONV_ENCODE_STEP_H
