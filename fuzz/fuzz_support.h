// Shared by the fuzz targets: reading the fuzzer's bytes, buffers that
// AddressSanitizer guards exactly, and failing with a description that a
// crash report keeps.
#ifndef FUZZ_FUZZ_SUPPORT_H
#define FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace fuzz {

using bytes = std::vector<unsigned char>;

// Takes values from the front of the fuzzer's input; past its end every
// value is 0, so a short input is still a complete one.
class byte_reader {
  public:
    byte_reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }

    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() {
        uint16_t low = u8();
        return static_cast<uint16_t>(low | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t low = u16();
        return low | (static_cast<uint32_t>(u16()) << 16);
    }
    bytes take(size_t n) {
        n = n < left() ? n : left();
        bytes b(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        return b;
    }
    bytes rest() { return take(left()); }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Exactly room bytes on the heap, so that AddressSanitizer reports a write
// past the stated room; filled with a pattern so that untouched bytes show.
class exact_buffer {
  public:
    static constexpr unsigned char PATTERN = 0xA5;

    explicit exact_buffer(size_t room) : room_(room), data_(static_cast<char *>(malloc(room))) {
        if (data_ == nullptr) {
            abort();
        }
        memset(data_, PATTERN, room);
    }
    ~exact_buffer() { free(data_); }
    exact_buffer(const exact_buffer &) = delete;
    exact_buffer &operator=(const exact_buffer &) = delete;

    char *data() const { return data_; }
    size_t room() const { return room_; }
    bytes until(const char *end) const {
        return bytes(reinterpret_cast<const unsigned char *>(data_),
                     reinterpret_cast<const unsigned char *>(end));
    }
    bool untouched_from(const char *from) const {
        for (const char *p = from; p < data_ + room_; ++p) {
            if (static_cast<unsigned char>(*p) != PATTERN) {
                return false;
            }
        }
        return true;
    }

  private:
    size_t room_;
    char *data_;
};

// An empty vector may have no storage at all: nothing to copy then.
inline void copy_into(exact_buffer &to, const unsigned char *from, size_t count) {
    if (count > 0) {
        memcpy(to.data(), from, count);
    }
}

inline std::string hex(const bytes &b, size_t limit = 64) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size() && i < limit; ++i) {
        s += DIGITS[b[i] >> 4];
        s += DIGITS[b[i] & 0xF];
        s += ' ';
    }
    if (b.size() > limit) {
        s += "...";
    }
    return s;
}

// An oracle that does not hold: the report names it, then libFuzzer keeps
// the input as a crash.
[[noreturn]] inline void fail(const std::string &what) {
    fprintf(stderr, "oracle failed: %s\n", what.c_str());
    abort();
}

}  // namespace fuzz

// The description is built only when the oracle fails.
#define FUZZ_CHECK(holds, what) \
    do {                        \
        if (!(holds)) {         \
            ::fuzz::fail(what); \
        }                       \
    } while (0)

#endif  // FUZZ_FUZZ_SUPPORT_H
