// BIG5+ to str through BIG5+%UTF-8: the module writes UTF-8 into a bytes
// object, which CPython's UTF-8 decoder turns into the str. Where the
// module stops at illegal input the policy decides, at the byte it stopped
// at, as CPython's Big5 codec does: an illegal sequence is its first byte,
// and decoding goes on after it; a character the end of the input cuts
// short is the rest of the input.
#include <errno.h>
#include <stdio.h>

#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/error_policy.h"

namespace big5plus {

namespace {

constexpr char REPLACEMENT_CHARACTER_UTF8[] = "\xEF\xBF\xBD";
constexpr size_t REPLACEMENT_CHARACTER_BYTES = sizeof REPLACEMENT_CHARACTER_UTF8 - 1;
// A handler's str may hold lone surrogates, which pass through the UTF-8
// they are staged in.
constexpr const char SURROGATES_PASS[] = "surrogatepass";

// The input from `start` on where the module stopped with `error`.
struct stop {
    Py_ssize_t start;
    Py_ssize_t end;
    const char *reason;
};

stop stop_at(Py_ssize_t at, int error, Py_ssize_t length) {
    if (error == EINVAL) {
        return stop{at, length, INCOMPLETE_REASON};
    }
    return stop{at, at + 1, ILLEGAL_REASON};
}

bool append_as_utf8(PyObject *text, byte_builder &out) {
    PyObject *bytes = PyUnicode_AsEncodedString(text, "utf-8", SURROGATES_PASS);
    if (bytes == nullptr) {
        return false;
    }
    bool appended =
        out.append(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return appended;
}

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
    driven_module &module = modules.big5p_to_utf8;
    error_policy policy(errors);
    byte_builder out;
    bool inserted_text = false;
    Py_ssize_t pos = 0;
    while (pos < length) {
        module.begin(0);
        module_call r{};
        if (!convert_growing(module, in + pos, static_cast<size_t>(length - pos), out, &r)) {
            return nullptr;
        }
        pos += static_cast<Py_ssize_t>(r.consumed);
        if (r.error == 0 || (r.error == EINVAL && !final)) {
            break;
        }
        stop s = stop_at(pos, r.error, length);
        if (policy.kind() == builtin_policy::replace) {
            if (!out.append(REPLACEMENT_CHARACTER_UTF8, REPLACEMENT_CHARACTER_BYTES)) {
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
        bool appended = append_as_utf8(answer.replacement, out);
        Py_DECREF(answer.replacement);
        if (!appended) {
            return nullptr;
        }
        inserted_text = true;
        pos = answer.resume;
    }
    *consumed = pos;
    return utf8_to_str(out, inserted_text ? SURROGATES_PASS : nullptr);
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
        strict.decode_error(in, length, pos, pos + 1, ILLEGAL_REASON, &unused);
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
