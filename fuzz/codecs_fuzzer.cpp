// The codec functions of both method tables, called through their slots on
// raw bytes and raw values, each against what its encoding defines: UCS-2BE
// units and BIG5+ lead and trail bytes, the table searched by a second,
// independent search, output that is all or nothing within exactly the room
// given, and the bytes of every BIG5+ code reading back as that code.
//
// Input: a sequence of operations, each one byte of kind and the bytes or
// value it works on.
#include <errno.h>

#include <algorithm>
#include <string>

#include "encodings/BIG5+.h"
#include "encodings/UCS-2.h"
#include "encodings/big5p_tab.h"
#include "fuzz/fuzz_support.h"
#include "generic_iconv/generic_iconv.h"

namespace {

using fuzz::bytes;
using fuzz::hex;

constexpr size_t MAX_OPERATIONS = 256;
// The fields read back from a decided big-endian source: the endian-set field is 1 (bit 0), the
// little-endian field is 0 (bits 4 to 7) and the BOM field is 1 (bit 8).
constexpr uint32_t UCS2_FIELDS_DECIDED_BE = 0x101;

std::string hex32(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// Surrogates, 0xFFFE, 0xFFFF and everything above are refused. 0xFEFF passes, so check_ucs2_read
// has to test for the byte-order mark before it asks this.
bool is_ucs2_character(uint32_t v) {
    return v < 0xFFFE && !(v >= 0xD800 && v <= 0xDFFF);
}

bool is_big5p_code(uint32_t code) {
    const uint32_t lead = code >> 8;
    const uint32_t trail = code & 0xFF;
    return code <= 0xFFFF && lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE;
}

// BIG5+ bytes of a UCS-4 value through std::lower_bound: 0 when BIG5+ has
// no character for it.
uint32_t expected_big5p_inc(uint32_t v) {
    if (v < 0x80) {
        return v;
    }
    const big5p_map_entry *end = unicode_big5p_tab + UNICODE_BIG5P_TAB_LEN;
    // The search needs the table in ascending key order. It yields the first key not below v,
    // which may be a larger key or the end, so both are ruled out before the value is used.
    const big5p_map_entry *e =
        std::lower_bound(unicode_big5p_tab, end, v,
                         [](const big5p_map_entry &x, uint32_t key) { return x.key < key; });
    return e != end && e->key == v ? e->value : 0;
}

int32_t expected_digit(uint32_t code) {
    if (code >= '0' && code <= '9') {
        return static_cast<int32_t>(code - '0');
    }
    // Setting bit 0x20 folds upper case onto lower: 'F' is 0x46, becomes 0x66 and gives 15.
    if ((code | 0x20) >= 'a' && (code | 0x20) <= 'f' && code < 0x80) {
        return static_cast<int32_t>((code | 0x20) - 'a' + 10);
    }
    return -1;
}

// Leading zero bytes don't count, so 0xA440 takes 2 bytes, while 0 still takes 1.
size_t inc_bytes(uint32_t inc) {
    return inc > 0xFFFFFF ? 4 : inc > 0xFFFF ? 3 : inc > 0xFF ? 2 : 1;
}

// A record as the engine hands it to the codecs, with UCS-2 private data on
// both sides.
class codec_record {
  public:
    codec_record() {
        FUZZ_CHECK(ucs2be_desc.init_udata(&st_.from_enc_udata) > 0, "init_udata failed");
        FUZZ_CHECK(ucs2be_desc.init_udata(&st_.to_enc_udata) > 0, "init_udata failed");
        st_.from_enc = &ucs2be_desc;
        st_.to_enc = &big5p_desc;
    }
    ~codec_record() {
        free(st_.from_enc_udata);
        free(st_.to_enc_udata);
    }
    // A copy would hold the same two private blocks, and both destructors would free them.
    codec_record(const codec_record &) = delete;
    codec_record &operator=(const codec_record &) = delete;

    // Clears the error on each access, so the code found afterwards belongs to the call just made.
    // Keep the returned pointer until the error has been read; a second st() would wipe it.
    generic_iconv_state *st() {
        st_._errno = 0;
        return &st_;
    }
    uint32_t source_word() const { return static_cast<unicode_udata *>(st_.from_enc_udata)->word; }

  private:
    // Value-initialised, so both private pointers are null when the constructor passes them to
    // init_udata.
    generic_iconv_state st_{};
};

struct read_outcome {
    int32_t length;
    int32_t error;
    uint32_t inc;
};

// Reads from a block of exactly count bytes.
read_outcome read_char(const encoding_desc &desc, codec_record &rec, const bytes &in) {
    fuzz::exact_buffer block(in.size());
    fuzz::copy_into(block, in.data(), in.size());
    generic_iconv_state *st = rec.st();
    // A reader that delivers no character must leave INC_NONE here, or store it; the checks can't
    // tell the two apart.
    uint32_t inc = INC_NONE;
    const int32_t length =
        desc.read_char(st, reinterpret_cast<unsigned char *>(block.data()), in.size(), &inc);
    return {length, st->_errno, inc};
}

// Takes up to three bytes. A third byte must change nothing, since one call consumes one unit.
void check_ucs2_read(codec_record &rec, const bytes &in) {
    if (in.empty()) {
        return;  // the reader requires at least one byte
    }
    const read_outcome r = read_char(ucs2be_desc, rec, in);
    const std::string what = "read_ucs2_char(" + hex(in) + ")";
    if (in.size() < 2) {
        FUZZ_CHECK(r.length == 0 && r.error == EINVAL && r.inc == INC_NONE, what);
        return;
    }
    const uint32_t unit = static_cast<uint32_t>(in[0]) << 8 | in[1];
    FUZZ_CHECK(r.length == 2, what + " length");
    // Checked before the unit is classified, because a mark or an illegal unit must settle the
    // byte order just as a character does. The mask ignores bits outside the three fields.
    FUZZ_CHECK((rec.source_word() & UDATA_FIELDS_MASK) == UCS2_FIELDS_DECIDED_BE,
               what + " left the byte order undecided");
    // A mark is consumed without yielding a character, wherever it comes in the sequence of reads
    // on this record.
    if (unit == 0xFEFF) {
        FUZZ_CHECK(r.error == 0 && r.inc == INC_NONE, what + " byte-order mark");
    } else if (!is_ucs2_character(unit)) {
        FUZZ_CHECK(r.error == EILSEQ && r.inc == INC_NONE, what + " illegal unit");
    } else {
        FUZZ_CHECK(r.error == 0 && r.inc == unit, what + " gave " + hex32(r.inc));
    }
}

// The branches follow the order in which the bytes decide. A lead of 0x80 or 0xFF is illegal even
// as the last byte, so it must give EILSEQ and not EINVAL.
void check_big5p_read(codec_record &rec, const bytes &in) {
    if (in.empty()) {
        return;  // the reader requires at least one byte
    }
    const read_outcome r = read_char(big5p_desc, rec, in);
    const std::string what = "read_big5p_char(" + hex(in) + ")";
    const unsigned char lead = in[0];
    if (lead < 0x80) {
        FUZZ_CHECK(r.length == 1 && r.error == 0 && r.inc == lead, what);
    } else if (lead == 0x80 || lead == 0xFF) {
        FUZZ_CHECK(r.length == 1 && r.error == EILSEQ && r.inc == INC_NONE, what);
    } else if (in.size() < 2) {
        FUZZ_CHECK(r.length == 0 && r.error == EINVAL && r.inc == INC_NONE, what);
    } else if (in[1] < 0x40 || in[1] == 0xFF) {
        // A bad trail byte is consumed together with its lead: A4 20 gives length 2 and EILSEQ.
        FUZZ_CHECK(r.length == 2 && r.error == EILSEQ && r.inc == INC_NONE, what);
    } else {
        // Range alone decides here. A pair such as A4 40 reads as 0xA440 whether or not the
        // mapping table holds that code.
        FUZZ_CHECK(r.length == 2 && r.error == 0 && r.inc == (uint32_t{lead} << 8 | in[1]), what);
    }
}

// Writes into exactly room bytes; all of the character or nothing.
void check_output(const encoding_desc &desc, codec_record &rec, uint32_t inc, size_t room,
                  const bytes &expected, const char *name) {
    fuzz::exact_buffer block(room);
    generic_iconv_state *st = rec.st();
    const int32_t written =
        desc.output_char(st, inc, reinterpret_cast<unsigned char *>(block.data()), room);
    const std::string what =
        std::string(name) + "(" + hex32(inc) + ", room " + std::to_string(room) + ")";
    if (expected.size() > room) {
        // A refusal must leave even the first byte of the block alone, so a partly written
        // character fails here.
        FUZZ_CHECK(written == 0 && st->_errno == E2BIG && block.untouched_from(block.data()),
                   what + " wrote without room");
        return;
    }
    FUZZ_CHECK(written == static_cast<int32_t>(expected.size()) && st->_errno == 0,
               what + " returned " + std::to_string(written));
    FUZZ_CHECK(block.until(block.data() + written) == expected, what + " wrote other bytes");
}

void check_ucs2_output(codec_record &rec, uint32_t inc, size_t room) {
    const bytes expected{static_cast<unsigned char>(inc >> 8 & 0xFF),
                         static_cast<unsigned char>(inc & 0xFF)};
    check_output(ucs2be_desc, rec, inc, room, expected, "output_ucs2_char");
}

void check_big5p_output(codec_record &rec, uint32_t inc, size_t room) {
    bytes expected;
    // Goes from the most significant byte down: 0xA440 has two bytes, shifted by 8 and then by 0,
    // giving A4 40. The value need not be a valid code; the writer is expected to emit its bytes
    // as they are.
    for (size_t i = inc_bytes(inc); i > 0; --i) {
        expected.push_back(static_cast<unsigned char>(inc >> (8 * (i - 1)) & 0xFF));
    }
    check_output(big5p_desc, rec, inc, room, expected, "output_big5p_char");
}

void check_to_ucs4(uint32_t inc) {
    uint32_t ucs4 = 0xDEADBEEF;
    size_t len = 0;
    int32_t r = ucs2be_desc.inc_to_ucs4(&ucs4, &len, inc);
    if (inc == INC_NONE) {
        FUZZ_CHECK(r <= 0, "ucs2_inc_to_ucs4(all-ones) succeeded");
    } else {
        // Values above 0xFFFF must come back unchanged too; this direction does no range check.
        FUZZ_CHECK(r == 4 && len == 4 && ucs4 == inc, "ucs2_inc_to_ucs4(" + hex32(inc) + ")");
    }
    // Reset so that results left by the UCS-2 call can't satisfy the BIG5+ check.
    ucs4 = 0xDEADBEEF;
    len = 0;
    r = big5p_desc.inc_to_ucs4(&ucs4, &len, inc);
    // Only ASCII has a value: the reverse table is a stub.
    if (inc < 0x80) {
        FUZZ_CHECK(r == 4 && len == 4 && ucs4 == inc, "big5p_inc_to_ucs4(" + hex32(inc) + ")");
    } else {
        FUZZ_CHECK(r <= 0, "big5p_inc_to_ucs4(" + hex32(inc) + ") gave a value");
    }
}

// Mapping a value: the independent search decides, and a BIG5+ code read
// back from its bytes is the same code.
void check_from_ucs4(codec_record &rec, uint32_t v) {
    // A recognisable filler: a refused mapping must return 0 and leave it in place.
    uint32_t inc = 0xDEADBEEF;
    int32_t r = ucs2be_desc.ucs4_to_inc(&inc, &v, sizeof v);
    if (is_ucs2_character(v)) {
        FUZZ_CHECK(r == 4 && inc == v, "ucs4_to_ucs2_inc(" + hex32(v) + ")");
    } else {
        FUZZ_CHECK(r == 0 && inc == 0xDEADBEEF, "ucs4_to_ucs2_inc(" + hex32(v) + ") mapped");
    }
    inc = 0xDEADBEEF;
    r = big5p_desc.ucs4_to_inc(&inc, &v, sizeof v);
    const uint32_t expected = expected_big5p_inc(v);
    // The lower bound on v matters because 0 is also the correct result for U+0000.
    if (v >= 0x80 && expected == 0) {
        FUZZ_CHECK(r == 0 && inc == 0xDEADBEEF, "ucs4_to_big5p_inc(" + hex32(v) + ") mapped");
        return;
    }
    FUZZ_CHECK(r == 4 && inc == expected, "ucs4_to_big5p_inc(" + hex32(v) + ") gave " + hex32(inc) +
                                              ", not " + hex32(expected));
    // ASCII results are single bytes, so the two-byte code test and the read back don't apply to
    // them.
    if (v >= 0x80) {
        FUZZ_CHECK(is_big5p_code(inc), "table value " + hex32(inc) + " is no BIG5+ code");
        const bytes code{static_cast<unsigned char>(inc >> 8), static_cast<unsigned char>(inc)};
        const read_outcome back = read_char(big5p_desc, rec, code);
        FUZZ_CHECK(back.length == 2 && back.error == 0 && back.inc == inc,
                   "BIG5+ code " + hex32(inc) + " does not read back");
    }
}

void check_digits(uint32_t code) {
    const int32_t expected = expected_digit(code);
    FUZZ_CHECK(ucs2be_desc.hex_digit_value(code) == expected,
               "UCS-2 hex_digit_value(" + hex32(code) + ")");
    FUZZ_CHECK(big5p_desc.hex_digit_value(code) == expected,
               "BIG5+ hex_digit_value(" + hex32(code) + ")");
}

// At most four bytes arrive, so the shifts lose nothing: A4 40 gives 0xA440, and no bytes give 0.
void check_mb_to_inc(const bytes &mb) {
    uint32_t expected = 0;
    for (unsigned char b : mb) {
        expected = expected << 8 | b;
    }
    FUZZ_CHECK(mb_to_inc(mb.data(), mb.size()) == expected, "mb_to_inc(" + hex(mb) + ")");
}

// A reset leaves the private word's fields cleared and keeps the block.
void check_reinit(codec_record &rec) {
    // After an earlier UCS-2 read the fields hold 0x101, so there is something to clear, and the
    // next read has to decide the byte order again.
    generic_iconv_state *st = rec.st();
    void *before = st->from_enc_udata;
    FUZZ_CHECK(ucs2be_desc.init_udata(&st->from_enc_udata) == 1 && st->from_enc_udata == before,
               "init_udata on existing data");
    FUZZ_CHECK((rec.source_word() & UDATA_FIELDS_MASK) == 0, "init_udata left fields set");
}

// Small values reach the interesting edges more often than uniform ones.
uint32_t value(fuzz::byte_reader &in) {
    // One byte picks the width: a quarter of its values give 8 bits, half give 16 and a quarter
    // give 32.
    const uint8_t width = in.u8();
    switch (width % 4) {
        case 0:
            return in.u8();
        case 1:
        case 2:
            return in.u16();
        default:
            return in.u32();
    }
}

void operate(fuzz::byte_reader &in, codec_record &rec) {
    const uint8_t kind = in.u8();
    // The remainder picks the check and the quotient sets the length where one is needed, which
    // saves an input byte. Kind 27 has remainder 0 and quotient 3, so it reads three bytes as
    // UCS-2.
    switch (kind % 9) {
        case 0:
            check_ucs2_read(rec, in.take(kind / 9 % 4));
            break;
        case 1:
            check_big5p_read(rec, in.take(1 + kind / 9 % 3));
            break;
        case 2:
            check_ucs2_output(rec, in.u16(), in.u8() % 4);
            break;
        case 3: {
            const uint32_t inc = value(in);
            // Rooms run from 0 to 5 and the output from 1 to 4 bytes, so refusals, exact fits and
            // spare room all occur.
            check_big5p_output(rec, inc, in.u8() % 6);
            break;
        }
        case 4:
            check_to_ucs4(value(in));
            break;
        case 5:
            check_from_ucs4(rec, value(in));
            break;
        case 6:
            check_digits(value(in));
            break;
        case 7:
            check_mb_to_inc(in.take(kind / 9 % 5));
            break;
        default:
            check_reinit(rec);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader in(data, size);
    // One record serves the whole input, so byte-order state carries from one operation to the
    // next, while a new input starts with fresh state.
    codec_record rec;
    for (size_t i = 0; i < MAX_OPERATIONS && !in.empty(); ++i) {
        operate(in, rec);
    }
    return 0;
}
