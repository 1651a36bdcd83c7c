/*
 * Turns a character that cannot be converted into a raised Unicode error, or into a replacement
 * and the position to go on from. encode_error and decode_error build the exception at the first
 * error and later only move it; resolve then raises it or passes it to the handler found by name.
 * The exception is kept between errors, so an object must stay with one input and one direction.
 */
#include "python/error_policy.h"

#include <string.h>

namespace big5plus {

namespace {

// An unknown name is not refused here: it becomes registered, and PyCodec_LookupError raises for
// it once resolve needs the handler.
builtin_policy policy_named(const char *errors) {
    if (errors == nullptr || strcmp(errors, "strict") == 0) {
        return builtin_policy::strict;
    }
    if (strcmp(errors, "ignore") == 0) {
        return builtin_policy::ignore;
    }
    if (strcmp(errors, "replace") == 0) {
        return builtin_policy::replace;
    }
    return builtin_policy::registered;
}

// The setters return 0 on success, and the first that fails leaves its exception set. The input
// held by the exception is not replaced.
bool place(PyObject *exception, Py_ssize_t start, Py_ssize_t end, const char *reason,
           bool encoding) {
    if (encoding) {
        return PyUnicodeEncodeError_SetStart(exception, start) == 0 &&
               PyUnicodeEncodeError_SetEnd(exception, end) == 0 &&
               PyUnicodeEncodeError_SetReason(exception, reason) == 0;
    }
    return PyUnicodeDecodeError_SetStart(exception, start) == 0 &&
           PyUnicodeDecodeError_SetEnd(exception, end) == 0 &&
           PyUnicodeDecodeError_SetReason(exception, reason) == 0;
}

// The handler's answer must be (str, int), or (bytes, int) when encoding;
// as for the multibyte codecs, no other object with __index__ will do.
bool well_formed(PyObject *answer, bool encoding) {
    if (!PyTuple_Check(answer) || PyTuple_GET_SIZE(answer) != 2) {
        return false;
    }
    PyObject *replacement = PyTuple_GET_ITEM(answer, 0);
    bool text = PyUnicode_Check(replacement) || (encoding && PyBytes_Check(replacement));
    return text && PyLong_Check(PyTuple_GET_ITEM(answer, 1));
}

}  // namespace

// name_ keeps the caller's pointer, so the string must outlive this object.
error_policy::error_policy(const char *errors) : kind_(policy_named(errors)), name_(errors) {}

bool error_policy::encode_error(PyObject *text, Py_ssize_t start, Py_ssize_t end,
                                resolution *answer) {
    if (exception_ == nullptr) {
        exception_ = PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnns", CODEC_NAME, text,
                                           start, end, ILLEGAL_REASON);
        if (exception_ == nullptr) {
            return false;
        }
    } else if (!place(exception_, start, end, ILLEGAL_REASON, true)) {
        return false;
    }
    return resolve(PyUnicode_GET_LENGTH(text), true, answer);
}

bool error_policy::decode_error(const char *input, Py_ssize_t length, Py_ssize_t start,
                                Py_ssize_t end, const char *reason, resolution *answer) {
    if (exception_ == nullptr) {
        exception_ = PyUnicodeDecodeError_Create(CODEC_NAME, input, length, start, end, reason);
        if (exception_ == nullptr) {
            return false;
        }
    } else if (!place(exception_, start, end, reason, false)) {
        return false;
    }
    return resolve(length, false, answer);
}

bool error_policy::resolve(Py_ssize_t length, bool encoding, resolution *answer) {
    // Only strict ends here; ignore and replace are looked up in the registry like other names if
    // they reach this point.
    if (kind_ == builtin_policy::strict) {
        PyCodec_StrictErrors(exception_);
        return false;
    }
    PyObject *handler = PyCodec_LookupError(name_);
    if (handler == nullptr) {
        return false;
    }
    PyObject *result = PyObject_CallOneArg(handler, exception_);
    Py_DECREF(handler);
    if (result == nullptr) {
        return false;
    }
    if (!well_formed(result, encoding)) {
        PyErr_SetString(PyExc_TypeError,
                        encoding ? "encoding error handler must return (str, int) tuple"
                                 : "decoding error handler must return (str, int) tuple");
        Py_DECREF(result);
        return false;
    }
    // An int too large fails with OverflowError, reported below as out of
    // bounds, as the multibyte codecs do.
    Py_ssize_t resume = PyLong_AsSsize_t(PyTuple_GET_ITEM(result, 1));
    // A negative position counts from the end: with length 10, -3 becomes 7, while -11 becomes -1
    // and is refused. -1 is also the conversion's failure value, so PyErr_Occurred keeps a failed
    // one from becoming a valid position.
    if (resume < 0 && !PyErr_Occurred()) {
        resume += length;
    }
    if (resume < 0 || resume > length) {
        PyErr_Clear();
        PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", resume);
        Py_DECREF(result);
        return false;
    }
    // The tuple may hold the last reference to the replacement, so one is taken before the tuple
    // is released.
    answer->replacement = Py_NewRef(PyTuple_GET_ITEM(result, 0));
    answer->resume = resume;
    Py_DECREF(result);
    return true;
}

}  // namespace big5plus
