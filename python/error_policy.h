// The `errors` argument of a codec call, handled as CPython's multibyte
// codecs handle it: "strict", "ignore" and "replace" built in, any other
// name looked up in the codecs registry at the first error it must handle,
// its handler called once for each error with one exception object reused
// for the whole call.
#ifndef PYTHON_ERROR_POLICY_H
#define PYTHON_ERROR_POLICY_H

#include "python/python_api.h"

namespace big5plus {

// The codec's name in its exceptions.
inline constexpr const char CODEC_NAME[] = "big5plus";
inline constexpr const char ILLEGAL_REASON[] = "illegal multibyte sequence";
inline constexpr const char INCOMPLETE_REASON[] = "incomplete multibyte sequence";

enum class builtin_policy { strict, ignore, replace, registered };

// What a handler asked for: a replacement (str, or bytes when encoding) and
// where to go on in the input.
struct resolution {
    PyObject *replacement;  // new reference
    Py_ssize_t resume;
};

class error_policy {
  public:
    // errors: null or a handler's name.
    explicit error_policy(const char *errors);
    error_policy(const error_policy &) = delete;
    error_policy &operator=(const error_policy &) = delete;
    ~error_policy() { Py_XDECREF(exception_); }

    builtin_policy kind() const { return kind_; }

    // Raises, or calls the handler for, input[start, end) of a str (encoding)
    // or of a bytes-like input of `length` bytes (decoding). False with the
    // exception set; else the handler's answer, resume within [0, length].
    bool encode_error(PyObject *text, Py_ssize_t start, Py_ssize_t end, resolution *answer);
    bool decode_error(const char *input, Py_ssize_t length, Py_ssize_t start, Py_ssize_t end,
                      const char *reason, resolution *answer);

  private:
    bool resolve(Py_ssize_t length, bool encoding, resolution *answer);

    builtin_policy kind_;
    const char *name_;
    PyObject *exception_ = nullptr;
};

}  // namespace big5plus

#endif  // PYTHON_ERROR_POLICY_H
