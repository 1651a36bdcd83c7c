// str to BIG5+, in blocks. A two-byte str is UTF-16 in the host's order
// as it stands, and but for a short one goes to that module unstaged; the
// rest is staged as UCS-2BE for UCS-2BE%BIG5+, whose blocks the UTF-16
// modules share. Either way the codec takes out before the module what it
// must not read: surrogates (lone code points in a str, so a pair is two
// errors, not one character), U+FEFF (a byte-order mark to the module,
// which drops it, but a character BIG5+ lacks to Python) and the
// noncharacters U+FFFE and U+FFFF; BIG5+ has nothing beyond the BMP
// either. Under "replace" and "ignore" the module writes "?" for a
// character BIG5+ lacks, or drops it, itself; under any other policy it
// stops before the character, which the policy handles.
#include <errno.h>
#include <stdint.h>

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "encodings/UCS-2.h"
#include "encodings/unicode_scalar.h"
#include "generic_iconv/icv_contract.h"
#include "python/conversions.h"
#include "python/error_policy.h"
#include "python/processor.h"
#include "python/staging_buffer.h"

namespace big5plus {

namespace {

constexpr Py_ssize_t BLOCK_CHARS = 8192;
// One UCS-2BE unit to BIG5+, "?" included, under behaviour 0 or discard.
constexpr size_t BIG5P_BYTES_PER_UNIT = 2;
constexpr Py_ssize_t STAGE_CHUNK = 32;
// A two-byte str from this length on goes to the module unstaged: the
// UTF-16 module's call costs a few nanoseconds more than UCS-2BE's, which
// not staging repays only over a few hundred characters.
constexpr Py_ssize_t UNSTAGED_FROM_CHARS = 256;

// Whether UCS-2BE%BIG5+ must not read c: 1 or 0, without branches, so that
// a chunk of characters is tested at once.
constexpr unsigned unreadable(uint32_t c) {
    return static_cast<unsigned>(is_surrogate(c)) |
           static_cast<unsigned>(c == UNICODE_BYTE_ORDER_MARK) |
           static_cast<unsigned>(c >= UNICODE_FIRST_BMP_NONCHARACTER);
}

// The same in 16-bit lanes, for the characters of a UCS-2 string.
constexpr uint16_t unreadable_unit(uint16_t c) {
    uint16_t surrogate = static_cast<uint16_t>(c - UNICODE_FIRST_SURROGATE) <=
                         static_cast<uint16_t>(UNICODE_LAST_SURROGATE - UNICODE_FIRST_SURROGATE);
    return static_cast<uint16_t>(surrogate | (c == UNICODE_BYTE_ORDER_MARK) |
                                 (c >= UNICODE_FIRST_BMP_NONCHARACTER));
}

// A unit as UCS-2BE stores it in memory, and back.
constexpr uint16_t big_endian_unit(uint16_t c) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<uint16_t>((c << 8) | (c >> 8));
    }
    return c;
}

#if defined(__x86_64__)
// The chunks of a two-byte str with nothing the module must not read, from
// `from` on, staged a vector at a time (or only tested, where Stores is
// false): returns where they end. The test of each unit (surrogate: its
// top five bits 11011; U+FEFF; U+FFFE or U+FFFF: all ones but the last
// bit) is kept in a vector, and looked at once a chunk.
template <bool Stores>
[[gnu::target("avx2")]] Py_ssize_t stage_clean_chunks_avx2(const Py_UCS2 *chars, Py_ssize_t from,
                                                           Py_ssize_t to, uint16_t *out) {
    constexpr Py_ssize_t LANES = 16;
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                          0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i top_five = _mm256_set1_epi16(static_cast<short>(0xF800));
    const __m256i surrogate = _mm256_set1_epi16(static_cast<short>(UNICODE_FIRST_SURROGATE));
    const __m256i mark = _mm256_set1_epi16(static_cast<short>(UNICODE_BYTE_ORDER_MARK));
    const __m256i last_bit = _mm256_set1_epi16(1);
    const __m256i all_ones = _mm256_set1_epi16(-1);
    Py_ssize_t i = from;
    for (; to - i >= STAGE_CHUNK; i += STAGE_CHUNK) {
        __m256i found = _mm256_setzero_si256();
        for (Py_ssize_t k = 0; k < STAGE_CHUNK; k += LANES) {
            const __m256i units =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(chars + i + k));
            found = _mm256_or_si256(
                found, _mm256_cmpeq_epi16(_mm256_and_si256(units, top_five), surrogate));
            found = _mm256_or_si256(found, _mm256_cmpeq_epi16(units, mark));
            found = _mm256_or_si256(found,
                                    _mm256_cmpeq_epi16(_mm256_or_si256(units, last_bit), all_ones));
            if constexpr (Stores) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + (i - from) + k),
                                    _mm256_shuffle_epi8(units, swap));
            }
        }
        if (_mm256_movemask_epi8(found) != 0) {
            break;
        }
    }
    return i;
}

