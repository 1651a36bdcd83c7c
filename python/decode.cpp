// BIG5+ to str. The codec converts through BIG5+%UCS-2BE, whose units go
// into the str in the narrowest form that holds them, as CPython keeps its
// strings; the behaviour words through BIG5+%UTF-8, whose output CPython's
// UTF-8 decoder reads. Where the module stops at illegal input the policy
// decides, at the byte it stopped at: an illegal sequence is the unit the
// module takes (a lead byte with the non-ASCII byte after it, else one
// byte, so that an ASCII byte after a broken lead byte is decoded), and
// decoding goes on after it; a character the end of the input cuts short is
// the rest of the input.
#include <errno.h>
#include <stdio.h>

#include "encodings/BIG5+.h"
#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/error_policy.h"

namespace big5plus {

namespace {

constexpr char REPLACEMENT_CHARACTER_UCS2BE[] = "\xFF\xFD";
constexpr size_t UCS2_UNIT_BYTES = 2;

// The input from `start` on where the module stopped with `error`.
struct stop {
    Py_ssize_t start;
    Py_ssize_t end;
    const char *reason;
};

// The end of the illegal unit at `at`.
Py_ssize_t illegal_unit_end(const char *in, Py_ssize_t at, Py_ssize_t length) {
    const auto *unit = reinterpret_cast<const unsigned char *>(in + at);
    return at + static_cast<Py_ssize_t>(big5p_illegal_unit_bytes(unit, length - at));
}

stop stop_at(const char *in, Py_ssize_t at, int error, Py_ssize_t length) {
    if (error == EINVAL) {
        return stop{at, length, INCOMPLETE_REASON};
    }
    return stop{at, illegal_unit_end(in, at, length), ILLEGAL_REASON};
}

// UCS-2BE units as a str of the narrowest kind that holds them.
PyObject *str_of_ucs2be(const unsigned char *bytes, size_t length) {
    const size_t count = length / UCS2_UNIT_BYTES;
    unsigned char high = 0;
    unsigned char low = 0;
    for (size_t i = 0; i < count; ++i) {
        high |= bytes[2 * i];
        low |= bytes[2 * i + 1];
    }
    Py_UCS4 widest = high != 0 ? 0xFFFF : (low >= 0x80 ? 0xFF : 0x7F);
    PyObject *text = PyUnicode_New(static_cast<Py_ssize_t>(count), widest);
    if (text == nullptr) {
        return nullptr;
    }
    if (widest == 0xFFFF) {
        Py_UCS2 *chars = PyUnicode_2BYTE_DATA(text);
        for (size_t i = 0; i < count; ++i) {
            chars[i] = static_cast<Py_UCS2>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        }
    } else {
        Py_UCS1 *chars = PyUnicode_1BYTE_DATA(text);
        for (size_t i = 0; i < count; ++i) {
            chars[i] = bytes[2 * i + 1];
        }
    }
    return text;
}

// The str a codec call decodes: the module's units, and between them what
// error handlers gave.
class text_pieces {
  public:
    text_pieces() = default;
    text_pieces(const text_pieces &) = delete;
    text_pieces &operator=(const text_pieces &) = delete;
    ~text_pieces() { Py_XDECREF(list_); }

    // The units written so far, which are then forgotten.
    bool add(byte_builder &units) {
        PyObject *text = str_of(units);
        units.clear();
        return text != nullptr && add_new(text);
    }
    bool add(PyObject *text) { return add_new(Py_NewRef(text)); }

    PyObject *finish(byte_builder &units) {
        if (list_ == nullptr) {
            return str_of(units);
        }
        if (!add(units)) {
            return nullptr;
        }
        PyObject *empty = PyUnicode_New(0, 0);
        PyObject *joined = empty ? PyUnicode_Join(empty, list_) : nullptr;
        Py_XDECREF(empty);
        return joined;
    }

  private:
    static PyObject *str_of(byte_builder &units) {
        if (units.size() == 0) {
            return PyUnicode_New(0, 0);
        }
        return str_of_ucs2be(reinterpret_cast<const unsigned char *>(units.data()), units.size());
    }

