// The conversion call driven as an application drives it: the fuzzer's bytes
// choose the behaviour word, the UCS-2BE text, where each call's input ends,
// the output room of each call, and the control requests (the stop before
// non-identical characters among them, each stop let through with a pass),
// flushes and resets between calls. Checked on every call: nothing is read or written outside
// the stated input and room (exact-size heap buffers under AddressSanitizer),
// pointers and counts agree and move by whole characters, and the result and
// errno say how the call ended. Checked per stretch of input between two
// flushes (or an EILSEQ): the calls wrote exactly what one call with ample
// room and its flush write, and counted what that call counts.
//
// Input: word (u16), text length (u16), text, then operations of three
// bytes each (kind, a, b).
#include <errno.h>
#include <limits.h>

#include <algorithm>
#include <string>

#include "encodings/BIG5+.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/module_fuzzing.h"
#include "generic_iconv/iconv_common_impl.h"

namespace {

using fuzz::bytes;
using fuzz::hex;
using namespace module_fuzzing;

constexpr size_t MAX_TEXT = 4096;
constexpr size_t MAX_OPERATIONS = 64;
constexpr uint32_t RESTORE_BITS = BEH_ILLEGAL_FROM_HEX | BEH_NON_ID_FROM_HEX;
constexpr uint32_t ILLEGAL_OPTIONS = BEH_ILLEGAL_DISCARD | BEH_ILLEGAL_REPLACE | BEH_ILLEGAL_TO_HEX;
// Rooms from this code up are ample.
constexpr uint8_t AMPLE_ROOM_CODE = 0xF0;
constexpr size_t SMALL_ROOMS = 48;
constexpr size_t FLUSH_ROOMS = 32;

bool is_big5p_lead(unsigned char b) {
    return b >= 0x81 && b <= 0xFE;
}
bool is_big5p_trail(unsigned char b) {
    return b >= 0x40 && b <= 0xFE;
}

// Without restoration every byte written comes from the target encoding, so
// a call's output is whole BIG5+ characters.
bool whole_big5p_characters(const bytes &b) {
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] < 0x80) {
            continue;
        }
        if (!is_big5p_lead(b[i]) || i + 1 == b.size() || !is_big5p_trail(b[i + 1])) {
            return false;
        }
        ++i;
    }
    return true;
}

// Non-identical characters among the whole units of in[from, to): what one
// conversion call over them counts, whatever the handling bits say.
size_t non_identical_units(const bytes &in, size_t from, size_t to) {
    size_t count = 0;
    for (size_t i = from; i + 1 < to; i += 2) {
        const uint32_t unit = unit_at(in, i);
        if (unit < 0x80 || unit == 0xFEFF || is_illegal_unit(unit)) {
            continue;
        }
        uint32_t inc = 0;
        if (ucs4_to_big5p_inc(&inc, &unit, sizeof unit) <= 0) {
            ++count;
        }
    }
    return count;
}

// The word a control request leaves, as the requests are defined.
uint32_t word_after_set(uint32_t word, int request, int value) {
    switch (request) {
        case CTL_SET_BEHAVIOR:
            return static_cast<uint32_t>(value);
        case CTL_SET_DISCARD:
            return value != 0 ? word | BEH_DISCARD_PAIR : word & ~BEH_DISCARD_PAIR;
        case CTL_SET_STOP_BEFORE_NON_ID:
            return word;
        default:
            return value != 0 ? word | BEH_NON_ID_TRANSLIT : word & ~BEH_NON_ID_TRANSLIT;
    }
}

class chunked_run {
  public:
    chunked_run(const bytes &input, uint32_t word)
        : input_(input), word_(word), d_(word), stretch_word_(word) {}

    void run(fuzz::byte_reader &ops) {
        for (size_t i = 0; i < MAX_OPERATIONS && !ops.empty(); ++i) {
            const uint8_t kind = ops.u8();
            const uint8_t a = ops.u8();
            const uint8_t b = ops.u8();
            operate(kind, a, b);
        }
        drain();
        flush_with_ample_room();
    }

