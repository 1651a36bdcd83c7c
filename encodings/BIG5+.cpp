// BIG5+ codec: ASCII as single bytes, everything else as a lead byte 0x81-0xFE
// and a trail byte 0x40-0xFE. No private data, no shift states.
#include "encodings/BIG5+.h"

#include <errno.h>

#include <array>
#include <bit>

#include "encodings/big5p_tab.h"
#include "generic_iconv/generic_iconv.h"

namespace {

constexpr size_t BIG5P_CODE_BYTES = 2;
constexpr unsigned char BIG5P_NO_LEAD_BYTE = 0xFF;  // with MSB, never starts a character
constexpr unsigned char BIG5P_FIRST_TRAIL_BYTE = 0x40;
constexpr unsigned char BIG5P_LAST_TRAIL_BYTE = 0xFE;

bool is_big5p_lead_byte(unsigned char b) {
    return b > MSB && b != BIG5P_NO_LEAD_BYTE;
}

bool is_big5p_trail_byte(unsigned char b) {
    return b >= BIG5P_FIRST_TRAIL_BYTE && b <= BIG5P_LAST_TRAIL_BYTE;
}

// Bytes an inc occupies, from its highest non-zero byte; inc 0 is one NUL byte.
size_t inc_byte_count(uint32_t inc) {
    if ((inc & 0xFF000000u) != 0) {
        return 4;
    }
    if ((inc & 0x00FF0000u) != 0) {
        return 3;
    }
    if ((inc & 0x0000FF00u) != 0) {
        return 2;
    }
    return 1;
}

// The inc's count low-order bytes, most significant first: mb_to_inc reversed.
void inc_to_mb(uint32_t inc, size_t count, unsigned char *mb) {
    for (size_t i = 0; i < count; ++i) {
        mb[i] = static_cast<unsigned char>((inc >> (8 * (count - 1 - i))) & 0xFF);
    }
}

// Binary search over keys in strictly ascending order; null when key is absent.
const big5p_map_entry *find_big5p_entry(const big5p_map_entry *tab, size_t tab_len, uint32_t key) {
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(tab_len) - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (key < tab[mid].key) {
            hi = mid - 1;
        } else if (key > tab[mid].key) {
            lo = mid + 1;
        } else {
            return &tab[mid];
        }
    }
    return nullptr;
}

// ---- Index over the keys of unicode_big5p_tab ----------------------------
//
// The table stays the data: the index only says whether a code point is a
// key and at which entry. Each block of 64 code points has a bitmap of its
// keys and the index of its first entry; a key's entry is that index plus the
// keys before it in the block. One probe, where a binary search takes up to
// 15 with a branch on each.

struct key_run {
    uint32_t first;
    uint32_t last;
};

// The keys as runs of consecutive code points, from the table with:
//   perl -ne 'if (/^\s*\{0x([0-9A-F]+), 0x/) { $k = hex $1; if (defined $l && $k == $l + 1)
//     { $l = $k } else { push @r, [$f, $l] if defined $f; $f = $l = $k } } END { push @r,
//     [$f, $l]; printf "{0x%04X, 0x%04X},\n", @$_ for @r }' encodings/BIG5+_tab.cpp
// big5p_search_test checks the lookup against a binary search of the table
// for every value; rerun this when the table's keys change.
// clang-format off
constexpr key_run UNICODE_BIG5P_KEY_RUNS[] = {
    {0x00A7, 0x00A7}, {0x00B0, 0x00B1}, {0x00B7, 0x00B7}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x02C7, 0x02C7}, {0x02C9, 0x02CB}, {0x02CD, 0x02CD}, {0x02D9, 0x02D9}, {0x0391, 0x03A1},
    {0x03A3, 0x03A9}, {0x03B1, 0x03C1}, {0x03C3, 0x03C9}, {0x2014, 0x2015}, {0x2018, 0x2019},
    {0x201C, 0x201D}, {0x2025, 0x2027}, {0x2032, 0x2032}, {0x2035, 0x2035}, {0x203B, 0x203B},
    {0x203E, 0x203E}, {0x2103, 0x2103}, {0x2105, 0x2105}, {0x2109, 0x2109}, {0x2160, 0x2169},
    {0x2170, 0x2179}, {0x2190, 0x2193}, {0x2196, 0x2199}, {0x2215, 0x2215}, {0x221A, 0x221A},
    {0x221E, 0x2220}, {0x2223, 0x2223}, {0x2225, 0x2225}, {0x2229, 0x222B}, {0x222E, 0x222E},
    {0x2234, 0x2235}, {0x2252, 0x2252}, {0x2260, 0x2261}, {0x2266, 0x2267}, {0x2295, 0x2295},
    {0x2299, 0x2299}, {0x22A5, 0x22A5}, {0x22BF, 0x22BF}, {0x2400, 0x241F}, {0x2421, 0x2421},
    {0x2460, 0x2469}, {0x2474, 0x247D}, {0x2500, 0x2502}, {0x250C, 0x250C}, {0x2510, 0x2510},
    {0x2514, 0x2514}, {0x2518, 0x2518}, {0x251C, 0x251D}, {0x2524, 0x2525}, {0x252C, 0x252C},
    {0x2534, 0x2534}, {0x253C, 0x253C}, {0x253F, 0x253F}, {0x2550, 0x2574}, {0x2581, 0x258F},
    {0x2594, 0x2595}, {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD}, {0x25C6, 0x25C7},
    {0x25CB, 0x25CB}, {0x25CE, 0x25CF}, {0x25E2, 0x25E5}, {0x2605, 0x2606}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x273D, 0x273D}, {0x3000, 0x3003}, {0x3007, 0x3012}, {0x3014, 0x3015},
    {0x301D, 0x301E}, {0x3021, 0x3029}, {0x3041, 0x3093}, {0x309B, 0x309E}, {0x30A1, 0x30F6},
    {0x30FB, 0x30FE}, {0x3105, 0x3129}, {0x32A3, 0x32A3}, {0x338E, 0x338F}, {0x339C, 0x339E},
    {0x33A1, 0x33A1}, {0x33C4, 0x33C4}, {0x33CE, 0x33CE}, {0x33D1, 0x33D2}, {0x33D5, 0x33D5},
    {0x4E00, 0x9FFF}, {0xFE30, 0xFE31}, {0xFE33, 0xFE44}, {0xFE49, 0xFE52}, {0xFE54, 0xFE57},
    {0xFE59, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF06}, {0xFF08, 0xFF3F}, {0xFF41, 0xFF5E},
    {0xFFE0, 0xFFE1}, {0xFFE3, 0xFFE3}, {0xFFE5, 0xFFE5},
};
// clang-format on

