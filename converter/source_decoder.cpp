/*
 * Turns bytes of a source encoding into UTF-8 in one fixed buffer, telling why each step stopped
 * so that the caller can use the text, skip an illegal unit or supply more bytes. The iconv
 * descriptor carries state from one decode() to the next, so calls must follow the input's order,
 * and finish_file() ends each file before another begins. decode() and finish_file() both write
 * from the buffer's start, over the text of the previous call.
 */
#include "converter/source_decoder.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "converter/buffer_limits.h"
#include "converter/failure.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

constexpr const char DECODED_ENCODING[] = "UTF-8";
// A UTF-8 character, which decode() must always have room for.
constexpr size_t SMALLEST_TEXT = 4;

iconv_t open_decoder(const char *to_code, const std::string &from_code) {
    iconv_t cd = iconv_open(to_code, from_code.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw failure(
            errno == EINVAL
                ? format_message(_("conversion from '%s' is not supported"), from_code.c_str())
                : format_message(_("cannot convert from '%s': %s"), from_code.c_str(),
                                 describe_errno(errno).c_str()));
    }
    return cd;
}

void reset(iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

// Returns 0 both when the encoding cannot be opened and when the text cannot be written, which
// code_unit_of() takes as unknown.
size_t encoded_length(const std::string &code, std::string_view utf8) {
    iconv_t cd = iconv_open(code.c_str(), DECODED_ENCODING);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return 0;
    }
    char *in = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    std::array<char, 32> encoded;
    char *out = encoded.data();
    size_t out_left = encoded.size();
    size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    iconv_close(cd);
    return result == static_cast<size_t>(-1) ? 0 : encoded.size() - out_left;
}

// What one more ASCII letter adds to the encoded text: one byte in most
// encodings, two or four in UTF-16 and UTF-32 (whose byte-order mark the
// difference leaves out). One byte where glibc cannot write the encoding.
size_t code_unit_of(const std::string &code) {
    // For UTF-16, "A" gives 4 bytes with the byte-order mark and "AA" gives 6, so the unit is 2.
    size_t one = encoded_length(code, "A");
    size_t two = encoded_length(code, "AA");
    return one != 0 && two > one ? two - one : 1;
}

}  // namespace

// text_ takes its size from text_bytes_, which must stay declared before it.
source_decoder::source_decoder(const std::string &from_code, size_t text_bytes)
    : cd_(open_decoder(DECODED_ENCODING, from_code)),
      code_unit_bytes_(code_unit_of(from_code)),
      text_bytes_(std::clamp(text_bytes, SMALLEST_TEXT, LARGEST_STAGE_BUFFER)),
      text_(new char[text_bytes_]) {}

source_decoder::~source_decoder() {
    iconv_close(cd_);
}

source_decoder::step source_decoder::decode(std::span<const char> data) {
    char *in = const_cast<char *>(data.data());
    size_t in_left = data.size();
    char *out = text_.get();
    size_t out_left = text_bytes_;
    errno = 0;
    size_t result = iconv(cd_, &in, &in_left, &out, &out_left);
    int error = errno;
    // iconv() moves in and out past what it converted even when it returns -1, so both counts hold
    // for every kind of stop.
    step decoded{data.size() - in_left,
                 {text_.get(), static_cast<size_t>(out - text_.get())},
                 stop::end_of_data};
    if (result == static_cast<size_t>(-1)) {
        decoded.why = error == E2BIG    ? stop::text_full
                      : error == EILSEQ ? stop::illegal
                                        : stop::cut_off;
    }
    return decoded;
}

size_t source_decoder::illegal_length(std::span<const char> data) const {
    // Data shorter than a code unit is taken whole, so the length never passes its end: one last
    // byte of UTF-16 gives 1.
    return std::min(code_unit_bytes_, data.size());
}

std::span<const char> source_decoder::finish_file() {
    char *out = text_.get();
    size_t out_left = text_bytes_;
    iconv(cd_, nullptr, nullptr, &out, &out_left);
    reset(cd_);
    return {text_.get(), static_cast<size_t>(out - text_.get())};
}

}  // namespace big5pconv
