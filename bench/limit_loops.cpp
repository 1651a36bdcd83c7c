#include "bench/limit_loops.h"

#include <dlfcn.h>
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/converters.h"
#include "encodings/big5p_decode_tab.h"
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

// ---- BIG5+ to UTF-8 and UCS-2BE -------------------------------------------

namespace bench {
namespace {

// A character's slot in the 64K index: a byte below 0x80 alone, else the
// byte and the next, first byte high, without a branch.
inline uint32_t big5_slot(const unsigned char *in) {
    const uint32_t pair = static_cast<uint32_t>(in[0]) << 8 | in[1];
    return pair >> ((~in[0] >> 4) & 8);
}

// Where four characters start in eight bytes, by the bytes' top bits (bit i
// for byte i): the offsets of the second to fourth three bits each, then the
// bytes the four take.
std::array<uint16_t, 256> quad_starts() {
    std::array<uint16_t, 256> quads{};
    for (uint32_t top = 0; top < quads.size(); ++top) {
        uint32_t at = 0;
        uint32_t packed = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (i > 0) {
                packed |= at << (3 * (i - 1));
            }
            at += 1 + ((top >> at) & 1);
        }
        quads[top] = static_cast<uint16_t>(packed | at << 9);
    }
    return quads;
}

// UTF-8 bytes in memory order, their count in the top byte.
uint32_t utf8_entry(uint32_t cp) {
    if (cp < 0x80) {
        return cp | 1u << 24;
    }
    if (cp < 0x800) {
        return (0xC0 | cp >> 6) | (0x80 | (cp & 0x3F)) << 8 | 2u << 24;
    }
    return (0xE0 | cp >> 12) | (0x80 | ((cp >> 6) & 0x3F)) << 8 | (0x80 | (cp & 0x3F)) << 16 |
           3u << 24;
}

// Each slot's stored bytes from the BIG5+ to Unicode table; "?" where the
// table has no character.
std::vector<uint32_t> big5_entries(bool utf8) {
    const auto entry = [utf8](uint32_t cp) {
        return utf8 ? utf8_entry(cp) : (cp >> 8 | (cp & 0xFF) << 8);
    };
    std::vector<uint32_t> entries(UNITS, entry('?'));
    for (uint32_t b = 0; b < 0x80; ++b) {
        entries[b] = entry(b);
    }
    for (size_t i = 0; i < BIG5P_DECODE_TAB_LEN; ++i) {
        const uint32_t code = big5p_decode_tab[i].key;
        entries[code] = entry(big5p_decode_tab[i].value);
    }
    return entries;
}

class big5_limit_loop : public converter {
  public:
    big5_limit_loop(bool utf8, limit_kind kind)
        : utf8_(utf8), kind_(kind), quads_(quad_starts()), utf8_entries_(big5_entries(true)) {
        const std::vector<uint32_t> ucs2 = big5_entries(false);
        ucs2_entries_.assign(ucs2.begin(), ucs2.end());
    }

    size_t convert(const input_text &text, output_sink &out) override {
        const auto *in = reinterpret_cast<const unsigned char *>(text.bytes.data());
        // The last byte is left out: every character's second byte can be read.
        const unsigned char *const end = in + text.bytes.size() - 1;
        while (in < end) {
            // Every character of a block fits at two bytes a byte (UTF-8:
            // three for the two of a code), with a four-byte store.
            const size_t room = out.room();
            const size_t fits = room > 4 ? (room - 4) / 2 : 0;
            const size_t left = static_cast<size_t>(end - in);
            if (fits < left && fits < 2 * VECTOR_UNITS) {
                out.make_room();
                continue;
            }
            const size_t bytes = std::min(left, fits);
            auto *o = reinterpret_cast<unsigned char *>(out.next());
            const unsigned char *const block_end = in + bytes;
            switch (kind_) {
                case limit_kind::memcpy_input:
                    memcpy(o, in, bytes);
                    o += bytes;
                    in = block_end;
                    break;
                case limit_kind::scalar:
                    std::tie(in, o) = map_chars(in, block_end, o);
                    break;
                case limit_kind::sse2_ascii:
                    std::tie(in, o) = map_with_ascii_copies(in, block_end, o);
                    break;
            }
            out.advance_to(reinterpret_cast<char *>(o));
        }
        return out.finish();
    }

  private:
    // Four characters at a time, their starts from the top bits of eight
    // bytes, then one at a time.
    template <class Entry, class Store>
    static std::pair<const unsigned char *, unsigned char *> map_chars(
        const unsigned char *in, const unsigned char *end, unsigned char *o, const uint16_t *quads,
        const Entry *entries, Store store) {
        while (end - in >= 8) {
            const uint32_t q =
                quads[_mm_movemask_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(in)))];
            const uint32_t e0 = entries[big5_slot(in)];
            const uint32_t e1 = entries[big5_slot(in + (q & 7))];
            const uint32_t e2 = entries[big5_slot(in + (q >> 3 & 7))];
            const uint32_t e3 = entries[big5_slot(in + (q >> 6 & 7))];
            o = store(store(store(store(o, e0), e1), e2), e3);
            in += q >> 9;
        }
        while (in < end) {
            o = store(o, entries[big5_slot(in)]);
            in += 1 + (in[0] >> 7);
        }
        return {in, o};
    }

    std::pair<const unsigned char *, unsigned char *> map_chars(const unsigned char *in,
                                                                const unsigned char *end,
                                                                unsigned char *o) const {
        // In registers: a store through unsigned char * may alias the
        // vectors' own pointers.
        if (utf8_) {
            return map_chars(in, end, o, quads_.data(), utf8_entries_.data(),
                             [](unsigned char *out, uint32_t e) {
                                 memcpy(out, &e, sizeof(e));
                                 return out + (e >> 24);
                             });
        }
        return map_chars(in, end, o, quads_.data(), ucs2_entries_.data(),
                         [](unsigned char *out, uint32_t e) {
                             const auto v = static_cast<uint16_t>(e);
                             memcpy(out, &v, sizeof(v));
                             return out + 2;
                         });
    }

    std::pair<const unsigned char *, unsigned char *> map_with_ascii_copies(
        const unsigned char *in, const unsigned char *end, unsigned char *o) const {
        const __m128i zero = _mm_setzero_si128();
        // A code at the end of a group moves one byte past it.
        while (end - in >= static_cast<ptrdiff_t>(VECTOR_UNITS)) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            if (_mm_movemask_epi8(v) == 0) {
                if (utf8_) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), v);
                    o += VECTOR_UNITS;
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_unpacklo_epi8(zero, v));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16),
                                     _mm_unpackhi_epi8(zero, v));
                    o += 2 * VECTOR_UNITS;
                }
                in += VECTOR_UNITS;
            } else {
                std::tie(in, o) = map_chars(in, in + VECTOR_UNITS, o);
            }
        }
        return map_chars(in, end, o);
    }

    bool utf8_;
    limit_kind kind_;
    std::array<uint16_t, 256> quads_;
    std::vector<uint32_t> utf8_entries_;
    std::vector<uint16_t> ucs2_entries_;
};

}  // namespace

std::unique_ptr<converter> big5p_source_limit_loop(const std::string &target, limit_kind kind) {
    if (target != UTF8 && target != UCS2BE) {
        throw std::runtime_error("limit loop: no BIG5+ reader to " + target);
    }
    return std::make_unique<big5_limit_loop>(target == UTF8, kind);
}

}  // namespace bench
