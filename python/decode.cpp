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
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <bit>

#include "encodings/BIG5+.h"
#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/error_policy.h"
#include "python/processor.h"
#include "python/staging_buffer.h"

namespace big5plus {

namespace {

constexpr Py_UCS2 REPLACEMENT_CHARACTER = 0xFFFD;
constexpr size_t UCS2_UNIT_BYTES = 2;
constexpr unsigned char MSB = 0x80;
// The module's output block: 8,192 units.
constexpr size_t UNIT_BLOCK_BYTES = 16384;
using unit_block = staging_buffer<unsigned char, UNIT_BLOCK_BYTES>;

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

// Writes `count` UCS-2BE units as native ones; returns them ORed.
[[gnu::always_inline]] inline Py_UCS2 swap_units_generic(const unsigned char *bytes, Py_UCS2 *out,
                                                         Py_ssize_t count) {
    Py_UCS2 bits = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        uint16_t unit;
        memcpy(&unit, bytes + UCS2_UNIT_BYTES * static_cast<size_t>(i), sizeof unit);
        if constexpr (std::endian::native == std::endian::little) {
            unit = __builtin_bswap16(unit);
        }
        out[i] = unit;
        bits |= unit;
    }
    return bits;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] Py_UCS2 swap_units_avx2(const unsigned char *bytes, Py_UCS2 *out,
                                                Py_ssize_t count) {
    return swap_units_generic(bytes, out, count);
}

#endif

Py_UCS2 swap_units(const unsigned char *bytes, Py_UCS2 *out, Py_ssize_t count) {
#if defined(__x86_64__)
    if (PROCESSOR_HAS_AVX2) {
        return swap_units_avx2(bytes, out, count);
    }
#endif
    return swap_units_generic(bytes, out, count);
}

// The units a codec call decodes, native, in the space kept for the
// purpose while they fit it (the most a block gives) and in one allocated
// for the most the rest of the input can give when they do not, then
// copied into a str of the size and the narrowest form that holds them, as
// CPython keeps its strings. A str made as large as the input and cut
// afterwards would be given back to the system at every call where it is
// large, and faulted in again at the next.
class unit_text {
  public:
    unit_text() = default;
    unit_text(const unit_text &) = delete;
    unit_text &operator=(const unit_text &) = delete;
    ~unit_text() {
        if (units_ != kept_.data()) {
            PyMem_Free(units_);
        }
    }

    // Room for `units` more; false with MemoryError set.
    bool reserve(Py_ssize_t units) {
        if (units_ == nullptr) {
            if (!kept_.allocate(KEPT_UNITS)) {
                return false;
            }
            units_ = kept_.data();
            capacity_ = KEPT_UNITS;
        }
        return capacity_ - used_ >= units ||
               grow(std::max(used_ + units, capacity_ + capacity_ / 2));
    }

    bool append_ucs2be(const unsigned char *bytes, size_t length) {
        const auto count = static_cast<Py_ssize_t>(length / UCS2_UNIT_BYTES);
        if (!reserve(count)) {
            return false;
        }
        bits_ |= swap_units(bytes, units_ + used_, count);
        used_ += count;
        return true;
    }

    bool append(Py_UCS2 unit) {
        if (!reserve(1)) {
            return false;
        }
        units_[used_++] = unit;
        bits_ |= unit;
        return true;
    }

    // The str of the units, which are then forgotten; null with the
    // exception set.
    PyObject *finish() {
        Py_UCS4 widest = bits_ > UINT8_MAX ? 0xFFFF : (bits_ >= MSB ? 0xFF : 0x7F);
        PyObject *text = PyUnicode_New(used_, used_ == 0 ? 0 : widest);
        if (text != nullptr && widest == 0xFFFF) {
            memcpy(PyUnicode_2BYTE_DATA(text), units_,
                   static_cast<size_t>(used_) * sizeof(Py_UCS2));
        } else if (text != nullptr) {
            Py_UCS1 *chars = PyUnicode_1BYTE_DATA(text);
            for (Py_ssize_t i = 0; i < used_; ++i) {
                chars[i] = static_cast<Py_UCS1>(units_[i]);
            }
        }
        used_ = 0;
        bits_ = 0;
        return text;
    }

  private:
    static constexpr Py_ssize_t KEPT_UNITS = UNIT_BLOCK_BYTES / UCS2_UNIT_BYTES;

