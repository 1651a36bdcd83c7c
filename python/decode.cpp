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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/error_policy.h"
#include "python/processor.h"
#include "python/staging_buffer.h"

namespace big5plus {

namespace {

constexpr Py_UCS2 REPLACEMENT_CHARACTER = 0xFFFD;
// The most units the module writes at a time: 16 KiB.
constexpr Py_ssize_t WINDOW_UNITS = 8192;
// The bytes the input is looked at at a time.
constexpr size_t WORD_BYTES = 64;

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

// Turns `count` UCS-2BE units into native ones in place; returns them ORed.
[[gnu::always_inline]] inline Py_UCS2 swap_units_generic(Py_UCS2 *units, Py_ssize_t count) {
    Py_UCS2 bits = 0;
    for (Py_ssize_t i = 0; i < count; ++i) {
        Py_UCS2 unit = units[i];
        if constexpr (std::endian::native == std::endian::little) {
            unit = __builtin_bswap16(unit);
        }
        units[i] = unit;
        bits |= unit;
    }
    return bits;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] Py_UCS2 swap_units_avx2(Py_UCS2 *units, Py_ssize_t count) {
    return swap_units_generic(units, count);
}
#endif

Py_UCS2 swap_units(Py_UCS2 *units, Py_ssize_t count) {
#if defined(__x86_64__)
    if (PROCESSOR_HAS_AVX2) {
        return swap_units_avx2(units, count);
    }
#endif
    return swap_units_generic(units, count);
}

// The units a codec call decodes, native, in a str of CPython's two-byte
// form made for as many as the input's characters (which well-formed input
// gives exactly), grown where errors add more and cut where they take some
// away, or copied into the one-byte form where every unit fits it, as
// CPython keeps its strings. A str made as large as the input and cut
// afterwards would be given back to the system at every call where it is
// large, and faulted in again at the next.
class unit_text {
  public:
    unit_text() = default;
    unit_text(const unit_text &) = delete;
    unit_text &operator=(const unit_text &) = delete;
    ~unit_text() { Py_XDECREF(text_); }

    // Writes the units into the space kept for the purpose, up to
    // KEPT_UNITS of them, copied into a str of their size at the end; false
    // while they are in a str, or where no space can be had.
    bool keep_in_scratch() {
        if (text_ != nullptr || used_ != 0) {
            return false;
        }
        if (kept_.data() == nullptr && !kept_.allocate(KEPT_UNITS)) {
            PyErr_Clear();
            return false;
        }
        units_ = kept_.data();
        capacity_ = KEPT_UNITS;
        in_kept_ = true;
        return true;
    }

    // Room for `units` more; false with MemoryError set.
    bool reserve(Py_ssize_t units) {
        if (units_ != nullptr && capacity_ - used_ >= units) {
            return true;
        }
        return grow(std::max(used_ + units, capacity_ + capacity_ / 2));
    }

    // The room after the units, for `most` units at most and one at least,
    // where the module writes UCS-2BE.
    bool room(Py_ssize_t most, char **at, size_t *bytes) {
        if (!reserve(1)) {
            return false;
        }
        *at = reinterpret_cast<char *>(units_ + used_);
        *bytes = static_cast<size_t>(std::min(capacity_ - used_, most)) * UCS2_UNIT_BYTES;
        return true;
    }

    // Takes the `length` bytes the module wrote into the room as units.
    void take_ucs2be(size_t length) {
        const auto count = static_cast<Py_ssize_t>(length / UCS2_UNIT_BYTES);
        bits_ |= swap_units(units_ + used_, count);
        used_ += count;
    }

    bool append(Py_UCS2 unit) {
        if (!reserve(1)) {
            return false;
        }
        units_[used_++] = unit;
        bits_ |= unit;
        return true;
    }