#endif

// Writes chars[from, to) as UCS-2BE up to the first the module must not
// read; returns its index, or to. Chunks with none are converted whole,
// which the compiler vectorises (for SSE2, where AVX2 is missing). Where
// Stores is false it only finds that index, and out is unused.
template <typename Char, bool Stores = true>
Py_ssize_t stage_ucs2be(const Char *chars, Py_ssize_t from, Py_ssize_t to, uint16_t *out) {
    Py_ssize_t i = from;
#if defined(__x86_64__)
    if constexpr (sizeof(Char) == 2) {
        if (PROCESSOR_HAS_AVX2) {
            i = stage_clean_chunks_avx2<Stores>(chars, from, to, out);
            if constexpr (Stores) {
                out += i - from;
            }
        }
    }
#endif
    while (to - i >= STAGE_CHUNK) {
        unsigned found = 0;
        if constexpr (sizeof(Char) == 2) {
            uint16_t units_found = 0;
            for (Py_ssize_t k = 0; k < STAGE_CHUNK; ++k) {
                uint16_t c = chars[i + k];
                units_found |= unreadable_unit(c);
                if constexpr (Stores) {
                    out[k] = big_endian_unit(c);
                }
            }
            found = units_found;
        } else {
            for (Py_ssize_t k = 0; k < STAGE_CHUNK; ++k) {
                uint32_t c = chars[i + k];
                if constexpr (sizeof(Char) > 1) {
                    found |= unreadable(c);
                }
                out[k] = big_endian_unit(static_cast<uint16_t>(c));
            }
        }
        if (found != 0) {
            break;
        }
        i += STAGE_CHUNK;
        if constexpr (Stores) {
            out += STAGE_CHUNK;
        }
    }
    for (; i < to; ++i) {
        uint32_t c = chars[i];
        if (sizeof(Char) > 1 && unreadable(c) != 0) {
            break;
        }
        if constexpr (Stores) {
            *out++ = big_endian_unit(static_cast<uint16_t>(c));
        }
    }
    return i;
}

// The first of a two-byte str's chars[from, to) the module must not read,
// or to.
Py_ssize_t readable_end(const Py_UCS2 *chars, Py_ssize_t from, Py_ssize_t to) {
    return stage_ucs2be<Py_UCS2, false>(chars, from, to, nullptr);
}

Py_ssize_t stage_ucs2be(int kind, const void *data, Py_ssize_t from, Py_ssize_t to, uint16_t *out) {
    switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return stage_ucs2be(static_cast<const Py_UCS1 *>(data), from, to, out);
        case PyUnicode_2BYTE_KIND:
            return stage_ucs2be(static_cast<const Py_UCS2 *>(data), from, to, out);
        default:
            return stage_ucs2be(static_cast<const Py_UCS4 *>(data), from, to, out);
    }
}