    bool grow(Py_ssize_t capacity) {
        constexpr auto MOST = static_cast<Py_ssize_t>(PY_SSIZE_T_MAX / sizeof(Py_UCS2));
        auto *grown = capacity > MOST ? nullptr
                                      : static_cast<Py_UCS2 *>(PyMem_Malloc(
                                            static_cast<size_t>(capacity) * sizeof(Py_UCS2)));
        if (grown == nullptr) {
            PyErr_NoMemory();
            return false;
        }
        memcpy(grown, units_, static_cast<size_t>(used_) * sizeof(Py_UCS2));
        if (units_ != kept_.data()) {
            PyMem_Free(units_);
        }
        units_ = grown;
        capacity_ = capacity;
        return true;
    }

    staging_buffer<Py_UCS2, KEPT_UNITS> kept_;
    Py_UCS2 *units_ = nullptr;
    Py_ssize_t used_ = 0;
    Py_ssize_t capacity_ = 0;
    Py_UCS2 bits_ = 0;  // the units ORed: how wide a form they need
};

// The str a codec call decodes: the module's units, and between them what
// error handlers gave.
class text_pieces {
  public:
    text_pieces() = default;
    text_pieces(const text_pieces &) = delete;
    text_pieces &operator=(const text_pieces &) = delete;
    ~text_pieces() { Py_XDECREF(list_); }

    // The units written so far, which are then forgotten.
    bool add(unit_text &units) {
        PyObject *text = units.finish();
        return text != nullptr && add_new(text);
    }
    bool add(PyObject *text) { return add_new(Py_NewRef(text)); }

    PyObject *finish(unit_text &units) {
        if (list_ == nullptr) {
            return units.finish();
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

// Converts in[0, length) into units through the block, as long as the
// module stops for room; returns the final call, its consumed the whole
// input taken. False with MemoryError set.
bool convert_into(driven_module &module, const char *in, size_t length, unit_block &block,
                  unit_text &units, module_call *last) {
    module_call total{};
    for (;;) {
        module_call r =
            module.convert(in, length, reinterpret_cast<char *>(block.data()), UNIT_BLOCK_BYTES);
        if (!units.append_ucs2be(block.data(), r.produced)) {
            return false;
        }
        in += r.consumed;
        length -= r.consumed;
        total.consumed += r.consumed;
        total.produced += r.produced;
        if (r.error != E2BIG) {
            total.count = r.count;
            total.error = r.error;
            *last = total;
            return true;
        }
    }
}

// Whether every byte is ASCII, which BIG5+ decodes to itself: tested a
// chunk at a time, so that text of other characters costs its first chunk.
bool all_ascii(const char *in, Py_ssize_t length) {
    constexpr Py_ssize_t CHUNK = 64;
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    Py_ssize_t i = 0;
    for (; length - i >= CHUNK; i += CHUNK) {
        unsigned char bits = 0;
        for (Py_ssize_t k = 0; k < CHUNK; ++k) {
            bits |= bytes[i + k];
        }
        if (bits >= MSB) {
            return false;
        }
    }
    unsigned char bits = 0;
    for (; i < length; ++i) {
        bits |= bytes[i];
    }
    return bits < MSB;
}

PyObject *ascii_text(const char *in, Py_ssize_t length) {
    PyObject *text = PyUnicode_New(length, 0x7F);
    if (text != nullptr) {
        memcpy(PyUnicode_1BYTE_DATA(text), in, static_cast<size_t>(length));
    }
    return text;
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
    if (all_ascii(in, length)) {
        *consumed = length;
        return ascii_text(in, length);
    }
    driven_module &module = modules.big5p_to_ucs2be;
    error_policy policy(errors);
    unit_block block;
    unit_text units;
    text_pieces pieces;
    if (!block.allocate(UNIT_BLOCK_BYTES)) {
        return nullptr;
    }
    Py_ssize_t pos = 0;
    while (pos < length) {
        // A unit at most for each byte, as a rule.
        if (!units.reserve(length - pos)) {
            return nullptr;
        }
        module.begin(0);
        module_call r{};
        if (!convert_into(module, in + pos, static_cast<size_t>(length - pos), block, units, &r)) {
            return nullptr;
        }
        pos += static_cast<Py_ssize_t>(r.consumed);
        if (r.error == 0 || (r.error == EINVAL && !final)) {
            break;
        }
        stop s = stop_at(in, pos, r.error, length);
        if (policy.kind() == builtin_policy::replace && !units.append(REPLACEMENT_CHARACTER)) {
            return nullptr;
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
