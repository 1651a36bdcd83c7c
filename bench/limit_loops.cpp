#include "bench/limit_loops.h"

#include <dlfcn.h>
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "encodings/big5p_tab.h"

namespace bench {
namespace {

constexpr size_t UNITS = 0x10000;
constexpr size_t VECTOR_UNITS = 16;

// Each unit's bytes as a little-endian 16-bit value, ASCII below 0x100.
std::vector<uint16_t> stored_bytes(const std::string &module_path) {
    void *handle = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw std::runtime_error("limit loop: " + std::string(dlerror()));
    }
    const auto *tab = static_cast<const big5p_map_entry *>(dlsym(handle, "unicode_big5p_tab"));
    if (tab == nullptr) {
        throw std::runtime_error("limit loop: no unicode_big5p_tab in " + module_path);
    }
    std::vector<uint16_t> stored(UNITS, '?');
    for (uint32_t unit = 0; unit < 0x80; ++unit) {
        stored[unit] = static_cast<uint16_t>(unit);
    }
    for (size_t i = 0; i < UNICODE_BIG5P_TAB_LEN; ++i) {
        const uint32_t code = tab[i].value;
        stored[tab[i].key] = static_cast<uint16_t>((code >> 8) | (code & 0xFF) << 8);
    }
    dlclose(handle);
    return stored;
}

class limit_loop : public converter {
  public:
    limit_loop(std::vector<uint16_t> stored, limit_kind kind)
        : stored_(std::move(stored)), kind_(kind) {}

    size_t convert(const input_text &text, output_sink &out) override {
        const auto *in = reinterpret_cast<const unsigned char *>(text.bytes.data());
        const unsigned char *const end = in + text.bytes.size() / 2 * 2;
        while (in != end) {
            // Every unit of the block fits at two bytes a unit.
            const size_t units = std::min(static_cast<size_t>(end - in) / 2, out.room() / 2);
            if (units == 0) {
                out.make_room();
                continue;
            }
            auto *o = reinterpret_cast<unsigned char *>(out.next());
            const unsigned char *const block_end = in + units * 2;
            switch (kind_) {
                case limit_kind::memcpy_input:
                    memcpy(o, in, units * 2);
                    o += units * 2;
                    in = block_end;
                    break;
                case limit_kind::scalar:
                    o = map_units(in, block_end, o);
                    in = block_end;
                    break;
                case limit_kind::sse2_ascii:
                    o = map_with_ascii_copies(in, block_end, o);
                    in = block_end;
                    break;
            }
            out.advance_to(reinterpret_cast<char *>(o));
        }
        return out.finish();
    }

  private:
    unsigned char *map_units(const unsigned char *in, const unsigned char *end,
                             unsigned char *o) const {
        for (; in != end; in += 2) {
            const uint32_t s = stored_[static_cast<uint32_t>(in[0]) << 8 | in[1]];
            const auto v = static_cast<uint16_t>(s);
            memcpy(o, &v, sizeof(v));
            o += 1 + ((s + 0xFF00) >> 16);
        }
        return o;
    }

    unsigned char *map_with_ascii_copies(const unsigned char *in, const unsigned char *end,
                                         unsigned char *o) const {
        const __m128i non_ascii_bits = _mm_set1_epi16(static_cast<short>(0x80FF));
        const __m128i zero = _mm_setzero_si128();
        while (static_cast<size_t>(end - in) >= VECTOR_UNITS * 2) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
            const __m128i bits =
                _mm_or_si128(_mm_and_si128(a, non_ascii_bits), _mm_and_si128(b, non_ascii_bits));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, zero)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                                 _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
                in += VECTOR_UNITS * 2;
                o += VECTOR_UNITS;
            } else {
                o = map_units(in, in + VECTOR_UNITS * 2, o);
                in += VECTOR_UNITS * 2;
            }
        }
        return map_units(in, end, o);
    }

    std::vector<uint16_t> stored_;
    limit_kind kind_;
};

// The same for UTF-8 to BIG5+, on text that is well formed: a character's
// length from its lead byte, no check of the bytes after it. The position
// and the table are locals of each loop, which a byte stored through
// `unsigned char *` could otherwise alias.
struct utf8_position {
    const unsigned char *in;
    unsigned char *o;
};

constexpr size_t UTF8_VECTOR_BYTES = 16;

