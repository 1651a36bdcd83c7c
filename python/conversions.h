// The conversions the extension offers: the codec's, with Python's error
// handling, and those with the modules' own behaviour words.
#ifndef PYTHON_CONVERSIONS_H
#define PYTHON_CONVERSIONS_H

#include "python/python_api.h"

#include "python/byte_builder.h"
#include "python/driven_module.h"

namespace big5plus {

// text (a str) to BIG5+ under the handler `errors` (null: strict); a new
// bytes object, or null with the exception set.
PyObject *codec_encode(family &modules, PyObject *text, const char *errors);

// in[0, length) of BIG5+ to a str under `errors`. With final false a
// character the input ends in the middle of is left; *consumed says where
// the text decoded ends.
PyObject *codec_decode(family &modules, const char *in, Py_ssize_t length, const char *errors,
                       bool final, Py_ssize_t *consumed);

// What a lone surrogate becomes, which UTF-8 cannot carry to the module.
enum class illegal_choice { stop, discard, replace, hex };

// text to BIG5+ through UTF-8%BIG5+ with the behaviour word; lone
// surrogates (stop, discard or replace) as `illegal` says.
PyObject *encode_with_behaviour(family &modules, PyObject *text, unsigned behaviour,
                                illegal_choice illegal);

// BIG5+ to a str through BIG5+%UTF-8 with the behaviour word; `illegal`
// also says what becomes of a character the input ends inside of.
PyObject *decode_with_behaviour(family &modules, const char *in, Py_ssize_t length,
                                unsigned behaviour, illegal_choice illegal);

// Converts in[0, length) onto out, growing it while the module stops for
// room; returns the final call, its consumed the whole input taken. False
// with MemoryError set.
bool convert_growing(driven_module &module, const char *in, size_t length, byte_builder &out,
                     module_call *last);

}  // namespace big5plus

#endif  // PYTHON_CONVERSIONS_H