  private:
    void operate(uint8_t kind, uint8_t a, uint8_t b) {
        switch (kind % 8) {
            case 0:
            case 1:
            case 2:
                convert(a, room_for(b, SMALL_ROOMS));
                break;
            case 3:
                flush(room_for(b, FLUSH_ROOMS));
                break;
            case 4:
                reset(a);
                break;
            case 5:
                get(a);
                break;
            case 6:
                set(a, b);
                break;
            default:
                empty_call(room_for(b, SMALL_ROOMS));
                break;
        }
    }

    // Every group fits: the largest, a full transliteration, is 32 bytes for
    // a character of 2 bytes; held characters add at most 5.
    static size_t ample_room_for(size_t input_bytes) { return input_bytes * 16 + 64; }
    size_t ample_room() const { return ample_room_for(input_.size() - pos_); }
    size_t room_for(uint8_t code, size_t small_rooms) const {
        return code >= AMPLE_ROOM_CODE ? ample_room() : code % small_rooms;
    }

    std::string where() const {
        return " (word 0x" + to_hex(word_) + ", input at " + std::to_string(pos_) + " of " +
               std::to_string(input_.size()) + ", limit " + std::to_string(limit_) + ")";
    }

    // One conversion call over input_[pos_, limit_), checked on its own.
    call_outcome call(size_t room) {
        const size_t count = limit_ - pos_;
        const call_outcome r = d_.convert(input_.data() + pos_, count, room);
        check_call(r, count, room);
        return r;
    }

    void check_call(const call_outcome &r, size_t count, size_t room) const {
        FUZZ_CHECK(r.pointers_agree, "pointers and counts disagree" + where());
        FUZZ_CHECK(r.consumed % 2 == 0, "input moved inside a character" + where());
        FUZZ_CHECK((word_ & RESTORE_BITS) != 0 || whole_big5p_characters(r.written),
                   "output ends inside a character: " + hex(r.written) + where());
        const size_t left = count - r.consumed;
        if (r.result != ICV_FAILED) {
            FUZZ_CHECK(r.error == 0, "success with errno " + std::to_string(r.error) + where());
            FUZZ_CHECK(left == 0, "success with input left" + where());
            FUZZ_CHECK(r.result <= r.consumed / 2, "counted more than it read" + where());
            return;
        }
        switch (r.error) {
            case E2BIG:
                FUZZ_CHECK(left > 0, "E2BIG with all input consumed" + where());
                FUZZ_CHECK(room < ample_room(), "E2BIG with ample room" + where());
                break;
            case EINVAL:
                FUZZ_CHECK(left == 1,
                           "EINVAL with " + std::to_string(left) + " bytes left" + where());
                break;
            case EILSEQ:
                FUZZ_CHECK(left >= 2 && is_illegal_unit(unit_at(input_, pos_ + r.consumed)),
                           "EILSEQ at a legal unit" + where());
                FUZZ_CHECK((word_ & ILLEGAL_OPTIONS) == 0,
                           "EILSEQ although an illegal-input option is set" + where());
                break;
            case ICV_NON_ID_STOP:
                FUZZ_CHECK(stops_, "stopped before a character without being asked" + where());
                FUZZ_CHECK(left >= 2 && non_identical_units(input_, pos_ + r.consumed,
                                                            pos_ + r.consumed + 2) == 1,
                           "stopped before a character BIG5+ has" + where());
                break;
            default:
                fuzz::fail("failed with errno " + std::to_string(r.error) + where());
        }
    }

    void take(const call_outcome &r) {
        pos_ += r.consumed;
        output_.insert(output_.end(), r.written.begin(), r.written.end());
        if (r.result != ICV_FAILED) {
            counted_ += r.result;
        } else {
            count_known_ = false;  // a failed call does not say what it counted
        }
    }

