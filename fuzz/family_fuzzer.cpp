// Restartability of one module of the family, built once per pair with that
// pair's objects: the fuzzer's bytes choose the behaviour word, the source
// bytes, where each call's input ends and each call's output room. Converting
// in those chunks, resuming after every E2BIG, carrying the bytes an EINVAL
// leaves into the next chunk and finishing with a flush writes exactly what
// one call with ample room plus its flush writes, and stops where that call
// stops. Checked on every call: nothing is read or written outside the stated
// input and room (exact-size heap buffers under AddressSanitizer), pointers
// and counts agree, the output is whole characters of the target (without
// restoration), success leaves no input and errno untouched or 0, and a
// failure is E2BIG, EINVAL or EILSEQ with input left.
//
// Input: word (u16), source length (u16), the source bytes, then one pair
// of bytes per call (extend, room), then the room of a first flush. Past the
// end of the input every call takes all the input and ample room.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "encodings/unicode_scalar.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/module_fuzzing.h"
#include "generic_iconv/iconv_common_impl.h"
#include "modules/family.h"

namespace {

using fuzz::bytes;
using fuzz::hex;
using namespace module_fuzzing;

constexpr size_t MAX_TEXT = 4096;
// Every output group fits in this much room: the transliteration fixture's
// full buffer of two-byte characters, or the escape of a four-byte UTF-8
// character.
constexpr size_t ROOM_FOR_ANY_GROUP = 128;
// Calls without progress before a call is given ample room.
constexpr int CALLS_BEFORE_AMPLE_ROOM = 4;
// Calls the fuzzer's bytes shape; the rest take all the input and ample room.
constexpr size_t MAX_SHAPED_CALLS = 256;
constexpr uint8_t AMPLE_ROOM_CODE = 0xF0;
constexpr size_t SMALL_ROOMS = 48;
// The longest character of the family's source encodings: what an EINVAL
// may leave.
constexpr size_t MAX_SOURCE_CHAR_BYTES = 4;
constexpr uint32_t ILLEGAL_OPTIONS = BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;
constexpr uint32_t RESTORE_BITS = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;

// The pair the build names (FAMILY_FUZZER_PAIR, a row of modules/pairs.txt).
#define FAMILY_FUZZER_PAIR_CONSTANT(pair) icv_family::pair##_pair
#define FAMILY_FUZZER_PAIR_OF(pair) FAMILY_FUZZER_PAIR_CONSTANT(pair)
constexpr const icv_family::module_pair &PAIR = FAMILY_FUZZER_PAIR_OF(FAMILY_FUZZER_PAIR);

bool whole_big5p_characters(const bytes &b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] < 0x80) {
            continue;
        }
        if (b[i] < 0x81 || b[i] > 0xFE || i + 1 == b.size() || b[i + 1] < 0x40 || b[i + 1] > 0xFE) {
            return false;
        }
        ++i;
    }
    return true;
}

// Whole units in the host's byte order, each a scalar value.
bool whole_ucs4_characters(const bytes &b) {
    if (b.size() % 4 != 0) {
        return false;
    }
    for (size_t i = 0; i < b.size(); i += 4) {
        uint32_t value;
        memcpy(&value, b.data() + i, sizeof value);
        if (!is_scalar_value(value)) {
            return false;
        }
    }
    return true;
}