    bool add_new(PyObject *text) {
        if (list_ == nullptr && (list_ = PyList_New(0)) == nullptr) {
            Py_DECREF(text);
            return false;
        }
        int failed = PyList_Append(list_, text);
        Py_DECREF(text);
        return failed == 0;
    }

    PyObject *list_ = nullptr;
};

PyObject *utf8_to_str(byte_builder &out, const char *errors) {
    return PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), errors);
}

bool flush_held(driven_module &module, byte_builder &out) {
    for (;;) {
        if (!out.reserve(64)) {
            return false;
        }
        module_call r = module.flush(out.end(), out.room());
        out.advance(r.produced);
        if (r.error != E2BIG) {
            return true;
        }
        if (!out.reserve(out.room() * 2)) {
            return false;
        }
    }
}

// The bytes of a character the input ends inside of, under `illegal`.
bool write_cut_character(const char *in, Py_ssize_t at, Py_ssize_t length, illegal_choice illegal,
                         byte_builder &out) {
    switch (illegal) {
        case illegal_choice::discard:
            return true;
        case illegal_choice::replace:
            return out.append("?", 1);
        case illegal_choice::hex:
            for (Py_ssize_t i = at; i < length; ++i) {
                char escape[7];
                snprintf(escape, sizeof escape, "IL--%02X", static_cast<unsigned char>(in[i]));
                if (!out.append(escape, 6)) {
                    return false;
                }
            }
            return true;
        default: {
            error_policy strict(nullptr);
            resolution unused{};
            return strict.decode_error(in, length, at, length, INCOMPLETE_REASON, &unused);
        }
    }
}

}  // namespace

PyObject *codec_decode(family &modules, const char *in, Py_ssize_t length, const char *errors,
                       bool final, Py_ssize_t *consumed) {
    driven_module &module = modules.big5p_to_ucs2be;
    error_policy policy(errors);
    byte_builder units;
    text_pieces pieces;
    Py_ssize_t pos = 0;
    while (pos < length) {
        module.begin(0);
        module_call r{};
        if (!convert_growing(module, in + pos, static_cast<size_t>(length - pos), units, &r)) {
            return nullptr;
        }
        pos += static_cast<Py_ssize_t>(r.consumed);
        if (r.error == 0 || (r.error == EINVAL && !final)) {
            break;
        }
        stop s = stop_at(in, pos, r.error, length);
        if (policy.kind() == builtin_policy::replace) {
            if (!units.append(REPLACEMENT_CHARACTER_UCS2BE, UCS2_UNIT_BYTES)) {
                return nullptr;
            }
        }
        if (policy.kind() == builtin_policy::replace || policy.kind() == builtin_policy::ignore) {
            pos = s.end;
            continue;
        }
        resolution answer{};
        if (!policy.decode_error(in, length, s.start, s.end, s.reason, &answer)) {
            return nullptr;
        }
        bool added = pieces.add(units) && pieces.add(answer.replacement);
        Py_DECREF(answer.replacement);
        if (!added) {
            return nullptr;
        }
        pos = answer.resume;
    }
    *consumed = pos;
    return pieces.finish(units);
}

PyObject *decode_with_behaviour(family &modules, const char *in, Py_ssize_t length,
                                unsigned behaviour, illegal_choice illegal) {
    driven_module &module = modules.big5p_to_utf8;
    module.begin(behaviour);
    byte_builder out;
    module_call r{};
    if (!convert_growing(module, in, static_cast<size_t>(length), out, &r)) {
        return nullptr;
    }
    Py_ssize_t pos = static_cast<Py_ssize_t>(r.consumed);
    if (r.error == EILSEQ) {
        error_policy strict(nullptr);
        resolution unused{};
        strict.decode_error(in, length, pos, illegal_unit_end(in, pos, length), ILLEGAL_REASON,
                            &unused);
        return nullptr;
    }
    if (!flush_held(module, out)) {
        return nullptr;
    }
    if (r.error == EINVAL && !write_cut_character(in, pos, length, illegal, out)) {
        return nullptr;
    }
    return utf8_to_str(out, nullptr);
}

}  // namespace big5plus
