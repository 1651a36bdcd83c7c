// The step BIG5PLUS to INTERNAL through the BIG5+%INTERNAL module, which
// writes glibc's internal form (UCS-4 in the host's byte order) itself.
#ifndef GCONV_DECODE_STEP_H
#define GCONV_DECODE_STEP_H

#include <stddef.h>

#include "gconv/conventions.h"
#include "gconv/module_call.h"

namespace gconv_adapter {

// Converts the characters at *inptrp up to inend into *outptrp up to
// outend, moving both pointers as far as it converted; returns the step's
// status under glibc's conventions. irreversible may be null: glibc then
// wants no error handled. The same input and room always end at the same
// place, which the undoing of a round relies on.
int decode_to_internal(borrowed_descriptor &cd, conventions how, const unsigned char **inptrp,
                       const unsigned char *inend, unsigned char **outptrp, unsigned char *outend,
                       size_t *irreversible);

}  // namespace gconv_adapter

#endif  // GCONV_DECODE_STEP_H