// Well-formed UTF-8: the second byte's range depends on the lead byte.
bool whole_utf8_characters(const bytes &b) {
    for (size_t i = 0; i < b.size();) {
        const unsigned char lead = b[i];
        size_t length = 1;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else if (lead >= 0x80) {
            return false;
        }
        if (i + length > b.size()) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char c = b[i + k];
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Whole two-byte units, a high surrogate always followed by a low one and a
// low one never alone.
bool whole_utf16_characters(const bytes &b, bool little_endian) {
    if (b.size() % 2 != 0) {
        return false;
    }
    const auto unit_at = [&](size_t i) {
        return little_endian ? static_cast<uint16_t>(b[i] | b[i + 1] << 8)
                             : static_cast<uint16_t>(b[i] << 8 | b[i + 1]);
    };
    constexpr uint32_t FIRST_LOW_SURROGATE = UNICODE_FIRST_SURROGATE + 0x400;
    const auto is_low = [&](uint16_t unit) {
        return is_surrogate(unit) && unit >= FIRST_LOW_SURROGATE;
    };
    for (size_t i = 0; i < b.size(); i += 2) {
        const uint16_t unit = unit_at(i);
        if (is_low(unit)) {
            return false;
        }
        if (is_surrogate(unit)) {
            if (i + 2 == b.size() || !is_low(unit_at(i + 2))) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}

// Whether b is whole characters of the pair's target codec.
bool whole_target_characters(const bytes &b) {
    switch (PAIR.writes) {
        case icv_family::codec::big5p:
            return whole_big5p_characters(b);
        case icv_family::codec::ucs2be:
            return b.size() % 2 == 0;
        case icv_family::codec::ucs4:
            return whole_ucs4_characters(b);
        case icv_family::codec::utf8:
            return whole_utf8_characters(b);
        case icv_family::codec::utf16le:
            return whole_utf16_characters(b, true);
        case icv_family::codec::utf16be:
            return whole_utf16_characters(b, false);
    }
    return false;
}

struct run_outcome {
    bytes output;
    int error = 0;    // errno of the call that stopped, 0 when all converted
    size_t stop = 0;  // offset of the first source byte not consumed
};

std::string describe(uint32_t word, size_t pos, size_t limit, size_t size) {
    return " (word 0x" + to_hex(word) + ", input at " + std::to_string(pos) + " of " +
           std::to_string(size) + ", limit " + std::to_string(limit) + ")";
}

// What every call hands back, whatever the chunking. Without restoration
// every byte written comes from the target encoding, so a call's output is
// whole characters.
void check_call(const call_outcome &r, uint32_t word, size_t count, const std::string &where) {
    FUZZ_CHECK(r.pointers_agree, "pointers and counts disagree" + where);
    FUZZ_CHECK((word & RESTORE_BITS) != 0 || whole_target_characters(r.written),
               "output ends inside a character: " + hex(r.written) + where);
    const size_t left = count - r.consumed;
    if (r.result != ICV_FAILED) {
        FUZZ_CHECK(r.error == 0 || r.error == ERRNO_BEFORE,
                   "success with errno " + std::to_string(r.error) + where);
        FUZZ_CHECK(left == 0, "success with input left" + where);
        return;
    }
    switch (r.error) {
        case E2BIG:
            FUZZ_CHECK(left > 0, "E2BIG with all input consumed" + where);
            break;
        case EINVAL:
            FUZZ_CHECK(left > 0 && left < MAX_SOURCE_CHAR_BYTES,
                       "EINVAL with " + std::to_string(left) + " bytes left" + where);
            break;
        case EILSEQ:
            FUZZ_CHECK(left > 0, "EILSEQ with all input consumed" + where);
            FUZZ_CHECK((word & ILLEGAL_OPTIONS) == 0,
                       "EILSEQ although an illegal-input option is set" + where);
            break;
        default:
            fuzz::fail("failed with errno " + std::to_string(r.error) + where);
    }
}

// One call with ample room, then a flush.
run_outcome convert_in_one_call(uint32_t word, const bytes &input) {
    descriptor d(word);
    const size_t ample = (input.size() + 1) * ROOM_FOR_ANY_GROUP;
    const call_outcome r = d.convert(input.data(), input.size(), ample);
    const std::string where = describe(word, 0, input.size(), input.size()) + " in one call";
    check_call(r, word, input.size(), where);
    FUZZ_CHECK(r.result != ICV_FAILED || r.error != E2BIG, "E2BIG with ample room" + where);
    run_outcome out;
    out.error = r.result == ICV_FAILED ? r.error : 0;
    out.stop = r.consumed;
    out.output = r.written;
    const call_outcome f = d.flush(ample);
    FUZZ_CHECK(f.pointers_agree && f.result == 0, "flush with ample room failed" + where);
    out.output.insert(out.output.end(), f.written.begin(), f.written.end());
    return out;
}

class chunked_run {
  public:
    chunked_run(const bytes &input, uint32_t word, fuzz::byte_reader &shape)
        : input_(input), word_(word), shape_(shape), d_(word) {}

    run_outcome run() {
        while (convert_next()) {
        }
        out_.stop = pos_;
        flush_in_small_room();
        flush_with_ample_room();
        return out_;
    }

  private:
    std::string where() const { return describe(word_, pos_, limit_, input_.size()); }

    bool shaped() const { return calls_ < MAX_SHAPED_CALLS && !shape_.empty(); }

    // Where the input the caller hands over ends, after a call that left
    // none of it or that stopped for a character cut short.
    void extend_limit() {
        const uint8_t code = shaped() ? shape_.u8() : 0;
        limit_ = code == 0 ? input_.size() : std::min(input_.size(), limit_ + code);
    }

    size_t room() {
        const uint8_t code = shaped() ? shape_.u8() : AMPLE_ROOM_CODE;
        if (stuck_ >= CALLS_BEFORE_AMPLE_ROOM || code >= AMPLE_ROOM_CODE) {
            return ROOM_FOR_ANY_GROUP;
        }
        return code % SMALL_ROOMS;
    }

    // One call over input_[pos_, limit_); false when the run is over.
    bool convert_next() {
        if (pos_ == limit_) {
            extend_limit();
        }
        const size_t count = limit_ - pos_;
        const size_t room_given = room();
        ++calls_;
        const call_outcome r = d_.convert(input_.data() + pos_, count, room_given);
        check_call(r, word_, count, where());
        const bool progress = r.consumed > 0 || !r.written.empty();
        pos_ += r.consumed;
        out_.output.insert(out_.output.end(), r.written.begin(), r.written.end());
        stuck_ = progress ? 0 : stuck_ + 1;
        const bool last = limit_ == input_.size();
        if (r.result != ICV_FAILED) {
            return !last;
        }
        switch (r.error) {
            case E2BIG:
                FUZZ_CHECK(progress || room_given < ROOM_FOR_ANY_GROUP,
                           "E2BIG without progress with ample room" + where());
                return true;
            case EINVAL:
                if (last) {
                    out_.error = EINVAL;
                    return false;
                }
                extend_limit();  // the bytes left go in front of the next chunk
                return true;
            default:
                out_.error = r.error;
                return false;
        }
    }

    // A flush that does not fit writes nothing and leaves the descriptor as
    // it was.
    void flush_in_small_room() {
        const size_t room_given = shape_.u8() % SMALL_ROOMS;
        const call_outcome f = d_.flush(room_given);
        FUZZ_CHECK(f.pointers_agree, "flush pointers and room disagree" + where());
        if (f.result == ICV_FAILED) {
            FUZZ_CHECK(f.error == E2BIG && f.written.empty(),
                       "failed flush wrote or set errno " + std::to_string(f.error) + where());
            return;
        }
        FUZZ_CHECK(f.result == 0, "flush result " + std::to_string(f.result) + where());
        out_.output.insert(out_.output.end(), f.written.begin(), f.written.end());
    }

    void flush_with_ample_room() {
        const call_outcome f = d_.flush(ROOM_FOR_ANY_GROUP * 8);
        FUZZ_CHECK(f.pointers_agree && f.result == 0, "flush with ample room failed" + where());
        out_.output.insert(out_.output.end(), f.written.begin(), f.written.end());
    }

    const bytes &input_;
    uint32_t word_;
    fuzz::byte_reader &shape_;
    descriptor d_;
    size_t pos_ = 0;    // first byte not consumed
    size_t limit_ = 0;  // end of the input handed over so far
    size_t calls_ = 0;
    int stuck_ = 0;
    run_outcome out_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    keep_transliteration_library_loaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader in(data, size);
    const uint32_t word = behaviour_word(in.u16());
    const bytes source = in.take(std::min<size_t>(in.u16(), MAX_TEXT));
    const run_outcome whole = convert_in_one_call(word, source);
    const run_outcome chunked = chunked_run(source, word, in).run();
    const std::string where = " (word 0x" + to_hex(word) + ", source " + hex(source) + ")";
    FUZZ_CHECK(chunked.output == whole.output, "chunks wrote " + hex(chunked.output) +
                                                   "; one call wrote " + hex(whole.output) + where);
    FUZZ_CHECK(chunked.error == whole.error,
               "chunks stopped with errno " + std::to_string(chunked.error) + ", one call with " +
                   std::to_string(whole.error) + where);
    FUZZ_CHECK(chunked.stop == whole.stop, "chunks stopped at " + std::to_string(chunked.stop) +
                                               ", one call at " + std::to_string(whole.stop) +
                                               where);
    return 0;
}