constexpr uint32_t INDEXED_CODE_POINTS = 0x10000;  // every key is in the BMP
constexpr uint32_t KEY_BLOCK_SIZE = 64;
constexpr size_t KEY_BLOCKS = INDEXED_CODE_POINTS / KEY_BLOCK_SIZE;
constexpr uint64_t FULL_KEY_BLOCK = ~uint64_t{0};

struct key_index {
    std::array<uint64_t, KEY_BLOCKS> keys;         // bit i of block b: b * 64 + i is a key
    std::array<uint16_t, KEY_BLOCKS> first_entry;  // of the block's first key
};

constexpr uint64_t key_bit(uint32_t code_point) {
    return uint64_t{1} << (code_point % KEY_BLOCK_SIZE);
}

constexpr key_index build_key_index() {
    key_index index{};
    for (const key_run &run : UNICODE_BIG5P_KEY_RUNS) {
        for (uint32_t cp = run.first; cp <= run.last; ++cp) {
            index.keys[cp / KEY_BLOCK_SIZE] |= key_bit(cp);
        }
    }
    size_t entries = 0;
    for (size_t block = 0; block < KEY_BLOCKS; ++block) {
        index.first_entry[block] = static_cast<uint16_t>(entries);
        entries += static_cast<size_t>(std::popcount(index.keys[block]));
    }
    return index;
}

constexpr bool runs_ascend_within_index() {
    uint32_t next_free = 0;
    for (const key_run &run : UNICODE_BIG5P_KEY_RUNS) {
        if (run.first < next_free || run.last < run.first || run.last >= INDEXED_CODE_POINTS) {
            return false;
        }
        next_free = run.last + 1;
    }
    return true;
}

constexpr size_t key_count() {
    size_t count = 0;
    for (const key_run &run : UNICODE_BIG5P_KEY_RUNS) {
        count += run.last - run.first + 1;
    }
    return count;
}

static_assert(runs_ascend_within_index(), "key runs ascend without overlap, below U+10000");
static_assert(key_count() == UNICODE_BIG5P_TAB_LEN, "one key per table entry");
static_assert(UNICODE_BIG5P_TAB_LEN <= UINT16_MAX, "entry indexes fit first_entry");

constexpr key_index UNICODE_BIG5P_KEY_INDEX = build_key_index();

// The entry whose key is ucs4, or null: what find_big5p_entry finds in
// unicode_big5p_tab. Out of line, so that ASCII, which never gets here, saves
// no registers for it.
[[gnu::noinline]] const big5p_map_entry *find_unicode_big5p_entry(uint32_t ucs4) {
    if (ucs4 >= INDEXED_CODE_POINTS) {
        return nullptr;
    }
    const size_t block = ucs4 / KEY_BLOCK_SIZE;
    const uint64_t keys = UNICODE_BIG5P_KEY_INDEX.keys[block];
    const uint64_t bit = key_bit(ucs4);
    if ((keys & bit) == 0) {
        return nullptr;
    }
    // Full blocks, all the ideographs among them, need no count; without a
    // popcnt instruction to assume, std::popcount is a call.
    const size_t keys_before = keys == FULL_KEY_BLOCK
                                   ? ucs4 % KEY_BLOCK_SIZE
                                   : static_cast<size_t>(std::popcount(keys & (bit - 1)));
    const big5p_map_entry *entry =
        &unicode_big5p_tab[UNICODE_BIG5P_KEY_INDEX.first_entry[block] + keys_before];
    ICV_ASSERT(entry->key == ucs4);
    return entry;
}

}  // namespace