inline unsigned char *store_code(const uint16_t *stored, uint32_t code_point, unsigned char *o) {
    const uint32_t s = stored[code_point];
    const auto v = static_cast<uint16_t>(s);
    memcpy(o, &v, sizeof(v));
    return o + 1 + ((s + 0xFF00) >> 16);
}

inline uint32_t three_byte_value(const unsigned char *in) {
    return (in[0] & 0x0Fu) << 12 | (in[1] & 0x3Fu) << 6 | (in[2] & 0x3Fu);
}

// The characters that start before `end`, one at a time, of any length; "?"
// beyond the BMP.
utf8_position map_chars(const uint16_t *stored, utf8_position at, const unsigned char *end) {
    const unsigned char *in = at.in;
    unsigned char *o = at.o;
    while (in < end) {
        const uint32_t lead = in[0];
        if (lead < 0x80) {
            *o++ = static_cast<unsigned char>(lead);
            in += 1;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            o = store_code(stored, three_byte_value(in), o);
            in += 3;
        } else if (lead < 0xE0) {
            o = store_code(stored, (lead & 0x1F) << 6 | (in[1] & 0x3Fu), o);
            in += 2;
        } else {
            *o++ = '?';
            in += 4;
        }
    }
    return {in, o};
}

// ASCII 16 bytes at a time, as many as lead the 16 bytes at the input
// (written all 16, the rest overwritten by what follows), then the
// three-byte sequences after them in a loop of their own, while they start
// by `last`; a character of another length alone.
utf8_position map_by_kind(const uint16_t *stored, utf8_position at, const unsigned char *last) {
    const unsigned char *in = at.in;
    unsigned char *o = at.o;
    while (in <= last) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), bytes);
        // The top bits are those of the bytes from 0x80 up.
        const auto ascii = static_cast<size_t>(__builtin_ctz(
            static_cast<unsigned>(_mm_movemask_epi8(bytes)) | 1u << UTF8_VECTOR_BYTES));
        in += ascii;
        o += ascii;
        if (ascii == UTF8_VECTOR_BYTES) {
            continue;
        }
        const unsigned char *const sequences_start = in;
        while (in <= last && (in[0] & 0xF0) == 0xE0) {
            o = store_code(stored, three_byte_value(in), o);
            in += 3;
        }
        if (in == sequences_start && in <= last) {
            const utf8_position next = map_chars(stored, {in, o}, in + 1);
            in = next.in;
            o = next.o;
        }
    }
    return {in, o};
}

class utf8_limit_loop : public converter {
  public:
    utf8_limit_loop(std::vector<uint16_t> stored, limit_kind kind)
        : stored_(std::move(stored)), kind_(kind) {}

    size_t convert(const input_text &text, output_sink &out) override {
        const auto *in = reinterpret_cast<const unsigned char *>(text.bytes.data());
        const unsigned char *const end = in + text.bytes.size();
        while (in != end) {
            // Every character that starts in the block fits, at no more
            // bytes written than read, with a byte to spare for the last.
            if (out.room() < 2 * UTF8_VECTOR_BYTES) {
                out.make_room();
                continue;
            }
            const size_t span = std::min(static_cast<size_t>(end - in), out.room() - 1);
            utf8_position at{in, reinterpret_cast<unsigned char *>(out.next())};
            if (kind_ == limit_kind::memcpy_input) {
                memcpy(at.o, at.in, span);
                at = {at.in + span, at.o + span};
            } else {
                const unsigned char *const block_end = in + span;
                if (kind_ == limit_kind::sse2_ascii && span >= UTF8_VECTOR_BYTES) {
                    at = map_by_kind(stored_.data(), at, block_end - UTF8_VECTOR_BYTES);
                }
                at = map_chars(stored_.data(), at, block_end);
            }
            in = at.in;
            out.advance_to(reinterpret_cast<char *>(at.o));
        }
        return out.finish();
    }

  private:
    std::vector<uint16_t> stored_;
    limit_kind kind_;
};

}  // namespace

std::unique_ptr<converter> ucs2be_big5p_limit_loop(const std::string &module_path,
                                                   limit_kind kind) {
    return std::make_unique<limit_loop>(stored_bytes(module_path), kind);
}

std::unique_ptr<converter> utf8_big5p_limit_loop(const std::string &module_path, limit_kind kind) {
    return std::make_unique<utf8_limit_loop>(stored_bytes(module_path), kind);
}

}  // namespace bench
