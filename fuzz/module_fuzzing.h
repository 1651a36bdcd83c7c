// The module's entry points as the module fuzz targets call them: one
// descriptor, and one call on it with exact-size input and output buffers,
// described by what it handed back.
#ifndef FUZZ_MODULE_FUZZING_H
#define FUZZ_MODULE_FUZZING_H

#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "generic_iconv/iconv_common_impl.h"
#include "generic_iconv/translit.h"

namespace module_fuzzing {

using fuzz::bytes;

// errno before every call, so that a 0 afterwards is the module's doing.
constexpr int ERRNO_BEFORE = 12345;

constexpr uint32_t MEANINGFUL_BITS[] = {
    BEH_STR_SKIP_NUL,   BEH_ILLEGAL_REPLACE,  BEH_ILLEGAL_DISCARD,
    BEH_ILLEGAL_TO_HEX, BEH_ILLEGAL_FROM_HEX, BEH_NON_ID_DISCARD,
    BEH_NON_ID_TO_HEX,  BEH_NON_ID_FROM_HEX,  BEH_NON_ID_TRANSLIT,
};
// Bits without a meaning: stored, never tested.
constexpr uint32_t UNDEFINED_BITS = 0x800080F4u;

// Bit i of the choice sets the i-th meaningful bit; bit 9 adds bits that
// have no meaning.
inline uint32_t behaviour_word(uint16_t choice) {
    uint32_t word = 0;
    for (size_t i = 0; i < std::size(MEANINGFUL_BITS); ++i) {
        if ((choice >> i & 1) != 0) {
            word |= MEANINGFUL_BITS[i];
        }
    }
    if ((choice & 0x200) != 0) {
        word |= UNDEFINED_BITS;
    }
    return word;
}

inline uint32_t unit_at(const bytes &b, size_t i) {
    return static_cast<uint32_t>(b[i]) << 8 | b[i + 1];
}

inline bool is_illegal_unit(uint32_t unit) {
    return (unit >= 0xD800 && unit <= 0xDFFF) || unit >= 0xFFFE;
}

inline std::string to_hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%X", value);
    return text;
}

// What one call handed back.
struct call_outcome {
    size_t result = 0;
    int error = 0;
    size_t consumed = 0;  // how far the input pointer moved
    bytes written;        // from the output start to the returned pointer
    size_t room_left = 0;
    bool pointers_agree = true;  // each pointer moved as far as its count
};

// The transliteration library stays loaded, so that each open only takes a
// reference on it instead of mapping it anew.
inline void keep_transliteration_library_loaded() {
    if (dlopen(ICV_TRANSLIT_LIBRARY_PATH, RTLD_LAZY) == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", ICV_TRANSLIT_LIBRARY_PATH, dlerror());
        abort();
    }
}

class descriptor {
  public:
    explicit descriptor(uint32_t word) : cd_(_icv_open_attr(static_cast<int>(word), nullptr)) {
        FUZZ_CHECK(cd_ != icv_open_failure(), "open failed");
    }
    ~descriptor() { _icv_close(cd_); }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;

    // in[0, count) is copied to a block of exactly count bytes.
    call_outcome convert(const unsigned char *in, size_t count, size_t room) {
        fuzz::exact_buffer input(count);
        fuzz::copy_into(input, in, count);
        char *in_ptr = input.data();
        size_t in_left = count;
        return call(&in_ptr, &in_left, input.data(), room);
    }

    call_outcome flush(size_t room) { return call(nullptr, nullptr, nullptr, room); }

    // The three spellings of a reset without an output buffer.
    size_t reset(int how) {
        char *null_pointer = nullptr;
        size_t count = 0;
        switch (how) {
            case 0:
                return _icv_iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            case 1:
                return _icv_iconv(cd_, &null_pointer, &count, nullptr, nullptr);
            default:
                return _icv_iconv(cd_, nullptr, nullptr, &null_pointer, nullptr);
        }
    }

    int control(int request, int *value) { return _icv_iconvctl(cd_, request, value); }

    uint32_t behaviour() {
        int word = 0;
        FUZZ_CHECK(control(CTL_GET_BEHAVIOR, &word) == 0, "CTL_GET_BEHAVIOR failed");
        return static_cast<uint32_t>(word);
    }

  private:
    call_outcome call(char **inbuf, size_t *in_left, const char *in_start, size_t room) {
        fuzz::exact_buffer output(room);
        char *out_ptr = output.data();
        size_t out_left = room;
        const size_t in_count = in_left != nullptr ? *in_left : 0;
        call_outcome r;
        errno = ERRNO_BEFORE;
        r.result = _icv_iconv(cd_, inbuf, in_left, &out_ptr, &out_left);
        r.error = errno;
        r.room_left = out_left;
        const auto produced = static_cast<size_t>(out_ptr - output.data());
        r.pointers_agree =
            out_ptr >= output.data() && produced <= room && produced == room - out_left;
        if (inbuf != nullptr) {
            r.consumed = static_cast<size_t>(*inbuf - in_start);
            r.pointers_agree = r.pointers_agree && *inbuf >= in_start && r.consumed <= in_count &&
                               r.consumed == in_count - *in_left;
        }
        if (r.pointers_agree) {
            r.written = output.until(out_ptr);
            // A character or group that did not fit, a vector store included,
            // leaves the room past the returned pointer as it was.
            FUZZ_CHECK(output.untouched_from(out_ptr),
                       "bytes changed past the returned output pointer, after " +
                           fuzz::hex(r.written) + "errno " + std::to_string(r.error));
        }
        return r;
    }

    void *cd_;
};

}  // namespace module_fuzzing

#endif  // FUZZ_MODULE_FUZZING_H
