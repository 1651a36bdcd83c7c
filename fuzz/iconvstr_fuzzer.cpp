// _icv_iconvstr with every behaviour word, against the same conversion done
// through a descriptor. A descriptor cannot be put in string mode, so the
// model hands it the string the way string mode reads it, and does itself
// the two things only string mode does:
//  - a NUL unit (00 00) ends the string, or with BEH_STR_SKIP_NUL is dropped;
//    the descriptor is never given one, since it would write it as 00;
//  - an odd final byte, which ends a descriptor's call with EINVAL, becomes
//    "?" with BEH_ILLEGAL_REPLACE and is consumed.
// Everything else must agree byte for byte: output, result, errno, and both
// counts. Every bit but BEH_STR_SKIP_NUL and BEH_ILLEGAL_REPLACE is ignored,
// so the descriptor gets BEH_ILLEGAL_REPLACE alone.
//
// Input: flags (u16), room (u16), then the text.
#include <errno.h>

#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/module_fuzzing.h"
#include "generic_iconv/iconv_common_impl.h"

namespace {

using fuzz::bytes;
using fuzz::hex;
using namespace module_fuzzing;

constexpr size_t MAX_TEXT = 4096;
constexpr uint16_t AMPLE_ROOM_CODE = 0xFFFF;
constexpr unsigned char REPLACEMENT = '?';

struct string_outcome {
    size_t result = 0;
    int error = 0;  // compared only when the result is -1
    bytes written;
    size_t in_left = 0;
    size_t room_left = 0;
};

// Offset of the first NUL unit from `from` on, or the end of the whole units.
size_t next_nul(const bytes &in, size_t from) {
    size_t i = from;
    while (i + 1 < in.size() && unit_at(in, i) != 0) {
        i += 2;
    }
    return i + 1 < in.size() ? i : in.size();
}

class string_model {
  public:
    string_model(const bytes &in, size_t room, int flags)
        : in_(in),
          room_(room),
          skip_nul_((flags & BEH_STR_SKIP_NUL) != 0),
          replace_((flags & BEH_ILLEGAL_REPLACE) != 0),
          d_(replace_ ? BEH_ILLEGAL_REPLACE : 0) {}

    string_outcome run() {
        while (true) {
            const size_t nul = next_nul(in_, pos_);
            if (nul > pos_ && !convert_run(nul)) {
                return out_;
            }
            if (nul == in_.size()) {
                return finish(count_);
            }
            if (room_ == 0) {  // input left and no room: before the NUL is read
                return stop(E2BIG, false);
            }
            if (!skip_nul_) {
                return finish(count_);  // the string ends at its NUL
            }
            pos_ += 2;
        }
    }

  private:
    // Descriptor calls over in_[pos_, end): the whole units, then an odd
    // final byte on its own, so that the count of the units is not lost to
    // its EINVAL. False when the string conversion ends here.
    bool convert_run(size_t end) {
        const size_t whole_units_end = pos_ + (end - pos_) / 2 * 2;
        if (whole_units_end > pos_ && !convert_part(whole_units_end)) {
            return false;
        }
        return whole_units_end == end || convert_part(end);
    }

    bool convert_part(size_t end) {
        const call_outcome r = d_.convert(in_.data() + pos_, end - pos_, room_);
        FUZZ_CHECK(r.pointers_agree, "the descriptor's pointers disagree");
        pos_ += r.consumed;
        room_ -= r.written.size();
        out_.written.insert(out_.written.end(), r.written.begin(), r.written.end());
        if (r.result != ICV_FAILED) {
            count_ += r.result;
            return true;
        }
        switch (r.error) {
            case E2BIG:
                stop(E2BIG, false);
                return false;
            case EILSEQ:
                stop(EILSEQ, true);
                return false;
            default:
                FUZZ_CHECK(r.error == EINVAL && end - pos_ == 1,
                           "descriptor call failed with " + std::to_string(r.error));
                return odd_final_byte();
        }
    }

    bool odd_final_byte() {
        if (!replace_) {
            stop(EINVAL, true);
            return false;
        }
        if (room_ == 0) {
            stop(E2BIG, false);
            return false;
        }
        out_.written.push_back(REPLACEMENT);
        --room_;
        pos_ = in_.size();
        return true;
    }

    string_outcome stop(int error, bool flush) {
        if (flush) {
            d_.flush(room_);
        }
        out_.result = ICV_FAILED;
        out_.error = error;
        return counts();
    }

    string_outcome finish(size_t result) {
        const call_outcome f = d_.flush(room_);
        FUZZ_CHECK(f.result == 0 && f.written.empty(), "flush after a string wrote or failed");
        out_.result = result;
        return counts();
    }

    string_outcome counts() {
        out_.in_left = in_.size() - pos_;
        out_.room_left = room_;
        return out_;
    }

    const bytes &in_;
    size_t room_;
    const bool skip_nul_;
    const bool replace_;
    descriptor d_;
    size_t pos_ = 0;
    size_t count_ = 0;
    string_outcome out_;
};

string_outcome convert_string(const bytes &text, bool null_input, size_t room, int flags) {
    fuzz::exact_buffer input(text.size());
    fuzz::copy_into(input, text.data(), text.size());
    fuzz::exact_buffer output(room);
    size_t in_left = text.size();
    size_t out_left = room;
    string_outcome r;
    errno = ERRNO_BEFORE;
    r.result = _icv_iconvstr(null_input ? nullptr : input.data(), &in_left, output.data(),
                             &out_left, flags);
    r.error = errno;
    FUZZ_CHECK(out_left <= room, "room grew");
    r.written = output.until(output.data() + (room - out_left));
    r.in_left = in_left;
    r.room_left = out_left;
    return r;
}

std::string describe(const string_outcome &r) {
    std::string s = "result " + std::to_string(static_cast<long long>(r.result));
    if (r.result == ICV_FAILED) {
        s += " errno " + std::to_string(r.error);
    }
    return s + ", in left " + std::to_string(r.in_left) + ", room left " +
           std::to_string(r.room_left) + ", wrote " + hex(r.written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    keep_transliteration_library_loaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::byte_reader in(data, size);
    const uint16_t flag_choice = in.u16();
    const uint16_t room_code = in.u16();
    const bytes text = in.take(MAX_TEXT);
    // The low byte picks bits by position, the high byte sets others as they
    // stand: every one of them must be ignored.
    const int flags = static_cast<int>(behaviour_word(flag_choice) | (flag_choice & 0xFF00u) << 16);
    const size_t room =
        room_code == AMPLE_ROOM_CODE ? text.size() * 2 + 8 : room_code % (text.size() + 8);

    const string_outcome got = convert_string(text, false, room, flags);
    const string_outcome want = string_model(text, room, flags).run();
    const bool same = got.result == want.result && got.written == want.written &&
                      got.in_left == want.in_left && got.room_left == want.room_left &&
                      (got.result != ICV_FAILED || got.error == want.error);
    FUZZ_CHECK(same, "flags 0x" + to_hex(static_cast<uint32_t>(flags)) + ", room " +
                         std::to_string(room) + ", input " + hex(text) + ": _icv_iconvstr " +
                         describe(got) + "; descriptor " + describe(want));
    FUZZ_CHECK(got.result == ICV_FAILED || got.error == 0, "success with errno set");

    // A null input pointer converts nothing and leaves both counts alone.
    const string_outcome none = convert_string(text, true, room, flags);
    FUZZ_CHECK(none.result == 0 && none.written.empty() && none.in_left == text.size() &&
                   none.room_left == room,
               "a null input pointer gave " + describe(none));
    return 0;
}
