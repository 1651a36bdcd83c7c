#include "converter/problem_report.h"

#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <bit>
#include <optional>

#include "converter/encoding_names.h"
#include "converter/failure.h"
#include "converter/hex_escape.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

constexpr uint32_t PLACEHOLDER_FIRST = 0x9FA6;  // U+9FA6..U+9FFF: written as F9FE
constexpr uint32_t PLACEHOLDER_LAST = 0x9FFF;
constexpr uint32_t BYTE_ORDER_MARK = 0xFEFF;
constexpr std::string_view REPLACEMENT = "?";

// The cast matters where char is signed: without it a byte such as 0x9F would widen to a negative
// number and spoil the shifts and comparisons built on it.
uint8_t byte_at(std::span<const char> data, size_t i) {
    return static_cast<uint8_t>(data[i]);
}

// Counts the bytes that are not trail bytes, so E9 BE A6 41 gives 2. Nothing is validated: a stray
// trail byte adds nothing.
uint64_t utf8_characters(std::span<const char> text) {
    uint64_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        n += U8_IS_TRAIL(byte_at(text, i)) ? 0 : 1;
    }
    return n;
}

// The one well-formed UTF-8 character text holds, or nothing.
std::optional<uint32_t> utf8_character(std::span<const char> text) {
    // U8_NEXT reads the first byte before it looks at the length, so empty text must not reach it.
    if (text.empty()) {
        return std::nullopt;
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t end = 0;
    UChar32 value;
    U8_NEXT(bytes, end, length, value);
    // U8_NEXT sets a negative value for an ill-formed sequence. An end short of length means that
    // bytes follow the first character, which is then refused too.
    if (value < 0 || end != length) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

constexpr size_t UNIT_BYTES = 2;

// A unit that is a character (no surrogate, no non-character), or in UTF-16
// a surrogate pair.
std::optional<uint32_t> unit_character(module_source form, std::span<const char> bytes) {
    if (bytes.size() == 2 * UNIT_BYTES && form != module_source::ucs2be) {
        uint32_t high = unit_at(form, bytes, 0);
        uint32_t low = unit_at(form, bytes, UNIT_BYTES);
        if (!is_high_surrogate(high) || !is_low_surrogate(low)) {
            return std::nullopt;
        }
        return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    }
    if (bytes.size() != UNIT_BYTES) {
        return std::nullopt;
    }
    uint32_t value = unit_at(form, bytes, 0);
    if ((value >= 0xD800 && value <= 0xDFFF) || value >= 0xFFFE) {
        return std::nullopt;
    }
    return value;
}

std::optional<uint32_t> character_in(module_source form, std::span<const char> bytes) {
    return has_16_bit_units(form) ? unit_character(form, bytes) : utf8_character(bytes);
}

// The ASCII text a module wrote, in either form; nothing when some of it
// is not ASCII.
std::optional<std::string> ascii_text(module_source form, std::span<const char> written) {
    std::string text;
    size_t step = has_16_bit_units(form) ? UNIT_BYTES : 1;
    for (size_t i = 0; i + step <= written.size(); i += step) {
        uint32_t c = step == UNIT_BYTES ? unit_at(form, written, i) : byte_at(written, i);
        if (c >= 0x80) {
            return std::nullopt;
        }
        text += static_cast<char>(c);
    }
    return text;
}

// Cuts the digits into pairs, which needs hex_escapes to give exactly two per byte and nothing
// between them. The bytes 81 40 come out as "81 40", with no space in front.
std::string hex_bytes(std::span<const char> bytes) {
    std::string hex = hex_escapes("", bytes);
    std::string spaced;
    for (size_t i = 0; i < hex.size(); i += 2) {
        spaced += (i == 0 ? "" : " ") + hex.substr(i, 2);
    }
    return spaced;
}

// Bytes from 0x80 up fail whether char is signed or not: as negative values they are below 0x20,
// as positive ones above 0x7E. Empty input passes.
bool printable_ascii(std::span<const char> bytes) {
    for (char c : bytes) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

// What was written for a character: "?", nothing, an escape, or other text
// in the target encoding.
problem_kind kind_of_written(const std::optional<std::string> &ascii, bool illegal) {
    if (ascii && ascii->empty()) {
        return illegal ? problem_kind::illegal_dropped : problem_kind::dropped;
    }
    if (ascii && *ascii == REPLACEMENT) {
        return illegal ? problem_kind::illegal_replaced : problem_kind::replaced;
    }
    std::string_view prefix = illegal ? ILLEGAL_ESCAPE_PREFIX : NON_IDENTICAL_ESCAPE_PREFIX;
    if (ascii && ascii->starts_with(prefix)) {
        return illegal ? problem_kind::illegal_escaped : problem_kind::escaped;
    }
    return illegal ? problem_kind::illegal_replaced : problem_kind::transliterated;
}

std::string describe_written(problem_kind kind, std::span<const char> written,
                             const std::string &target_name) {
    switch (kind) {
        case problem_kind::replaced:
        case problem_kind::illegal_replaced:
        case problem_kind::transliterated:
            if (printable_ascii(written)) {
                return std::string(kind == problem_kind::transliterated ? "transliterated to"
                                                                        : "replaced by") +
                       " \"" + std::string(written.begin(), written.end()) + "\"";
            }
            return (kind == problem_kind::transliterated ? "transliterated to " : "replaced by ") +
                   target_name + " " + hex_bytes(written);
        case problem_kind::dropped:
        case problem_kind::mark_dropped:
        case problem_kind::illegal_dropped:
            return "dropped";
        case problem_kind::escaped:
        case problem_kind::illegal_escaped:
            return "escaped as " + std::string(written.begin(), written.end());
        case problem_kind::placeholder:
            return "written as the placeholder F9FE";
    }
    return "";
}

// The summary's words for each kind, in the order of problem_kind.
constexpr const char *KIND_SUMMARY[PROBLEM_KINDS] = {
    N_("%llu replaced by \"?\""),
    N_("%llu dropped"),
    N_("%llu escaped as NI--XX"),
    N_("%llu transliterated"),
    N_("%llu written as the placeholder F9FE"),
    N_("%llu byte-order marks (U+FEFF) dropped"),
    N_("%llu illegal sequences dropped"),
    N_("%llu illegal sequences replaced by \"?\""),
    N_("%llu illegal sequences escaped as IL--XX"),
};

// %04X pads to four digits but does not cut longer values: 0x41 gives U+0041 and 0x20000 gives
// U+20000. Even eight digits fit in the buffer.
std::string code_point_and_name(uint32_t value) {
    char code[16];
    snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(value));
    return std::string(code) + " " + unicode_name(value);
}

// U+9FA6..U+9FFF in UTF-8: E9 BE A6..E9 BF BF, after the lead E9.
bool utf8_is_placeholder(const char *p) {
    uint8_t second = static_cast<uint8_t>(p[1]);
    return second == 0xBF || (second == 0xBE && static_cast<uint8_t>(p[2]) >= 0xA6);
}

bool utf8_is_mark(const char *p) {
    return static_cast<uint8_t>(p[1]) == 0xBB && static_cast<uint8_t>(p[2]) == 0xBF;
}

bool is_placeholder_unit(uint32_t unit) {
    return unit >= PLACEHOLDER_FIRST && unit <= PLACEHOLDER_LAST;
}

// Which byte of a unit holds its high eight bits: 0 in big-endian forms,
// 1 in little-endian ones.
size_t high_lane_of(module_source form) {
    return is_little_endian(form) ? 1 : 0;
}

// Whether text holds a unit whose high byte is `high` and whose low byte
// is_low takes, found through that byte, which is rare in any text.
template <typename Predicate>
bool units_hold(std::span<const char> text, size_t high_lane, char high, Predicate is_low) {
    if (text.size() < UNIT_BYTES) {
        return false;
    }
    const char *start = text.data() + high_lane;
    const char *end = text.data() + text.size() - (1 - high_lane);
    const ptrdiff_t low_step = high_lane == 0 ? 1 : -1;
    for (const char *p = start; p < end; ++p) {
        p = static_cast<const char *>(memchr(p, high, static_cast<size_t>(end - p)));
        if (p == nullptr) {
            return false;
        }
        if ((p - start) % 2 == 0 && is_low(static_cast<uint8_t>(p[low_step]))) {
            return true;
        }
    }
    return false;
}

// 32 bytes at a time, for the scans of every run: a block is looked at
// byte by byte only when one of its lanes may hold what is looked for. GCC
// and clang both make these vectors of SSE2 or NEON, two registers a
// block, or of AVX2 where the processor has it.
constexpr size_t BLOCK_BYTES = 32;
// The helpers pass no vector by value, whose registers would differ between
// the forms, and are inlined into each form.
#define SCAN_HELPER inline __attribute__((always_inline))
typedef uint8_t byte_block __attribute__((vector_size(BLOCK_BYTES)));
typedef uint64_t word_quad __attribute__((vector_size(BLOCK_BYTES)));

SCAN_HELPER void load_block(byte_block &block, const char *p) {
    memcpy(&block, p, BLOCK_BYTES);
}

// lanes: 0 or all ones in each byte.
SCAN_HELPER bool any_lane(const byte_block &lanes) {
    word_quad words = reinterpret_cast<word_quad>(lanes);
    return (words[0] | words[1] | words[2] | words[3]) != 0;
}

// Lanes of p[0..32] where E9 is followed by BE or BF.
SCAN_HELPER void utf8_placeholder_starts(byte_block &starts, const char *p) {
    byte_block here;
    byte_block next;
    load_block(here, p);
    load_block(next, p + 1);
    starts = reinterpret_cast<byte_block>((here == 0xE9) & ((next | 1) == 0xBF));
}

// Two blocks a step, so that one test of the lanes serves 64 bytes.
constexpr size_t STEP_BYTES = 2 * BLOCK_BYTES;

SCAN_HELPER bool utf8_step_may_hold(const char *p) {
    byte_block first;
    byte_block second;
    utf8_placeholder_starts(first, p);
    utf8_placeholder_starts(second, p + BLOCK_BYTES);
    byte_block either = first | second;
    return any_lane(either);
}

SCAN_HELPER uint64_t utf8_placeholders_in(std::span<const char> text) {
    uint64_t n = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    // The last lane's character reaches two bytes past the step.
    for (; end - p >= static_cast<ptrdiff_t>(STEP_BYTES + 2); p += STEP_BYTES) {
        if (utf8_step_may_hold(p)) {
            for (size_t lane = 0; lane < STEP_BYTES; ++lane) {
                n += static_cast<uint8_t>(p[lane]) == 0xE9 && utf8_is_placeholder(p + lane);
            }
        }
    }
    for (; end - p >= 3; ++p) {
        n += static_cast<uint8_t>(*p) == 0xE9 && utf8_is_placeholder(p);
    }
    return n;
}

// Whether EF is followed by BB in a lane of p[0..64]: the start of a
// byte-order mark, or of a rare character (U+FEC0 to U+FEFF). CJK
// punctuation (EF BC, EF BD) is common, so that the lead byte alone would
// be looked at all the time.
SCAN_HELPER bool utf8_step_may_hold_mark(const char *p) {
    byte_block here;
    byte_block next;
    byte_block starts;
    load_block(here, p);
    load_block(next, p + 1);
    starts = reinterpret_cast<byte_block>((here == 0xEF) & (next == 0xBB));
    load_block(here, p + BLOCK_BYTES);
    load_block(next, p + BLOCK_BYTES + 1);
    starts |= reinterpret_cast<byte_block>((here == 0xEF) & (next == 0xBB));
    return any_lane(starts);
}

// Whether text may hold a placeholder or U+FEFF: one pass testing both a
// step at a time; first_uncounted tells which, where the answer is yes.
SCAN_HELPER bool utf8_may_hold_uncounted_in(std::span<const char> text) {
    const char *p = text.data();
    const char *end = p + text.size();
    for (; end - p >= static_cast<ptrdiff_t>(STEP_BYTES + 2); p += STEP_BYTES) {
        if (utf8_step_may_hold(p) || utf8_step_may_hold_mark(p)) {
            return true;
        }
    }
    for (; end - p >= 3; ++p) {
        uint8_t lead = static_cast<uint8_t>(*p);
        if ((lead == 0xE9 && utf8_is_placeholder(p)) || (lead == 0xEF && utf8_is_mark(p))) {
            return true;
        }
    }
    return false;
}

// The lanes of a block that hold the high bytes of units.
template <size_t HighLane>
SCAN_HELPER void high_byte_lanes(byte_block &lanes) {
    if constexpr (HighLane == 0) {
        lanes = byte_block{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0,
                           0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0};
    } else {
        lanes = byte_block{0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF,
                           0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    }
}

// Whether a unit of p[0..64] has the placeholders' high byte.
template <size_t HighLane>
SCAN_HELPER bool units_step_may_hold(const char *p) {
    byte_block high_bytes;
    high_byte_lanes<HighLane>(high_bytes);
    byte_block first;
    byte_block second;
    load_block(first, p);
    load_block(second, p + BLOCK_BYTES);
    constexpr uint8_t PLACEHOLDER_HIGH = PLACEHOLDER_FIRST >> 8;
    byte_block high =
        reinterpret_cast<byte_block>(((first == PLACEHOLDER_HIGH) | (second == PLACEHOLDER_HIGH))) &
        high_bytes;
    return any_lane(high);
}

template <size_t HighLane>
uint32_t unit_loaded_at(const char *p) {
    return static_cast<uint32_t>(static_cast<uint8_t>(p[HighLane])) << 8 |
           static_cast<uint8_t>(p[1 - HighLane]);
}

// No placeholder is half of a surrogate pair, so that UTF-16 is scanned as
// UCS-2 is.
template <size_t HighLane>
SCAN_HELPER uint64_t unit_placeholders_in(std::span<const char> text) {
    uint64_t n = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    for (; end - p >= static_cast<ptrdiff_t>(STEP_BYTES); p += STEP_BYTES) {
        if (units_step_may_hold<HighLane>(p)) {
            for (size_t unit = 0; unit < STEP_BYTES; unit += 2) {
                n += is_placeholder_unit(unit_loaded_at<HighLane>(p + unit));
            }
        }
    }
    for (; end - p >= 2; p += 2) {
        n += is_placeholder_unit(unit_loaded_at<HighLane>(p));
    }
    return n;
}

typedef uint16_t unit_block __attribute__((vector_size(BLOCK_BYTES)));

// Lanes of the UCS-2BE units at p[0..32] that are illegal, placeholders or
// U+FEFF: all that ends a call's share or is told to the report.
SCAN_HELPER void ucs2be_stopping_units(unit_block &stopping, const char *p) {
    unit_block units;
    memcpy(&units, p, BLOCK_BYTES);
    if constexpr (std::endian::native == std::endian::little) {
        units = static_cast<unit_block>(units << 8 | units >> 8);
    }
    constexpr uint16_t SURROGATE_FIRST = 0xD800;
    constexpr uint16_t SURROGATES = 0x800;
    constexpr uint16_t NONCHARACTER_FIRST = 0xFFFE;
    stopping = reinterpret_cast<unit_block>(
        (static_cast<unit_block>(units - SURROGATE_FIRST) < SURROGATES) |
        (units >= NONCHARACTER_FIRST) |
        (static_cast<unit_block>(units - PLACEHOLDER_FIRST) <=
         PLACEHOLDER_LAST - PLACEHOLDER_FIRST) |
        (units == BYTE_ORDER_MARK));
}

SCAN_HELPER bool ucs2be_step_may_stop(const char *p) {
    unit_block first;
    unit_block second;
    ucs2be_stopping_units(first, p);
    ucs2be_stopping_units(second, p + BLOCK_BYTES);
    return any_lane(reinterpret_cast<byte_block>(first | second));
}

SCAN_HELPER ucs2_scan scan_ucs2be_in(std::span<const char> text) {
    const size_t units_end = text.size() & ~size_t{1};
    ucs2_scan scan{units_end, false};
    size_t i = 0;
    for (;;) {
        while (i + STEP_BYTES <= units_end && !ucs2be_step_may_stop(text.data() + i)) {
            i += STEP_BYTES;
        }
        const size_t looked_at_end = std::min(units_end, i + STEP_BYTES);
        for (; i < looked_at_end; i += UNIT_BYTES) {
            uint32_t unit = unit_at(module_source::ucs2be, text, i);
            if (is_illegal_ucs2_unit(unit)) {
                scan.before_illegal = i;
                return scan;
            }
            scan.holds_uncounted |= is_placeholder_unit(unit) || unit == BYTE_ORDER_MARK;
        }
        if (i == units_end) {
            return scan;
        }
    }
}

#if defined(__x86_64__)
#define SCAN_AVX2 __attribute__((target("avx2")))
SCAN_AVX2 uint64_t utf8_placeholders_avx2(std::span<const char> text) {
    return utf8_placeholders_in(text);
}

template <size_t HighLane>
SCAN_AVX2 uint64_t unit_placeholders_avx2(std::span<const char> text) {
    return unit_placeholders_in<HighLane>(text);
}

SCAN_AVX2 bool utf8_may_hold_uncounted_avx2(std::span<const char> text) {
    return utf8_may_hold_uncounted_in(text);
}

SCAN_AVX2 ucs2_scan scan_ucs2be_avx2(std::span<const char> text) {
    return scan_ucs2be_in(text);
}

// Asked at the first scan, not at start-up, where the resolver of target
// clones took tens of microseconds.
bool processor_has_avx2() {
    constexpr unsigned SAVED_VECTOR_STATE = 6;  // XMM and YMM registers
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) {
        return false;
    }
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & SAVED_VECTOR_STATE) == SAVED_VECTOR_STATE &&
           __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

bool has_avx2() {
    static const bool avx2 = processor_has_avx2();
    return avx2;
}
#endif

uint64_t utf8_placeholders(std::span<const char> text) {
#if defined(__x86_64__)
    if (has_avx2()) {
        return utf8_placeholders_avx2(text);
    }
#endif
    return utf8_placeholders_in(text);
}

bool utf8_may_hold_uncounted(std::span<const char> text) {
#if defined(__x86_64__)
    if (has_avx2()) {
        return utf8_may_hold_uncounted_avx2(text);
    }
#endif
    return utf8_may_hold_uncounted_in(text);
}

template <size_t HighLane>
uint64_t unit_placeholders(std::span<const char> text) {
#if defined(__x86_64__)
    if (has_avx2()) {
        return unit_placeholders_avx2<HighLane>(text);
    }
#endif
    return unit_placeholders_in<HighLane>(text);
}

uint64_t unit_placeholders(module_source form, std::span<const char> text) {
    return high_lane_of(form) == 0 ? unit_placeholders<0>(text) : unit_placeholders<1>(text);
}

bool is_mark_low(uint8_t low) {
    return low == (BYTE_ORDER_MARK & 0xFF);
}

}  // namespace

ucs2_scan scan_ucs2be(std::span<const char> text) {
#if defined(__x86_64__)
    if (has_avx2()) {
        return scan_ucs2be_avx2(text);
    }
#endif
    return scan_ucs2be_in(text);
}

bool may_hold_uncounted(module_source source, std::span<const char> text) {
    switch (source) {
        case module_source::ucs2be:
        case module_source::utf16le:
        case module_source::utf16be:
            return unit_placeholders(source, text) != 0 ||
                   units_hold(text, high_lane_of(source), static_cast<char>(BYTE_ORDER_MARK >> 8),
                              is_mark_low);
        case module_source::utf8:
            return utf8_may_hold_uncounted(text);
        case module_source::big5plus:
            return false;
    }
    return false;
}

size_t first_uncounted(module_source source, std::span<const char> text) {
    const char *p = text.data();
    const char *end = p + text.size();
    if (has_16_bit_units(source)) {
        // Neither is a half of a surrogate pair.
        for (size_t i = 0; i + UNIT_BYTES <= text.size(); i += UNIT_BYTES) {
            uint32_t unit = unit_at(source, text, i);
            if (is_placeholder_unit(unit) || unit == BYTE_ORDER_MARK) {
                return i;
            }
        }
    } else if (source == module_source::utf8) {
        for (; end - p >= 3; ++p) {
            uint8_t lead = static_cast<uint8_t>(*p);
            if ((lead == 0xE9 && utf8_is_placeholder(p)) || (lead == 0xEF && utf8_is_mark(p))) {
                return static_cast<size_t>(p - text.data());
            }
        }
    }
    return text.size();
}

uint64_t placeholder_count(module_source source, std::span<const char> text) {
    switch (source) {
        case module_source::ucs2be:
        case module_source::utf16le:
        case module_source::utf16be:
            return unit_placeholders(source, text);
        case module_source::utf8:
            return utf8_placeholders(text);
        case module_source::big5plus:
            return 0;
    }
    return 0;
}

namespace {

// ICU is loaded by the first name asked for rather than linked: linked, its
// libraries were mapped and relocated by every run, a report or not (0.7 MB
// of the converter's peak resident memory, 0.6 ms of its start).
using char_name_function = decltype(&u_charName);

// The # operator quotes its argument unexpanded, hence the second macro below: it expands
// u_charName first and passes the result on. Used directly, this one would yield the text
// "u_charName" instead of the entry point's name.
#define BIG5PCONV_QUOTED(name) #name
// u_charName is a macro naming the entry point of this version of ICU.
#define BIG5PCONV_SYMBOL_OF(name) BIG5PCONV_QUOTED(name)
// The version is that of the ICU headers compiled against, and the symbol's name comes from the
// same headers, so library and entry point match.
constexpr const char *ICU_UC_LIBRARY = "libicuuc.so." U_ICU_VERSION_SHORT;
constexpr const char *CHAR_NAME_SYMBOL = BIG5PCONV_SYMBOL_OF(u_charName);
#undef BIG5PCONV_SYMBOL_OF
#undef BIG5PCONV_QUOTED

// Null when ICU cannot be loaded; the library stays for the process.
char_name_function icu_char_name() {
    // The static is initialised once, so a failed load is remembered too and is not tried again
    // for each name. A missing symbol gives null just as a missing library does.
    static const char_name_function resolved = [] {
        void *library = dlopen(ICU_UC_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
        return library == nullptr
                   ? nullptr
                   : reinterpret_cast<char_name_function>(dlsym(library, CHAR_NAME_SYMBOL));
    }();
    return resolved;
}

}  // namespace

std::string unicode_name(uint32_t code_point) {
    char_name_function char_name = icu_char_name();
    if (char_name == nullptr) {
        return "<unnamed>";
    }
    char name[128];
    UErrorCode error = U_ZERO_ERROR;
    int32_t length =
        char_name(static_cast<UChar32>(code_point), U_UNICODE_CHAR_NAME, name, sizeof name, &error);
    // A name too long for the buffer is an ICU failure and gives "<unnamed>", as does a length of
    // zero for a character without a name.
    if (U_FAILURE(error) || length <= 0) {
        return "<unnamed>";
    }
    return std::string(name, static_cast<size_t>(length));
}

// The stream is borrowed: it is never closed here and must stay open while characters are
// reported.
problem_report::problem_report(FILE *lines, module_source module_reads, module_source module_writes,
                               std::string target_name)
    : lines_(lines),
      reads_(module_reads),
      writes_(module_writes),
      target_name_(std::move(target_name)) {}

void problem_report::read_from(module_source module_reads) {
    reads_ = module_reads;
}

// Only the name and the positions start afresh. counts_ is kept, so summary covers the files
// reported so far together.
void problem_report::start_file(const std::string &name) {
    file_name_ = name;
    at_ = next_ = text_position{};
}

// next_ holds the line and column already reached, so it becomes the current place before the new
// character's columns are added. The offset is always the caller's; next_.offset is never relied
// on.
void problem_report::move_to(uint64_t offset, uint64_t columns) {
    at_ = next_;
    at_.offset = offset;
    next_.column += columns;
}

namespace {

// UTF-8 characters in text: the bytes that are no continuation byte. One
// test a byte, which the compiler vectorises.
size_t utf8_character_count(std::span<const char> text) {
    size_t n = 0;
    for (char c : text) {
        n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    }
    return n;
}

size_t big5plus_character_count(std::span<const char> text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        i += static_cast<uint8_t>(text[i]) >= 0x81 ? 2 : 1;
    }
    return n;
}

// U+000A in the form's bytes, loaded as a 16-bit value.
uint16_t newline_loaded(module_source form) {
    bool swapped = is_little_endian(form) != (std::endian::native == std::endian::little);
    return swapped ? 0x0A00 : 0x000A;
}

bool is_unit(const char *unit, uint16_t loaded_unit) {
    uint16_t loaded;
    memcpy(&loaded, unit, sizeof loaded);
    return loaded == loaded_unit;
}

// Units that are the second half of a surrogate pair, where none is alone:
// whole characters with no illegal input among them.
size_t low_surrogates(std::span<const char> text, module_source form) {
    const size_t high_lane = high_lane_of(form);
    size_t n = 0;
    for (size_t i = high_lane; i < text.size(); i += UNIT_BYTES) {
        n += (static_cast<uint8_t>(text[i]) & 0xFC) == 0xDC;
    }
    return n;
}

// Where the line that ends text starts: past its last newline, or 0; and
// how many newlines it holds. The count is one test a byte or unit without
// a branch, which the compiler vectorises; the last one is looked for from
// the end.
size_t last_line_start(std::span<const char> text, module_source form, size_t *newlines) {
    if (has_16_bit_units(form)) {
        const uint16_t newline = newline_loaded(form);
        const size_t units = text.size() / 2;
        size_t n = 0;
        for (size_t i = 0; i < units; ++i) {
            n += is_unit(text.data() + 2 * i, newline);
        }
        *newlines = n;
        for (size_t i = units; n > 0 && i > 0; --i) {
            if (is_unit(text.data() + 2 * (i - 1), newline)) {
                return 2 * i;
            }
        }
        return 0;
    }
    // Neither UTF-8 nor BIG5+ has 0x0A inside a character.
    *newlines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (*newlines == 0) {
        return 0;
    }
    const auto *last = static_cast<const char *>(memrchr(text.data(), '\n', text.size()));
    return static_cast<size_t>(last - text.data()) + 1;
}

size_t character_count(std::span<const char> text, module_source form) {
    switch (form) {
        case module_source::ucs2be:
            return text.size() / 2;
        case module_source::utf16le:
        case module_source::utf16be:
            return text.size() / 2 - low_surrogates(text, form);
        case module_source::big5plus:
            return big5plus_character_count(text);
        case module_source::utf8:
            return utf8_character_count(text);
    }
    return 0;
}

}  // namespace

void problem_report::plain(std::span<const char> text, uint64_t offset, bool decoded) {
    move_to(offset, 0);
    const module_source form = decoded ? module_source::utf8 : reads_;
    size_t newlines = 0;
    const size_t line_start = last_line_start(text, form, &newlines);
    if (newlines > 0) {
        next_.line += newlines;
        next_.column = 1;
    }
    next_.column += character_count(text.subspan(line_start), form);
}

void problem_report::character(std::span<const char> bytes, uint64_t offset, bool decoded,
                               uint64_t count, std::span<const char> written) {
    // Decoded text takes a column for each UTF-8 character in it. Undecoded bytes take one, even
    // when they are an illegal sequence of several bytes.
    move_to(offset, decoded ? utf8_characters(bytes) : 1);
    if (reads_ == module_source::big5plus) {
        classify_from_big5plus(bytes, written);
    } else {
        classify_to_big5plus(bytes, decoded, count, written);
    }
}

void problem_report::classify_to_big5plus(std::span<const char> bytes, bool decoded, uint64_t count,
                                          std::span<const char> written) {
    std::optional<uint32_t> value = character_in(decoded ? module_source::utf8 : reads_, bytes);
    std::optional<std::string> ascii = ascii_text(module_source::big5plus, written);
    if (!value) {
        problem_kind kind = kind_of_written(ascii, true);
        if (!counted_alone(kind)) {
            add(kind, "illegal bytes " + hex_bytes(bytes),
                describe_written(kind, written, target_name_));
        }
    } else if (count > 0) {
        problem_kind kind = kind_of_written(ascii, false);
        if (!counted_alone(kind)) {
            add(kind, code_point_and_name(*value), describe_written(kind, written, target_name_));
        }
    } else if (is_placeholder_unit(*value)) {
        if (!counted_alone(problem_kind::placeholder)) {
            add(problem_kind::placeholder, code_point_and_name(*value),
                describe_written(problem_kind::placeholder, written, target_name_));
        }
    } else if (*value == BYTE_ORDER_MARK && written.empty()) {
        if (!counted_alone(problem_kind::mark_dropped)) {
            add(problem_kind::mark_dropped, code_point_and_name(*value),
                describe_written(problem_kind::mark_dropped, written, target_name_));
        }
    }
}

// Every BIG5+ character is in Unicode: what is not written as one character
// outside ASCII was illegal.
void problem_report::classify_from_big5plus(std::span<const char> bytes,
                                            std::span<const char> written) {
    std::optional<uint32_t> value = character_in(writes_, written);
    if (value && *value >= 0x80 && *value != BYTE_ORDER_MARK) {
        return;
    }
    std::optional<std::string> ascii = ascii_text(writes_, written);
    problem_kind kind = kind_of_written(ascii, true);
    // ASCII output is passed on in its one-byte form, so a UCS-2 00 3F is described as "?" rather
    // than as hex bytes.
    std::string text = ascii ? *ascii : std::string(written.begin(), written.end());
    add(kind, "illegal bytes " + hex_bytes(bytes), describe_written(kind, text, target_name_));
}

void problem_report::illegal_bytes(std::span<const char> bytes, uint64_t offset,
                                   std::span<const char> written) {
    // The whole sequence takes one column, however many bytes it has.
    move_to(offset, 1);
    problem_kind kind = kind_of_written(std::string(written.begin(), written.end()), true);
    add(kind, "illegal bytes " + hex_bytes(bytes), describe_written(kind, written, target_name_));
}

void problem_report::non_identical_in_target(std::span<const char> utf8, problem_kind kind,
                                             std::span<const char> written) {
    // glibc's //TRANSLIT writes "?" for what it cannot transliterate.
    if (kind == problem_kind::transliterated &&
        std::string_view(written.data(), written.size()) == REPLACEMENT) {
        kind = problem_kind::replaced;
    }
    std::optional<uint32_t> value = utf8_character(utf8);
    add(kind, value ? code_point_and_name(*value) : "bytes " + hex_bytes(utf8),
        describe_written(kind, written, target_name_));
}

bool problem_report::counted_alone(problem_kind kind) {
    if (lines_ != nullptr) {
        return false;
    }
    ++counts_[static_cast<size_t>(kind)];
    return true;
}

void problem_report::add(problem_kind kind, const std::string &what, const std::string &written) {
    // Counting comes before the test for a stream, so the summary has its figures even when no
    // lines are listed.
    ++counts_[static_cast<size_t>(kind)];
    if (lines_ == nullptr) {
        return;
    }
    if (fprintf(lines_, "%s:%llu:%llu: byte %llu: %s: %s\n", file_name_.c_str(),
                static_cast<unsigned long long>(at_.line),
                static_cast<unsigned long long>(at_.column),
                static_cast<unsigned long long>(at_.offset), what.c_str(), written.c_str()) < 0) {
        throw failure("cannot write the report: " + describe_errno(errno));
    }
}

uint64_t problem_report::uncounted_lost() const {
    return count(problem_kind::placeholder) + count(problem_kind::illegal_dropped) +
           count(problem_kind::illegal_replaced);
}

// The headline figure is the caller's and is not derived from counts_, so the kinds below it need
// not add up to it. Kinds that did not occur get no line.
std::string problem_report::summary(uint64_t non_identical) const {
    std::string text =
        std::string(PROGRAM_NAME) + ": " +
        format_message(
            ngettext("%llu character not in %s", "%llu characters not in %s", non_identical),
            static_cast<unsigned long long>(non_identical), target_name_.c_str()) +
        "\n";
    for (size_t kind = 0; kind < PROBLEM_KINDS; ++kind) {
        if (counts_[kind] != 0) {
            text += std::string(PROGRAM_NAME) + ":   " +
                    format_message(gettext(KIND_SUMMARY[kind]),
                                   static_cast<unsigned long long>(counts_[kind])) +
                    "\n";
        }
    }
    return text;
}

}  // namespace big5pconv
