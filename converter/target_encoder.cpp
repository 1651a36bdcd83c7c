/*
 * Converts a stream of UTF-8 to another encoding through iconv, collecting the result in one
 * buffer that goes to the next sink when it fills, at the end of a file or after a stop. Text
 * passes from write(), directly or a character at a time, to encode(), which sends what the target
 * lacks to write_for_non_identical(), which calls encode() again for the substitute. All of them
 * share the fill level used_ and the iconv shift state, so output order follows call order. The
 * destructor sends nothing on: end_file() or write_before_stop() must come first.
 */
#include "converter/target_encoder.h"

#include <errno.h>

#include <algorithm>
#include <string_view>

#include "converter/buffer_limits.h"
#include "converter/failure.h"
#include "converter/hex_escape.h"
#include "converter/messages.h"

namespace big5pconv {

namespace {

constexpr const char ENCODED_FROM[] = "UTF-8";
constexpr const char TRANSLIT_SUFFIX[] = "//TRANSLIT";
constexpr std::string_view REPLACEMENT = "?";
// A few characters of any encoding, so that every call moves.
constexpr size_t SMALLEST_BUFFER = 64;

iconv_t open_encoder(const std::string &to_code, missing_handling missing) {
    std::string asked = missing == missing_handling::translit ? to_code + TRANSLIT_SUFFIX : to_code;
    iconv_t cd = iconv_open(asked.c_str(), ENCODED_FROM);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw failure(
            errno == EINVAL
                ? format_message(_("conversion to '%s' is not supported"), to_code.c_str())
                : format_message(_("cannot convert to '%s': %s"), to_code.c_str(),
                                 describe_errno(errno).c_str()));
    }
    return cd;
}

// The module writes well-formed UTF-8; a byte that starts no sequence is
// taken alone.
size_t utf8_character_bytes(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

}  // namespace

// Initialisation follows the declaration order in the class, so buffer_bytes_ is already clamped
// when buffer_ is allocated from it.
target_encoder::target_encoder(const std::string &to_code, missing_handling missing, byte_sink &out,
                               size_t buffer_bytes)
    : cd_(open_encoder(to_code, missing)),
      missing_(missing),
      out_(out),
      buffer_bytes_(std::clamp(buffer_bytes, SMALLEST_BUFFER, LARGEST_STAGE_BUFFER)),
      buffer_(new char[buffer_bytes_]) {}

target_encoder::~target_encoder() {
    iconv_close(cd_);
}

void target_encoder::drain() {
    out_.write({buffer_.get(), used_});
    used_ = 0;
}

void target_encoder::encode(std::span<const char> utf8, text_kind kind, const char *write_start) {
    char *in = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    while (in_left > 0) {
        char *out = buffer_.get() + used_;
        size_t out_left = buffer_bytes_ - used_;
        const char *call_in = in;
        size_t irreversible = iconv(cd_, &in, &in_left, &out, &out_left);
        int error = errno;
        std::span<const char> written{buffer_.get() + used_,
                                      static_cast<size_t>(out - (buffer_.get() + used_))};
        // Even a failing iconv call may have encoded the characters before the one it stopped at,
        // so the fill level moves before the result is examined.
        used_ = static_cast<size_t>(out - buffer_.get());
        if (irreversible != static_cast<size_t>(-1)) {
            non_identical_ += irreversible;
            // A substitute is excluded because write_for_non_identical() has already reported its
            // character.
            if (irreversible > 0 && report_ != nullptr && kind == text_kind::converted) {
                report_->non_identical_in_target({call_in, static_cast<size_t>(in - call_in)},
                                                 problem_kind::transliterated, written);
            }
        } else if (error == E2BIG) {
            drain();
        } else if (error == EINVAL) {
            // The input ends inside a character: its first bytes wait here for the next write() to
            // complete them.
            cut_character_.assign(in, in_left);
            in_left = 0;
        } else if (kind == text_kind::substitute) {
            // Giving up here ends the recursion: a substitute that cannot be encoded gets no
            // substitute of its own.
            return;
        } else if (missing_ == missing_handling::stop) {
            // The offset counts from the current write's own bytes. A character begun in an
            // earlier write lies before write_start and gives 0.
            throw non_identical_stop(in > write_start ? static_cast<size_t>(in - write_start) : 0);
        } else {
            size_t length =
                std::min(utf8_character_bytes(static_cast<unsigned char>(*in)), in_left);
            // The nested encode() appends to the same buffer, which is why the loop works out its
            // output position from used_ on each pass.
            write_for_non_identical({in, length});
            in += length;
            in_left -= length;
        }
    }
}

void target_encoder::write_for_non_identical(std::span<const char> character) {
    ++non_identical_;
    std::string substitute;
    problem_kind kind = problem_kind::dropped;
    if (missing_ == missing_handling::hex) {
        substitute = hex_escapes(NON_IDENTICAL_ESCAPE_PREFIX, character);
        kind = problem_kind::escaped;
    } else if (missing_ != missing_handling::discard) {
        // Under translit this is reached when glibc found no transliteration either.
        substitute = REPLACEMENT;
        kind = problem_kind::replaced;
    }
    if (report_ != nullptr) {
        report_->non_identical_in_target(character, kind, substitute);
    }
    // For discard the substitute is empty and this call writes nothing.
    encode(substitute, text_kind::substitute, substitute.data());
}

// glibc counts what it transliterated in a call, and says no more: each
// character other than ASCII gets a call of its own to be reported alone.
void target_encoder::encode_by_character(std::span<const char> utf8, const char *write_start) {
    while (!utf8.empty()) {
        size_t length = 0;
        // ASCII runs stay in one call: "ab", a three-byte character and "c" make three calls.
        while (length < utf8.size() && static_cast<unsigned char>(utf8[length]) < 0x80) {
            ++length;
        }
        if (length == 0) {
            length =
                std::min(utf8_character_bytes(static_cast<unsigned char>(utf8[0])), utf8.size());
        }
        encode(utf8.first(length), text_kind::converted, write_start);
        utf8 = utf8.subspan(length);
    }
}

void target_encoder::write(std::span<const char> utf8) {
    std::string joined;
    const char *write_start = utf8.data();
    if (!cut_character_.empty()) {
        joined = cut_character_ + std::string(utf8.begin(), utf8.end());
        // With one byte kept and two new ones, joined holds three and write_start points at its
        // second.
        write_start = joined.data() + cut_character_.size();
        // Cleared before encoding, since encode() may store a new cut character here.
        cut_character_.clear();
        utf8 = joined;
    }
    if (report_ != nullptr && missing_ == missing_handling::translit) {
        encode_by_character(utf8, write_start);
    } else {
        encode(utf8, text_kind::converted, write_start);
    }
}

void target_encoder::write_before_stop() {
    try {
        drain();
    } catch (const failure &) {
    }
}

void target_encoder::end_file() {
    cut_character_.clear();
    char *out = buffer_.get() + used_;
    size_t out_left = buffer_bytes_ - used_;
    // Without input, iconv writes the sequence back to the initial shift state. If the room left
    // is too small, the buffer is emptied and the call repeated.
    if (iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<size_t>(-1)) {
        drain();
        out = buffer_.get();
        out_left = buffer_bytes_;
        iconv(cd_, nullptr, nullptr, &out, &out_left);
    }
    used_ = static_cast<size_t>(out - buffer_.get());
    drain();
    out_.end_file();
}

}  // namespace big5pconv