    // The str of the units, which are then forgotten (the scratch space
    // kept); null with the exception set.
    PyObject *finish() {
        PyObject *text = nullptr;
        if (used_ == 0) {
            text = PyUnicode_New(0, 0);
        } else if (bits_ <= UINT8_MAX) {
            text = narrowed();
        } else if (text_ == nullptr) {
            text = PyUnicode_New(used_, 0xFFFF);
            if (text != nullptr) {
                memcpy(PyUnicode_2BYTE_DATA(text), units_,
                       static_cast<size_t>(used_) * sizeof(Py_UCS2));
            }
        } else if (used_ == capacity_ || PyUnicode_Resize(&text_, used_) == 0) {
            text = text_;
            text_ = nullptr;
            units_ = nullptr;
        }
        if (!in_kept_) {
            Py_CLEAR(text_);
            units_ = nullptr;
            capacity_ = 0;
        }
        used_ = 0;
        bits_ = 0;
        return text;
    }

  private:
    static constexpr Py_ssize_t KEPT_UNITS = WINDOW_UNITS;

    bool grow(Py_ssize_t capacity) {
        // Never 0: CPython's empty str is one object for all.
        capacity = std::max<Py_ssize_t>(capacity, 1);
        PyObject *grown = PyUnicode_New(capacity, 0xFFFF);
        if (grown == nullptr) {
            return false;
        }
        if (used_ != 0) {
            memcpy(PyUnicode_2BYTE_DATA(grown), units_,
                   static_cast<size_t>(used_) * sizeof(Py_UCS2));
        }
        Py_XDECREF(text_);
        text_ = grown;
        units_ = PyUnicode_2BYTE_DATA(grown);
        in_kept_ = false;
        capacity_ = capacity;
        return true;
    }

    PyObject *narrowed() const {
        PyObject *text = PyUnicode_New(used_, bits_ < MSB ? 0x7F : 0xFF);
        if (text != nullptr) {
            // Locals, which the bytes written cannot alias: a vectorised loop.
            const Py_UCS2 *const units = units_;
            const Py_ssize_t count = used_;
            Py_UCS1 *const chars = PyUnicode_1BYTE_DATA(text);
            for (Py_ssize_t i = 0; i < count; ++i) {
                chars[i] = static_cast<Py_UCS1>(units[i]);
            }
        }
        return text;
    }

    staging_buffer<Py_UCS2, KEPT_UNITS> kept_;
    PyObject *text_ = nullptr;  // the str the units are in, if not kept_
    Py_UCS2 *units_ = nullptr;
    bool in_kept_ = false;  // units_ is kept_'s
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

// Converts in[0, length) into units, a window of them at a time, so that
// they are still in the cache when they are swapped; returns the final
// call, its consumed the whole input taken. False with MemoryError set.
bool convert_into(driven_module &module, const char *in, size_t length, unit_text &units,
                  module_call *last) {
    module_call total{};
    Py_ssize_t wanted = 1;
    for (;;) {
        char *at = nullptr;
        size_t room = 0;
        if (!units.reserve(wanted) || !units.room(WINDOW_UNITS, &at, &room)) {
            return false;
        }
        module_call r = module.convert(in, length, at, room);
        units.take_ucs2be(r.produced);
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
        // Room for the next character, which did not fit what was left.
        wanted = r.produced == 0 ? static_cast<Py_ssize_t>(room / UCS2_UNIT_BYTES) + 1 : 1;
    }
}

// Whether every byte is ASCII, tested a chunk at a time, so that text of
// other characters costs its first chunk.
bool all_ascii(const char *in, Py_ssize_t length) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    Py_ssize_t at = 0;
    for (; length - at >= static_cast<Py_ssize_t>(WORD_BYTES); at += WORD_BYTES) {
        unsigned char bits = 0;
        for (size_t k = 0; k < WORD_BYTES; ++k) {
            bits |= bytes[at + static_cast<Py_ssize_t>(k)];
        }
        if (bits >= MSB) {
            return false;
        }
    }
    unsigned char bits = 0;
    for (; at < length; ++at) {
        bits |= bytes[at];
    }
    return bits < MSB;
}

// BIG5+ text as the decoder sizes its str: how many characters it holds
// where it is well formed, and whether it is all ASCII (its own text).
struct text_shape {
    Py_ssize_t characters;
    bool ascii;
};

// Bit k for each byte k from 0x80 up of the 64 at `bytes`.
uint64_t high_bytes(const unsigned char *bytes) {
#if defined(__SSE2__)
    uint64_t high = 0;
    for (size_t k = 0; k < WORD_BYTES; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + k));
        high |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << k;
    }
    return high;
#else
    uint64_t high = 0;
    for (size_t k = 0; k < WORD_BYTES; ++k) {
        high |= static_cast<uint64_t>(bytes[k] >> 7) << k;
    }
    return high;
#endif
}