    // The bad unit ends the stretch; the application skips it and goes on.
    void skip_illegal_unit() {
        end_stretch();
        pos_ += 2;
        limit_ = std::max(limit_, pos_);
        stretch_start_ = pos_;
    }

    // After a stop the application lets the character through under the
    // word, which writes what a call that never stopped writes.
    void pass_non_identical() {
        int one = 1;
        FUZZ_CHECK(d_.control(CTL_PASS_NON_ID, &one) == 0, "pass request failed" + where());
    }

    void convert(uint8_t extend, size_t room) {
        limit_ = std::min(input_.size(), std::max(limit_, pos_) + extend);
        const call_outcome r = call(room);
        take(r);
        if (r.result == ICV_FAILED && r.error == EILSEQ) {
            skip_illegal_unit();
        } else if (r.result == ICV_FAILED && r.error == ICV_NON_ID_STOP) {
            pass_non_identical();
        }
    }

    // Until all input is converted, or only an odd final byte is left.
    void drain() {
        limit_ = input_.size();
        while (pos_ < limit_) {
            const call_outcome r = call(ample_room());
            take(r);
            if (r.result != ICV_FAILED) {
                break;
            }
            if (r.error == EILSEQ) {
                skip_illegal_unit();
                continue;
            }
            if (r.error == ICV_NON_ID_STOP) {
                pass_non_identical();
                continue;
            }
            FUZZ_CHECK(r.error == EINVAL, "E2BIG with ample room" + where());
            break;
        }
    }

    void empty_call(size_t room) {
        const call_outcome r = d_.convert(input_.data() + pos_, 0, room);
        FUZZ_CHECK(r.pointers_agree && r.consumed == 0 && r.written.empty(),
                   "an empty call moved" + where());
        FUZZ_CHECK(r.result == 0 && r.error == 0, "an empty call failed" + where());
    }

    // False when it did not fit; then it wrote nothing and moved nothing.
    bool flush(size_t room) {
        const call_outcome r = d_.flush(room);
        FUZZ_CHECK(r.pointers_agree, "flush pointers and room disagree" + where());
        if (r.result == ICV_FAILED) {
            FUZZ_CHECK(r.error == E2BIG && r.written.empty(), "failed flush wrote" + where());
            FUZZ_CHECK(room < ample_room(), "flush E2BIG with ample room" + where());
            return false;
        }
        FUZZ_CHECK(r.result == 0, "flush result " + std::to_string(r.result) + where());
        output_.insert(output_.end(), r.written.begin(), r.written.end());
        end_stretch();
        return true;
    }

    void flush_with_ample_room() {
        FUZZ_CHECK(flush(ample_room()), "flush with ample room failed");
    }

    void reset(uint8_t how) { FUZZ_CHECK(d_.reset(how % 3) == 0, "reset failed" + where()); }

    void get(uint8_t choice) {
        static constexpr int REQUESTS[] = {CTL_GET_BEHAVIOR,
                                           CTL_GET_DISCARD,
                                           CTL_GET_TRANSLIT,
                                           CTL_GET_RESERVED,
                                           0,
                                           8,
                                           -1,
                                           INT_MIN,
                                           1000};
        const int request = REQUESTS[choice % std::size(REQUESTS)];
        constexpr int UNTOUCHED = 0x5A5A5A5A;
        int value = UNTOUCHED;
        errno = 0;
        const int result = d_.control(request, &value);
        switch (request) {
            case CTL_GET_BEHAVIOR:
                FUZZ_CHECK(result == 0 && static_cast<uint32_t>(value) == word_,
                           "CTL_GET_BEHAVIOR" + where());
                return;
            case CTL_GET_DISCARD:
                FUZZ_CHECK(result == 0 && value == ((word_ & BEH_DISCARD_PAIR) != 0 ? 1 : 0),
                           "CTL_GET_DISCARD" + where());
                return;
            case CTL_GET_TRANSLIT:
                FUZZ_CHECK(result == 0 && value == ((word_ & BEH_NON_ID_TRANSLIT) != 0 ? 1 : 0),
                           "CTL_GET_TRANSLIT" + where());
                return;
            case CTL_GET_RESERVED:
                FUZZ_CHECK(result == 0 && value == 0, "CTL_GET_RESERVED" + where());
                return;
            default:
                FUZZ_CHECK(result == -1 && errno == ENOTSUP && value == UNTOUCHED,
                           "unsupported request " + std::to_string(request) + where());
                FUZZ_CHECK(d_.behaviour() == word_, "unsupported request changed the word");
        }
    }