// Writes chars[from, to) as UTF-8 up to the first surrogate; returns its
// index, or to, and in *bytes the length written.
template <typename Char>
Py_ssize_t stage_utf8(const Char *chars, Py_ssize_t from, Py_ssize_t to, unsigned char *out,
                      size_t *bytes) {
    size_t len = 0;
    Py_ssize_t i = from;
    for (; i < to; ++i) {
        uint32_t c = chars[i];
        if (is_surrogate(c)) {
            break;
        }
        len += append_utf8(c, out + len);
    }
    *bytes = len;
    return i;
}

Py_ssize_t stage_utf8(int kind, const void *data, Py_ssize_t from, Py_ssize_t to,
                      unsigned char *out, size_t *bytes) {
    switch (kind) {
        case PyUnicode_1BYTE_KIND:
            return stage_utf8(static_cast<const Py_UCS1 *>(data), from, to, out, bytes);
        case PyUnicode_2BYTE_KIND:
            return stage_utf8(static_cast<const Py_UCS2 *>(data), from, to, out, bytes);
        default:
            return stage_utf8(static_cast<const Py_UCS4 *>(data), from, to, out, bytes);
    }
}

// The module reading a two-byte str's units as they are.
driven_module &host_order_utf16(family &modules) {
    if constexpr (std::endian::native == std::endian::little) {
        return modules.between<icv_family::codec::utf16le, icv_family::codec::big5p>();
    } else {
        return modules.between<icv_family::codec::utf16be, icv_family::codec::big5p>();
    }
}

bool internal_error() {
    PyErr_SetString(PyExc_RuntimeError, "internal codec error");
    return false;
}

// The module that converts the str: Unstaged, it reads the str's units.
template <bool Unstaged>
driven_module &encoding_module(family &modules) {
    if constexpr (Unstaged) {
        return host_order_utf16(modules);
    } else {
        return modules.between<icv_family::codec::ucs2be, icv_family::codec::big5p>();
    }
}

// One codec call: the text, its policy, the output, and the block ready
// for the module (staged, or, Unstaged, a two-byte str's own units).
template <bool Unstaged>
class codec_encoding {
  public:
    codec_encoding(family &modules, PyObject *text, const char *errors)
        : modules_(modules),
          module_(encoding_module<Unstaged>(modules)),
          text_(text),
          policy_(errors),
          kind_(PyUnicode_KIND(text)),
          data_(PyUnicode_DATA(text)),
          length_(PyUnicode_GET_LENGTH(text)) {}

    PyObject *run();

  private:
    bool stage_at(Py_ssize_t pos);
    bool convert_block(Py_ssize_t from, Py_ssize_t to, Py_ssize_t *lacking);
    Py_ssize_t handle_error(Py_ssize_t at);
    bool write_replacement(PyObject *replacement);

    bool module_handles() const {
        return policy_.kind() == builtin_policy::replace ||
               policy_.kind() == builtin_policy::ignore;
    }
    unsigned behaviour() const {
        return policy_.kind() == builtin_policy::ignore ? BEH_NON_ID_DISCARD : 0u;
    }

    family &modules_;
    driven_module &module_;
    PyObject *text_;
    error_policy policy_;
    int kind_;
    const void *data_;
    Py_ssize_t length_;
    byte_builder out_;
    staging_buffer<uint16_t, BLOCK_CHARS> staged_;
    Py_ssize_t staged_from_ = 0;
    Py_ssize_t staged_to_ = 0;  // the first character not ready
    Py_ssize_t block_end_ = 0;  // where the block would end
    bool module_set_ = false;   // its behaviour and stop set for this call
};

