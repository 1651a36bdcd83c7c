// _big5plus: the codec functions the package registers, and the
// conversions with the modules' behaviour words behind big5plus.encode and
// big5plus.decode. The package's __init__ names the folder of the modules.
#include "python/python_api.h"

#include <exception>
#include <memory>
#include <string_view>

#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/driven_module.h"

namespace big5plus {

namespace {

// Null until load succeeds; the codec functions borrow this one family, and m_free drops it with
// the module.
std::unique_ptr<family> loaded;

// Null comes with RuntimeError set, so a caller only has to return null in turn.
family *modules_or_raise() {
    if (!loaded) {
        PyErr_SetString(PyExc_RuntimeError, "the BIG5+ modules are not loaded");
    }
    return loaded.get();
}

// An optional `errors` argument: null for None or absent.
bool errors_argument(PyObject *const *args, Py_ssize_t nargs, Py_ssize_t index,
                     const char **errors) {
    *errors = nullptr;
    if (nargs <= index || args[index] == Py_None) {
        return true;
    }
    if (!PyUnicode_Check(args[index])) {
        PyErr_Format(PyExc_TypeError, "errors must be str or None, not %.50s",
                     Py_TYPE(args[index])->tp_name);
        return false;
    }
    *errors = PyUnicode_AsUTF8(args[index]);
    // The UTF-8 text belongs to the str object, which the caller's arguments keep alive during the
    // call. Null means that the str could not be encoded, with the exception set.
    return *errors != nullptr;
}

bool argument_count(const char *name, Py_ssize_t nargs, Py_ssize_t least, Py_ssize_t most) {
    if (nargs < least || nargs > most) {
        PyErr_Format(PyExc_TypeError, "%s() takes from %zd to %zd positional arguments (%zd given)",
                     name, least, most, nargs);
        return false;
    }
    return true;
}

// The result tuple of a codec function, stealing the converted object.
PyObject *codec_result(PyObject *converted, Py_ssize_t length) {
    // A failed conversion passes through with its exception, so callers can hand over their result
    // unchecked.
    if (converted == nullptr) {
        return nullptr;
    }
    PyObject *count = PyLong_FromSsize_t(length);
    PyObject *result = count != nullptr ? PyTuple_New(2) : nullptr;
    if (result == nullptr) {
        Py_DECREF(converted);
        Py_XDECREF(count);
        return nullptr;
    }
    PyTuple_SET_ITEM(result, 0, converted);
    PyTuple_SET_ITEM(result, 1, count);
    return result;
}

// encode(input, errors=None) -> (bytes, length): a str; anything else is
// converted with str() first, as CPython's multibyte codecs do.
PyObject *encode(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    const char *errors = nullptr;
    family *modules = modules_or_raise();
    if (modules == nullptr || !argument_count("encode", nargs, 1, 2) ||
        !errors_argument(args, nargs, 1, &errors)) {
        return nullptr;
    }
    // Both branches give an owned reference, so the one Py_DECREF below fits either.
    PyObject *text = PyUnicode_Check(args[0]) ? Py_NewRef(args[0]) : PyObject_Str(args[0]);
    if (text == nullptr) {
        return nullptr;
    }
    // The length counts the characters of the text after str(): for the int 123 it is 3.
    PyObject *result =
        codec_result(codec_encode(*modules, text, errors), PyUnicode_GET_LENGTH(text));
    Py_DECREF(text);
    return result;
}

// decode(data, errors=None, final=True) -> (str, bytes consumed).
PyObject *decode(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    const char *errors = nullptr;
    family *modules = modules_or_raise();
    if (modules == nullptr || !argument_count("decode", nargs, 1, 3) ||
        !errors_argument(args, nargs, 1, &errors)) {
        return nullptr;
    }
    int final = 1;
    // PyObject_IsTrue gives -1 when the object's truth test raises. This runs before the buffer is
    // taken, so there is nothing to release yet.
    if (nargs > 2 && (final = PyObject_IsTrue(args[2])) < 0) {
        return nullptr;
    }
    Py_buffer data;
    // The buffer stays held while an error handler may run, so a bytearray cannot be resized under
    // the decoder.
    if (PyObject_GetBuffer(args[0], &data, PyBUF_SIMPLE) < 0) {
        return nullptr;
    }
    Py_ssize_t consumed = 0;
    PyObject *text = codec_decode(*modules, static_cast<const char *>(data.buf), data.len, errors,
                                  final != 0, &consumed);
    PyBuffer_Release(&data);
    return codec_result(text, consumed);
}

// A word of an option and the behaviour bits it stands for; the converter's
// words (big5pconv --missing, --illegal, --restore).
struct named_bits {
    std::string_view name;
    unsigned bits;
};

// The first word of each table stands for no bits, and word_of uses its name to tell where the
// list of choices begins. The names must be null-terminated, as literals are, because word_of
// prints their data as C strings.
constexpr named_bits MISSING_WORDS[] = {
    {"replace", 0},
    {"discard", BEH_NON_ID_DISCARD},
    {"hex", BEH_NON_ID_TO_HEX},
    {"translit", BEH_NON_ID_TRANSLIT},
};
constexpr named_bits ILLEGAL_WORDS[] = {
    {"stop", 0},
    {"discard", BEH_ILLEGAL_DISCARD},
    {"replace", BEH_ILLEGAL_REPLACE},
    {"hex", BEH_ILLEGAL_TO_HEX},
};
constexpr named_bits RESTORE_WORDS[] = {
    {"none", 0},
    {"il", BEH_ILLEGAL_FROM_HEX},
    {"ni", BEH_NON_ID_FROM_HEX},
    {"both", BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX},
};

// Returns an entry of the static table, or null with an exception set. A value that is not a str
// skips the search and gets the same ValueError as an unknown word.
template <size_t N>
const named_bits *word_of(const named_bits (&words)[N], const char *option, PyObject *value) {
    if (PyUnicode_Check(value)) {
        const char *given = PyUnicode_AsUTF8(value);
        if (given == nullptr) {
            return nullptr;
        }
        for (const named_bits &word : words) {
            if (word.name == given) {
                return &word;
            }
        }
    }
    // Builds the list for the message, such as 'none', 'il', 'ni', 'both' for RESTORE_WORDS. Each
    // round makes a longer string and releases the old one before testing the new, so a failure
    // leaks nothing.
    PyObject *choices = PyUnicode_FromString("");
    for (const named_bits &word : words) {
        PyObject *more = PyUnicode_FromFormat(
            "%U%s'%s'", choices, word.name == words[0].name ? "" : ", ", word.name.data());
        Py_DECREF(choices);
        choices = more;
        if (choices == nullptr) {
            return nullptr;
        }
    }
    PyErr_Format(PyExc_ValueError, "invalid %s %R: choose one of %U", option, value, choices);
    Py_DECREF(choices);
    return nullptr;
}

// Expects a name from ILLEGAL_WORDS: whatever is not one of the three tested words becomes stop.
illegal_choice illegal_named(std::string_view name) {
    if (name == "discard") {
        return illegal_choice::discard;
    }
    if (name == "replace") {
        return illegal_choice::replace;
    }
    return name == "hex" ? illegal_choice::hex : illegal_choice::stop;
}

// encode_with(text, missing, illegal, restore) -> bytes
PyObject *encode_with(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    family *modules = modules_or_raise();
    if (modules == nullptr || !argument_count("encode_with", nargs, 4, 4)) {
        return nullptr;
    }
    if (!PyUnicode_Check(args[0])) {
        PyErr_Format(PyExc_TypeError, "text must be str, not %.50s", Py_TYPE(args[0])->tp_name);
        return nullptr;
    }
    // Each word is looked up only if the one before was found, so the first bad word's exception
    // stands and a null restore covers a failure of any of the three.
    const named_bits *missing = word_of(MISSING_WORDS, "missing", args[1]);
    const named_bits *illegal = missing ? word_of(ILLEGAL_WORDS, "illegal", args[2]) : nullptr;
    const named_bits *restore = illegal ? word_of(RESTORE_WORDS, "restore", args[3]) : nullptr;
    if (restore == nullptr) {
        return nullptr;
    }
    if (illegal->bits == BEH_ILLEGAL_TO_HEX) {
        PyErr_SetString(PyExc_ValueError,
                        "invalid illegal 'hex' when encoding: a lone surrogate has no bytes");
        return nullptr;
    }
    // The illegal word goes in as a choice and not as bits: the words hex, discard, ni pass
    // BEH_NON_ID_TO_HEX | BEH_NON_ID_FROM_HEX together with illegal_choice::discard.
    return encode_with_behaviour(*modules, args[0], missing->bits | restore->bits,
                                 illegal_named(illegal->name));
}

// decode_with(data, illegal, restore) -> str
PyObject *decode_with(PyObject *, PyObject *const *args, Py_ssize_t nargs) {
    family *modules = modules_or_raise();
    if (modules == nullptr || !argument_count("decode_with", nargs, 3, 3)) {
        return nullptr;
    }
    const named_bits *illegal = word_of(ILLEGAL_WORDS, "illegal", args[1]);
    const named_bits *restore = illegal ? word_of(RESTORE_WORDS, "restore", args[2]) : nullptr;
    if (restore == nullptr) {
        return nullptr;
    }
    Py_buffer data;
    if (PyObject_GetBuffer(args[0], &data, PyBUF_SIMPLE) < 0) {
        return nullptr;
    }
    // Unlike encode_with, this passes the illegal word twice, as bits and as a choice.
    PyObject *text =
        decode_with_behaviour(*modules, static_cast<const char *>(data.buf), data.len,
                              illegal->bits | restore->bits, illegal_named(illegal->name));
    PyBuffer_Release(&data);
    return text;
}

// load(folder): loads the modules from folder.
PyObject *load(PyObject *, PyObject *folder) {
    PyObject *path = nullptr;
    // Accepts str, bytes or a path object and gives an owned bytes object, which both ways out
    // below release.
    if (!PyUnicode_FSConverter(folder, &path)) {
        return nullptr;
    }
    // A C++ exception must not run through the interpreter's C frames, so it becomes ImportError
    // here. loaded is assigned only after load_family returns, so a failed load keeps the former
    // modules.
    try {
        loaded = load_family(PyBytes_AS_STRING(path));
    } catch (const std::exception &failure) {
        Py_DECREF(path);
        PyErr_SetString(PyExc_ImportError, failure.what());
        return nullptr;
    }
    Py_DECREF(path);
    Py_RETURN_NONE;
}

// METH_FASTCALL functions have another signature than PyCFunction. The interpreter casts back
// according to the flag, so flag and signature must agree; the step through void (*)() avoids
// compiler warnings about the cast.
template <typename Function>
PyCFunction as_cfunction(Function function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyMethodDef METHODS[] = {
    {"load", load, METH_O, "load(folder): loads the BIG5+ modules from folder."},
    {"encode", as_cfunction(encode), METH_FASTCALL,
     "encode(input, errors=None) -> (bytes, length consumed): the codec's encoder."},
    {"decode", as_cfunction(decode), METH_FASTCALL,
     "decode(data, errors=None, final=True) -> (str, length consumed): the codec's decoder."},
    {"encode_with", as_cfunction(encode_with), METH_FASTCALL,
     "encode_with(text, missing, illegal, restore) -> bytes"},
    {"decode_with", as_cfunction(decode_with), METH_FASTCALL,
     "decode_with(data, illegal, restore) -> str"},
    {nullptr, nullptr, 0, nullptr},
};

// An m_size of -1 says that the module keeps its state in globals, here loaded, and does not
// support sub-interpreters.
PyModuleDef MODULE = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "_big5plus",
    .m_doc = "The BIG5+ codec over the iconv modules of BIG5+.",
    .m_size = -1,
    .m_methods = METHODS,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = [](void *) { loaded.reset(); },
};

}  // namespace

}  // namespace big5plus

// The import looks up PyInit_ followed by the module's name, _big5plus, hence the two underscores.
PyMODINIT_FUNC PyInit__big5plus() {
    return PyModule_Create(&big5plus::MODULE);
}