int32_t read_big5p_char(generic_iconv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                        uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0 && st->_errno == 0);
    if (inbuf[0] < MSB) {
        *inc = inbuf[0];
        return 1;
    }
    if (!is_big5p_lead_byte(inbuf[0])) {
        st->_errno = EILSEQ;
        return 1;
    }
    if (inbytesleft < BIG5P_CODE_BYTES) {
        st->_errno = EINVAL;
        return 0;
    }
    // A bad trail byte is consumed with its lead byte: together they are the illegal unit.
    if (!is_big5p_trail_byte(inbuf[1])) {
        st->_errno = EILSEQ;
        return BIG5P_CODE_BYTES;
    }
    *inc = mb_to_inc(inbuf, BIG5P_CODE_BYTES);
    return BIG5P_CODE_BYTES;
}

int32_t output_big5p_char(generic_iconv_state *st, uint32_t inc, unsigned char *outbuf,
                          size_t outbytesleft) {
    size_t count = inc_byte_count(inc);
    if (count > outbytesleft) {
        st->_errno = E2BIG;
        return 0;
    }
    inc_to_mb(inc, count, outbuf);
    return static_cast<int32_t>(count);
}

// BIG5+ has no four-byte characters, so a four-byte inc (the all-ones "no
// character" inc among them) has no UCS-4 value. Only a lead byte with a trail
// byte is looked up, which also keeps the reverse stub's key 0 from matching.
int32_t big5p_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, const unsigned char *mb, size_t len) {
    ICV_ASSERT((mb && (len == 1 && *mb < MSB)) || len == 2 || len == 4);
    if (len == 1) {
        *ucs4 = mb[0];
        *ucs4_len = UCS4_SIZE;
        return UCS4_SIZE;
    }
    if (len != BIG5P_CODE_BYTES || !is_big5p_lead_byte(mb[0]) || !is_big5p_trail_byte(mb[1])) {
        return 0;
    }
    const big5p_map_entry *entry =
        find_big5p_entry(big5p_unicode_tab, BIG5P_UNICODE_TAB_LEN, mb_to_inc(mb, len));
    if (entry == nullptr) {
        return 0;
    }
    *ucs4 = entry->value;
    *ucs4_len = UCS4_SIZE;
    return UCS4_SIZE;
}

// Incs that big5p_to_ucs4 does not accept (a single byte from MSB up, three
// bytes) cannot come from read_big5p_char: they have no UCS-4 value.
int32_t big5p_inc_to_ucs4(uint32_t *ucs4, size_t *ucs4_len, uint32_t inc) {
    std::array<unsigned char, MAX_INC_BYTES> mb{};
    size_t len = inc_byte_count(inc);
    inc_to_mb(inc, len, mb.data());
    bool accepted = (len == 1 && mb[0] < MSB) || len == 2 || len == 4;
    if (!accepted) {
        return 0;
    }
    return big5p_to_ucs4(ucs4, ucs4_len, mb.data(), len);
}

size_t ucs4_to_big5p(unsigned char *mb, uint32_t ucs4) {
    if (ucs4 < MSB) {
        mb[0] = static_cast<unsigned char>(ucs4);
        return 1;
    }
    const big5p_map_entry *entry = find_unicode_big5p_entry(ucs4);
    if (entry == nullptr) {
        return 0;
    }
    inc_to_mb(entry->value, BIG5P_CODE_BYTES, mb);
    return BIG5P_CODE_BYTES;
}

// Only the first value of the run is mapped: one UCS-4 value gives one inc.
int32_t ucs4_to_big5p_inc(uint32_t *inc, const uint32_t *ucs4, [[maybe_unused]] size_t ucs4_len) {
    std::array<unsigned char, MAX_INC_BYTES> mb{};
    size_t len = ucs4_to_big5p(mb.data(), *ucs4);
    if (len == 0) {
        return 0;
    }
    *inc = mb_to_inc(mb.data(), len);
    return UCS4_SIZE;
}

extern "C" const encoding_desc big5p_desc = {
    .non_id_chars = GENERIC_UCS4_NON_ID_CHARS,
    .non_id_chars_len = sizeof(GENERIC_UCS4_NON_ID_CHARS),
    .non_id_prefix = GENERIC_NON_ID_UCS4_REPLACE_PREFIX,
    .non_id_prefix_len = sizeof(GENERIC_NON_ID_UCS4_REPLACE_PREFIX),
    .illegal_prefix = GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX,
    .illegal_prefix_len = sizeof(GENERIC_ILLEGAL_UCS4_REPLACE_PREFIX),
    .hex_digit_value = ascii_hex_to_int,
    .init_udata = nullptr,
    .save_udata = nullptr,
    .restore_udata = nullptr,
    .read_char = read_big5p_char,
    .read_wchar = nullptr,
    .output_char = output_big5p_char,
    .output_wchar = nullptr,
    .output_reset = nullptr,
    .inc_to_ucs4 = big5p_inc_to_ucs4,
    .ucs4_to_inc = ucs4_to_big5p_inc,
};