template <bool Unstaged>
PyObject *codec_encoding<Unstaged>::run() {
    if (!out_.reserve(static_cast<size_t>(length_) * BIG5P_BYTES_PER_UNIT) ||
        (!Unstaged && !staged_.allocate(static_cast<size_t>(std::min(length_, BLOCK_CHARS))))) {
        return nullptr;
    }
    Py_ssize_t pos = 0;
    while (pos < length_) {
        // A handler may go on inside the block ready, or anywhere else.
        if (pos < staged_from_ || pos >= staged_to_) {
            if (!stage_at(pos)) {
                pos = handle_error(pos);
                if (pos < 0) {
                    return nullptr;
                }
                continue;
            }
        }
        Py_ssize_t lacking = staged_to_;
        if (!convert_block(pos, staged_to_, &lacking)) {
            return nullptr;
        }
        pos = lacking;
        // The block stopped before a character the module must not read.
        const bool unreadable_next = pos == staged_to_ && staged_to_ < block_end_;
        if (pos < staged_to_ || unreadable_next) {
            pos = handle_error(pos);
            if (pos < 0) {
                return nullptr;
            }
        }
    }
    return out_.finish();
}

// Readies the block from pos; false when its first character is one the
// module must not read.
template <bool Unstaged>
bool codec_encoding<Unstaged>::stage_at(Py_ssize_t pos) {
    staged_from_ = pos;
    block_end_ = std::min(length_, pos + BLOCK_CHARS);
    staged_to_ = Unstaged ? readable_end(static_cast<const Py_UCS2 *>(data_), pos, block_end_)
                          : stage_ucs2be(kind_, data_, pos, block_end_, staged_.data());
    return staged_to_ > pos;
}

// Converts the ready [from, to); *lacking is the first character BIG5+
// lacks where the policy handles each itself (the module stops before it),
// else to.
template <bool Unstaged>
bool codec_encoding<Unstaged>::convert_block(Py_ssize_t from, Py_ssize_t to, Py_ssize_t *lacking) {
    const size_t most = static_cast<size_t>(to - from) * BIG5P_BYTES_PER_UNIT;
    if (!out_.reserve(most)) {
        return false;
    }
    out_.touch_pages(most);
    // A handler may have used the module since, through the codec.
    if (!module_set_) {
        module_.begin(behaviour(), !module_handles());
        module_set_ = true;
    }
    const auto *in =
        Unstaged ? reinterpret_cast<const char *>(static_cast<const Py_UCS2 *>(data_) + from)
                 : reinterpret_cast<const char *>(staged_.data() + (from - staged_from_));
    module_call r = module_.convert(in, static_cast<size_t>(to - from) * UCS2_UNIT_BYTES,
                                    out_.end(), out_.room());
    if (r.error != 0 && r.error != ICV_NON_ID_STOP) {
        return internal_error();
    }
    out_.advance(r.produced);
    *lacking = from + static_cast<Py_ssize_t>(r.consumed / UCS2_UNIT_BYTES);
    return true;
}

// The character at `at` cannot be encoded: where to go on, or -1 with the
// exception set.
template <bool Unstaged>
Py_ssize_t codec_encoding<Unstaged>::handle_error(Py_ssize_t at) {
    switch (policy_.kind()) {
        case builtin_policy::replace:
            return out_.append("?", 1) ? at + 1 : -1;
        case builtin_policy::ignore:
            return at + 1;
        default:
            break;
    }
    resolution answer{};
    module_set_ = false;
    if (!policy_.encode_error(text_, at, at + 1, &answer)) {
        return -1;
    }
    bool written = write_replacement(answer.replacement);
    Py_DECREF(answer.replacement);
    return written ? answer.resume : -1;
}

// A handler's str goes through the codec, strict; its bytes as they are.
template <bool Unstaged>
bool codec_encoding<Unstaged>::write_replacement(PyObject *replacement) {
    if (PyBytes_Check(replacement)) {
        return out_.append(PyBytes_AS_STRING(replacement),
                           static_cast<size_t>(PyBytes_GET_SIZE(replacement)));
    }
    PyObject *encoded = codec_encode(modules_, replacement, nullptr);
    if (encoded == nullptr) {
        return false;
    }
    bool appended =
        out_.append(PyBytes_AS_STRING(encoded), static_cast<size_t>(PyBytes_GET_SIZE(encoded)));
    Py_DECREF(encoded);
    return appended;
}