    // A new word starts a new stretch. Held characters would be resolved by
    // the word they were taken under, so they are flushed first.
    void set(uint8_t choice, uint8_t value_code) {
        static constexpr int REQUESTS[] = {CTL_SET_BEHAVIOR, CTL_SET_DISCARD, CTL_SET_TRANSLIT,
                                           CTL_SET_STOP_BEFORE_NON_ID};
        const int request = REQUESTS[choice % std::size(REQUESTS)];
        const int value =
            request == CTL_SET_BEHAVIOR
                ? static_cast<int>(behaviour_word(static_cast<uint16_t>(choice << 8 | value_code)))
                : (value_code % 3 == 0 ? 0 : value_code - 128);
        if ((word_ & RESTORE_BITS) != 0) {
            flush_with_ample_room();
        } else {
            end_stretch();
        }
        int arg = value;
        FUZZ_CHECK(d_.control(request, &arg) == 0, "set request failed" + where());
        word_ = word_after_set(word_, request, value);
        if (request == CTL_SET_STOP_BEFORE_NON_ID) {
            stops_ = value != 0;
        }
        FUZZ_CHECK(d_.behaviour() == word_, "set request left another word" + where());
        stretch_word_ = word_;
    }

    // What the calls wrote for input_[stretch_start_, pos_) is what one
    // call with ample room and its flush write, on a fresh descriptor.
    void end_stretch() {
        const size_t from = stretch_start_;
        const size_t length = pos_ - from;
        const size_t expected_count = non_identical_units(input_, from, pos_);
        descriptor reference(stretch_word_);
        const call_outcome whole =
            reference.convert(input_.data() + from, length, ample_room_for(length));
        FUZZ_CHECK(
            whole.result != ICV_FAILED && whole.consumed == length,
            "one call over the stretch failed with errno " + std::to_string(whole.error) + where());
        FUZZ_CHECK(whole.result == expected_count,
                   "one call counted " + std::to_string(whole.result) + ", expected " +
                       std::to_string(expected_count) + where());
        const call_outcome flushed = reference.flush(ample_room_for(0));
        FUZZ_CHECK(flushed.result == 0, "flush after one call failed" + where());
        bytes expected = whole.written;
        expected.insert(expected.end(), flushed.written.begin(), flushed.written.end());
        FUZZ_CHECK(output_ == expected, "calls wrote " + hex(output_) + "; one call wrote " +
                                            hex(expected) + " for input from " +
                                            std::to_string(from) + where());
        FUZZ_CHECK(!count_known_ || counted_ == expected_count,
                   "calls counted " + std::to_string(counted_) + where());
        stretch_start_ = pos_;
        output_.clear();
        counted_ = 0;
        count_known_ = true;
    }

    const bytes &input_;
    uint32_t word_;
    descriptor d_;
    size_t pos_ = 0;    // first byte not consumed
    size_t limit_ = 0;  // end of the input the application has handed over
    // The stretch since the last flush or EILSEQ.
    size_t stretch_start_ = 0;
    uint32_t stretch_word_;
    bytes output_;
    size_t counted_ = 0;
    bool count_known_ = true;
    bool stops_ = false;  // the descriptor stops before non-identical characters
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    keep_transliteration_library_loaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader in(data, size);
    const uint32_t word = behaviour_word(in.u16());
    const bytes text = in.take(std::min<size_t>(in.u16(), MAX_TEXT));
    chunked_run(text, word).run(in);
    return 0;
}