// The trail bytes among 64 whose bytes from 0x80 up are `high`: a byte
// from 0x80 up that is no trail leads a character, and the byte after it,
// whatever it is, is its trail. So in a run of such bytes every other one
// is a trail from the second on, and after a run of odd length the byte
// after it is one: found for all 64 at once by an addition that carries
// through the runs, as simdjson finds escaped characters. *trail_next
// carries a trail into the next 64.
uint64_t trail_bytes(uint64_t high, uint64_t *trail_next) {
    constexpr uint64_t EVEN = 0x5555555555555555;
    high &= ~*trail_next;
    const uint64_t follows_lead_run = high << 1 | *trail_next;
    const uint64_t odd_starts = high & ~EVEN & ~follows_lead_run;
    uint64_t even_started = 0;
    *trail_next = __builtin_add_overflow(odd_starts, high, &even_started) ? 1 : 0;
    return (EVEN ^ (even_started << 1)) & follows_lead_run;
}

[[gnu::always_inline]] inline text_shape shape_of_generic(const char *in, Py_ssize_t length) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(in);
    uint64_t trail_next = 0;
    uint64_t any_high = 0;
    Py_ssize_t trails = 0;
    Py_ssize_t at = 0;
    for (; length - at >= static_cast<Py_ssize_t>(WORD_BYTES); at += WORD_BYTES) {
        const uint64_t high = high_bytes(bytes + at);
        any_high |= high;
        trails += std::popcount(trail_bytes(high, &trail_next));
    }
    if (at < length) {
        unsigned char last[WORD_BYTES] = {};
        memcpy(last, bytes + at, static_cast<size_t>(length - at));
        const uint64_t high = high_bytes(last);
        any_high |= high;
        // A trail past the end is of a character cut short.
        const uint64_t inside = ~uint64_t{0} >> (WORD_BYTES - static_cast<size_t>(length - at));
        trails += std::popcount(trail_bytes(high, &trail_next) & inside);
    }
    return text_shape{length - trails, any_high == 0};
}

#if defined(__x86_64__)
[[gnu::target("avx2,popcnt")]] text_shape shape_of_avx2(const char *in, Py_ssize_t length) {
    return shape_of_generic(in, length);
}
#endif

text_shape shape_of(const char *in, Py_ssize_t length) {
#if defined(__x86_64__)
    if (PROCESSOR_HAS_AVX2) {
        return shape_of_avx2(in, length);
    }
#endif
    return shape_of_generic(in, length);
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
    unit_text units;
    // Short text goes into the scratch space, a unit at most for each byte;
    // longer into a str of the size its characters need.
    if (length <= WINDOW_UNITS && all_ascii(in, length)) {
        *consumed = length;
        return ascii_text(in, length);
    }
    if (length > WINDOW_UNITS || !units.keep_in_scratch()) {
        const text_shape shape = shape_of(in, length);
        if (shape.ascii) {
            *consumed = length;
            return ascii_text(in, length);
        }
        if (!units.reserve(shape.characters)) {
            return nullptr;
        }
    }
    driven_module &module = modules.between<icv_family::codec::big5p, icv_family::codec::ucs2be>();
    error_policy policy(errors);
    text_pieces pieces;
    Py_ssize_t pos = 0;
    while (pos < length) {
        module.begin(0);
        module_call r{};
        if (!convert_into(module, in + pos, static_cast<size_t>(length - pos), units, &r)) {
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
        // What follows, up to the next error, is mostly short.
        units.keep_in_scratch();
        pos = answer.resume;
    }
    *consumed = pos;
    return pieces.finish(units);
}

PyObject *decode_with_behaviour(family &modules, const char *in, Py_ssize_t length,
                                unsigned behaviour, illegal_choice illegal) {
    driven_module &module = modules.between<icv_family::codec::big5p, icv_family::codec::utf8>();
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