// Lone surrogates under the modules' behaviour words: the module holds
// what may start an escape until the surrogate ends it.
class behaviour_encoding {
  public:
    behaviour_encoding(family &modules, PyObject *text, unsigned behaviour, illegal_choice illegal)
        : module_(modules.between<icv_family::codec::utf8, icv_family::codec::big5p>()),
          text_(text),
          behaviour_(behaviour),
          illegal_(illegal),
          kind_(PyUnicode_KIND(text)),
          data_(PyUnicode_DATA(text)),
          length_(PyUnicode_GET_LENGTH(text)) {}

    PyObject *run();

  private:
    bool flush();
    bool write_surrogate(Py_ssize_t at);

    driven_module &module_;
    PyObject *text_;
    unsigned behaviour_;
    illegal_choice illegal_;
    int kind_;
    const void *data_;
    Py_ssize_t length_;
    byte_builder out_;
    staging_buffer<unsigned char, BLOCK_CHARS * UTF8_MAX_CHAR_BYTES> staged_;
};

PyObject *behaviour_encoding::run() {
    if (!staged_.allocate(static_cast<size_t>(std::min(length_, BLOCK_CHARS)) *
                          UTF8_MAX_CHAR_BYTES)) {
        return nullptr;
    }
    module_.begin(behaviour_);
    Py_ssize_t pos = 0;
    while (pos < length_) {
        size_t bytes = 0;
        Py_ssize_t stop = stage_utf8(kind_, data_, pos, std::min(length_, pos + BLOCK_CHARS),
                                     staged_.data(), &bytes);
        module_call last{};
        if (!convert_growing(module_, reinterpret_cast<const char *>(staged_.data()), bytes, out_,
                             &last)) {
            return nullptr;
        }
        if (last.error != 0) {
            internal_error();
            return nullptr;
        }
        pos = stop;
        if (pos < length_ && is_surrogate(PyUnicode_READ(kind_, data_, pos))) {
            if (!flush() || !write_surrogate(pos)) {
                return nullptr;
            }
            ++pos;
        }
    }
    return flush() ? out_.finish() : nullptr;
}

bool behaviour_encoding::flush() {
    for (;;) {
        if (!out_.reserve(64)) {
            return false;
        }
        module_call r = module_.flush(out_.end(), out_.room());
        out_.advance(r.produced);
        if (r.error != E2BIG) {
            return r.error == 0 || internal_error();
        }
        if (!out_.reserve(out_.room() * 2)) {
            return false;
        }
    }
}

bool behaviour_encoding::write_surrogate(Py_ssize_t at) {
    switch (illegal_) {
        case illegal_choice::discard:
            return true;
        case illegal_choice::replace:
            return out_.append("?", 1);
        default: {
            error_policy strict(nullptr);
            resolution unused{};
            return strict.encode_error(text_, at, at + 1, &unused);
        }
    }
}

}  // namespace

bool convert_growing(driven_module &module, const char *in, size_t length, byte_builder &out,
                     module_call *last) {
    size_t want = length * 2 + 64;
    module_call total{};
    for (;;) {
        if (!out.reserve(want)) {
            return false;
        }
        module_call r = module.convert(in, length, out.end(), out.room());
        out.advance(r.produced);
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
        want = out.room() * 2 + 64;
    }
}

PyObject *codec_encode(family &modules, PyObject *text, const char *errors) {
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    // ASCII is BIG5+ as it is.
    if (PyUnicode_IS_ASCII(text)) {
        return PyBytes_FromStringAndSize(static_cast<const char *>(PyUnicode_DATA(text)), length);
    }
    if (PyUnicode_KIND(text) == PyUnicode_2BYTE_KIND && length >= UNSTAGED_FROM_CHARS) {
        codec_encoding<true> call(modules, text, errors);
        return call.run();
    }
    codec_encoding<false> call(modules, text, errors);
    return call.run();
}

PyObject *encode_with_behaviour(family &modules, PyObject *text, unsigned behaviour,
                                illegal_choice illegal) {
    behaviour_encoding call(modules, text, behaviour, illegal);
    return call.run();
}

}  // namespace big5plus
