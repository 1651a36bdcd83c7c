/*
 * Turns benchmark texts from one encoding to another through a loaded module, glibc's iconv or
 * ICU, behind one converter interface so that their speeds compare. Inputs are read or derived
 * once into an input_text, which holds the encoded bytes and, for UCS-2BE and UTF-16, the same
 * text as native UTF-16 units. A driver opens its descriptor or converters when it is built and
 * uses them again in each convert call, starting from a clean state. All drivers write into a
 * fixed window, the output_sink, which is emptied whenever it fills, and convert returns the total
 * from finish.
 */
#include "bench/converters.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "loader/icv_loader.h"

namespace bench {

namespace {

// Size of one code unit in UCS-2 and UTF-16, in whichever byte order.
constexpr size_t UCS2_BYTES = 2;
constexpr char REPLACEMENT = '?';

std::string errno_text(int error) {
    return strerror(error);
}

// Bytes to skip at a character glibc stops at without writing anything:
// a UCS-2BE unit, else one byte (the inputs of the other encodings are what
// every converter maps, so this is not expected there).
size_t skipped_bytes(const std::string &encoding) {
    return has_two_byte_units(encoding) ? UCS2_BYTES : 1;
}

// Reads the whole file into memory in binary mode, so that no byte is altered. An empty file gives
// an empty string, and only a failure to open throws.
std::string file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path + " (run bench/prepare_inputs.pl)");
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input bytes the next call is given: a chunk of them from in, or all
// that are left when chunk_bytes is 0.
size_t chunk_at(size_t left, size_t chunk_bytes) {
    // With 150000 bytes left and chunks of 65536, successive calls get 65536, 65536 and 18928
    // bytes, provided each call uses up its chunk.
    return chunk_bytes == 0 ? left : std::min(left, chunk_bytes);
}

}  // namespace

const char *const UCS2BE = "UCS-2BE";
const char *const UTF8 = "UTF-8";
const char *const UTF16LE = "UTF-16LE";
const char *const UTF16BE = "UTF-16BE";

// The names are compared exactly, case included, so a plain "UTF-16" counts as having one-byte
// units. The glibc driver takes its skip length from this answer.
bool has_two_byte_units(const std::string &encoding) {
    return encoding == UCS2BE || encoding == UTF16LE || encoding == UTF16BE;
}
const char *const BIG5 = "BIG5";

// ---- Inputs and output ---------------------------------------------------

input_text text_from_ucs2be(const std::string &name, std::string ucs2be) {
    // The decoding loop reads bytes in pairs, so an odd size is refused before it starts.
    if (ucs2be.size() % UCS2_BYTES != 0) {
        throw std::runtime_error(name + ": odd number of bytes for UCS-2BE");
    }
    std::u16string native(ucs2be.size() / UCS2_BYTES, u'\0');
    for (size_t i = 0; i < native.size(); ++i) {
        // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended. Bytes
        // 0x4E 0x2D give 0x4E << 8 | 0x2D = 0x4E2D.
        auto high = static_cast<unsigned char>(ucs2be[2 * i]);
        auto low = static_cast<unsigned char>(ucs2be[2 * i + 1]);
        native[i] = static_cast<char16_t>(high << 8 | low);
    }
    return input_text{name, UCS2BE, std::move(ucs2be), std::move(native)};
}

// Only a UCS-2BE text gets its native units here; for other encodings native stays empty. A UTF-16
// text that needs native units has to come from utf16_of.
input_text encoded_text(const std::string &name, const std::string &encoding, std::string bytes) {
    if (encoding == UCS2BE) {
        return text_from_ucs2be(name, std::move(bytes));
    }
    return input_text{name, encoding, std::move(bytes), {}};
}

// Converts twice with ICU: a first pass without a buffer only measures the length, the second
// fills a string of exactly that size. The units are then written out byte by byte in the order
// asked for, and the native string is kept beside them.
input_text utf16_of(const input_text &utf8, const char *encoding) {
    UErrorCode error = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, utf8.bytes.data(), static_cast<int32_t>(utf8.bytes.size()),
                  &error);
    std::u16string native(static_cast<size_t>(length), u'\0');
    // The measuring pass reports a buffer overflow as a matter of course, and ICU functions do
    // nothing when handed a failed code, so it is cleared. Malformed UTF-8 fails again in the
    // second pass and is caught there.
    error = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(native.data()), length, nullptr, utf8.bytes.data(),
                  static_cast<int32_t>(utf8.bytes.size()), &error);
    if (U_FAILURE(error)) {
        throw std::runtime_error(utf8.name + ": not UTF-8 (" + u_errorName(error) + ")");
    }
    // Any encoding other than UTF-16LE is written high byte first. Unit 0x4E2D becomes 2D 4E in
    // little-endian order and 4E 2D otherwise.
    const bool little = std::string_view(encoding) == UTF16LE;
    std::string units;
    units.reserve(native.size() * UCS2_BYTES);
    for (char16_t unit : native) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        units.push_back(little ? low : high);
        units.push_back(little ? high : low);
    }
    return input_text{utf8.name + " as " + encoding, encoding, std::move(units), std::move(native)};
}

input_text read_input(const std::string &name, const std::string &path) {
    return text_from_ucs2be(name, file_bytes(path));
}

input_text read_encoded_input(const std::string &name, const std::string &encoding,
                              const std::string &path) {
    return encoded_text(name, encoding, file_bytes(path));
}

output_sink::output_sink(size_t window_bytes, std::string *kept)
    : window_(window_bytes), kept_(kept) {}

// Empties the window by starting again at its beginning. The bytes are saved only when a kept
// string was given; otherwise just their number survives, so a timed run does not pay for storing
// output.
void output_sink::drain() {
    if (kept_ != nullptr) {
        kept_->append(window_.data(), used_);
    }
    drained_ += used_;
    used_ = 0;
}

// For writers that know their largest output beforehand. It drains only when the space left is too
// small, and throws if even an empty window could not hold the bytes.
void output_sink::ensure_room(size_t bytes) {
    if (room() < bytes) {
        drain();
    }
    if (room() < bytes) {
        throw std::logic_error("output window smaller than one write");
    }
}

void output_sink::make_room() {
    // Called when a converter reports a full window. If nothing was written, draining frees no
    // space and the caller would retry forever, so this throws instead.
    if (used_ == 0) {
        throw std::logic_error("output window smaller than one write");
    }
    drain();
}

size_t output_sink::finish() {
    drain();
    // The count is reset so that the next conversion through the same sink starts from zero. A
    // kept string is not cleared and goes on growing.
    size_t total = drained_;
    drained_ = 0;
    return total;
}

namespace {

// ---- The module ----------------------------------------------------------

class module_driver : public converter {
  public:
    module_driver(const std::string &path, int behaviour, size_t chunk_bytes)
        : module_(path),
          cd_(module_.open(behaviour)),
          iconv_(module_.entries().iconv),
          chunk_bytes_(chunk_bytes) {}

    size_t convert(const input_text &text, output_sink &out) override {
        // A call with all null pointers puts the descriptor back in its initial state, so nothing
        // carries over from the previous conversion.
        iconv_(cd_.handle(), nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(text.bytes.data());
        size_t in_left = text.bytes.size();
        while (in_left > 0) {
            const size_t chunk = chunk_at(in_left, chunk_bytes_);
            size_t chunk_left = chunk;
            const bool last = chunk == in_left;
            call(&in, &chunk_left, out, last);
            // Only what the call consumed is subtracted. If a chunk of 65536 bytes ends with one
            // byte of an unfinished character, 65535 are counted and the next chunk begins at that
            // byte, where in still points.
            in_left -= chunk - chunk_left;
        }
        call(nullptr, nullptr, out, true);  // what restoration still holds
        return out.finish();
    }

  private:
    // One call; E2BIG only means the window is full, and EINVAL before the
    // last chunk a character the next one completes.
    void call(char **in, size_t *in_left, output_sink &out, bool last) {
        for (;;) {
            char *next = out.next();
            size_t room = out.room();
            size_t result = iconv_(cd_.handle(), in, in_left, &next, &room);
            out.advance_to(next);
            if (result != ICV_FAILED || (errno == EINVAL && !last)) {
                return;
            }
            if (errno != E2BIG) {
                throw std::runtime_error("module: " + errno_text(errno));
            }
            // The call has already moved in and in_left past what it converted, so the retry
            // carries on from there with an empty window.
            out.make_room();
        }
    }

    // Members are built in this order and destroyed in reverse: the descriptor is opened from the
    // module, and is gone before the module is.
    icv::module module_;
    icv::descriptor cd_;
    size_t (*iconv_)(void *, char **, size_t *, char **, size_t *);
    size_t chunk_bytes_;
};

// ---- glibc ---------------------------------------------------------------

class glibc_driver : public converter {
  public:
    glibc_driver(const std::string &from_code, const std::string &to_code, lacking_policy policy,
                 size_t chunk_bytes)
        : policy_(policy),
          chunk_bytes_(chunk_bytes),
          skipped_(skipped_bytes(from_code)),
          cd_(iconv_open(target(to_code, policy).c_str(), from_code.c_str())) {
        // When this throws, the destructor does not run, so iconv_close is never given the invalid
        // handle.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error("iconv_open " + to_code + " from " + from_code + ": " +
                                     errno_text(errno));
        }
    }
    ~glibc_driver() override { iconv_close(cd_); }
    // A copy would close the same descriptor a second time.
    glibc_driver(const glibc_driver &) = delete;
    glibc_driver &operator=(const glibc_driver &) = delete;

    size_t convert(const input_text &text, output_sink &out) override {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(text.bytes.data());
        size_t in_left = text.bytes.size();
        while (in_left > 0) {
            const size_t chunk = chunk_at(in_left, chunk_bytes_);
            size_t chunk_left = chunk;
            const bool last = chunk == in_left;
            // One chunk can take several calls, since a full window or an unmapped character stops
            // iconv partway. Each pass starts from the position the last one reached.
            while (chunk_left > 0) {
                char *next = out.next();
                size_t room = out.room();
                const size_t before = chunk_left;
                size_t result = iconv(cd_, &in, &chunk_left, &next, &room);
                out.advance_to(next);
                if (result != ICV_FAILED) {
                    continue;
                }
                // The chunk ends inside a character. Its bytes stay unconsumed and lead the next
                // chunk; in the last chunk the same error goes to handle_stop, which throws.
                if (errno == EINVAL && !last) {
                    break;
                }
                handle_stop(errno, before, &in, &chunk_left, out);
            }
            in_left -= chunk - chunk_left;
        }
        return out.finish();
    }

  private:
    static std::string target(const std::string &to_code, lacking_policy policy) {
        switch (policy) {
            case lacking_policy::replace:
                // glibc's own replacement: "?" for what it cannot
                // transliterate. Writing "?" after each EILSEQ instead costs
                // far more, as glibc then converts ahead and throws that away.
                return to_code + "//TRANSLIT";
            case lacking_policy::discard:
                return to_code + "//IGNORE";
            case lacking_policy::escape:
                break;
        }
        throw std::runtime_error("glibc's iconv has no escapes");
    }

    // With //IGNORE glibc skips what its target lacks and reports EILSEQ once
    // it has gone as far as it can. Where //TRANSLIT finds no replacement,
    // the driver writes one.
    void handle_stop(int error, size_t before, char **in, size_t *in_left, output_sink &out) {
        if (error == E2BIG) {
            out.make_room();
            return;
        }
        if (error != EILSEQ) {
            throw std::runtime_error("glibc iconv: " + errno_text(error));
        }
        // Input was consumed, so glibc has done its own skipping and the loop can call again.
        // Without progress, the code below steps over one character by hand, or the same call
        // would repeat forever.
        if (policy_ == lacking_policy::discard && *in_left < before) {
            return;
        }
        if (policy_ == lacking_policy::replace) {
            out.ensure_room(1);
            *out.next() = REPLACEMENT;
            out.advance_to(out.next() + 1);
        }
        *in += skipped_;
        *in_left -= skipped_;
    }

    lacking_policy policy_;
    size_t chunk_bytes_;
    size_t skipped_;
    iconv_t cd_;
};

// ---- ICU -----------------------------------------------------------------

// Output bytes one UTF-16 unit can give: an ICU C escape "\uXXXX" at most.
constexpr size_t ICU_MAX_BYTES_PER_UNIT = 6;
// Units per ucnv_fromUChars call, and also the limit in bytes for each Big5 chunk given to
// ucnv_toUChars.
constexpr size_t ICU_CHUNK_UNITS = 16 * 1024;
constexpr size_t ICU_PIVOT_UNITS = 16 * 1024;

void check(UErrorCode error, const std::string &what) {
    // ICU's warnings are not failures. Output that exactly fills its buffer and so lacks a
    // terminating zero passes this test.
    if (U_FAILURE(error)) {
        throw std::runtime_error(what + ": " + u_errorName(error));
    }
}

struct converter_closer {
    void operator()(UConverter *cnv) const { ucnv_close(cnv); }
};
using icu_converter = std::unique_ptr<UConverter, converter_closer>;

icu_converter open_icu(const std::string &name) {
    UErrorCode error = U_ZERO_ERROR;
    icu_converter cnv(ucnv_open(name.c_str(), &error));
    check(error, "ucnv_open " + name);
    return cnv;
}

// Acts on the converter that writes the legacy encoding. For replace it changes only the
// substitution character, as substituting is what ICU does by default; the other two policies
// install a different callback.
void set_lacking_policy(UConverter *cnv, lacking_policy policy) {
    UErrorCode error = U_ZERO_ERROR;
    switch (policy) {
        case lacking_policy::replace:
            ucnv_setSubstChars(cnv, &REPLACEMENT, 1, &error);
            break;
        case lacking_policy::discard:
            ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr,
                                  &error);
            break;
        case lacking_policy::escape:
            ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_C, nullptr, nullptr,
                                  &error);
            break;
    }
    check(error, "setting ICU's handling of unmapped characters");
}

// A Unicode target maps every character, and its substitution cannot be a
// lone "?" (UTF-16 takes two bytes).
bool writes_unicode(UConverter *cnv) {
    const UConverterType type = ucnv_getType(cnv);
    return type == UCNV_UTF8 || type == UCNV_UTF16_BigEndian;
}

// Reads text.native and never text.bytes, so a text without native units converts to nothing.
class icu_from_uchars_driver : public converter {
  public:
    icu_from_uchars_driver(const std::string &name, lacking_policy policy) : cnv_(open_icu(name)) {
        set_lacking_policy(cnv_.get(), policy);
    }

    // Whole chunks of UCS-2 text: no chunk ends inside a character.
    size_t convert(const input_text &text, output_sink &out) override {
        const UChar *src = reinterpret_cast<const UChar *>(text.native.data());
        size_t left = text.native.size();
        while (left > 0) {
            const size_t units = std::min(left, ICU_CHUNK_UNITS);
            // Room is reserved for the worst case, so overflow needs no retry. A full chunk asks
            // for 16384 * 6 = 98304 bytes, which the window must be able to hold.
            out.ensure_room(units * ICU_MAX_BYTES_PER_UNIT);
            UErrorCode error = U_ZERO_ERROR;
            int32_t written =
                ucnv_fromUChars(cnv_.get(), out.next(), static_cast<int32_t>(out.room()), src,
                                static_cast<int32_t>(units), &error);
            check(error, "ucnv_fromUChars");
            out.advance_to(out.next() + written);
            src += units;
            left -= units;
        }
        return out.finish();
    }

  private:
    icu_converter cnv_;
};

// Offsets of chunks of at most max_bytes of Big5 text that end at
// character boundaries, the text's end last.
std::vector<size_t> big5_chunk_ends(const std::string &text, size_t max_bytes) {
    constexpr unsigned char FIRST_LEAD = 0x81;
    constexpr unsigned char LAST_LEAD = 0xFE;
    std::vector<size_t> ends;
    size_t chunk_start = 0;
    size_t last_boundary = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A lead byte takes its trail byte along unexamined, because a trail byte can have the
        // value of an ASCII character or of another lead.
        i += b >= FIRST_LEAD && b <= LAST_LEAD ? 2 : 1;
        // The character just passed does not fit, so the chunk ends before it. With max_bytes 4
        // and characters of 1, 2 and 2 bytes, i reaches 5, the end 3 is stored, and the final ends
        // are 3 and 5.
        if (i - chunk_start > max_bytes) {
            ends.push_back(last_boundary);
            chunk_start = last_boundary;
        }
        // A lead byte at the very end pushes i one past the text, so the boundary is held to the
        // text's size.
        last_boundary = std::min(i, text.size());
    }
    ends.push_back(text.size());
    return ends;
}

class icu_to_uchars_driver : public converter {
  public:
    explicit icu_to_uchars_driver(const std::string &name) : cnv_(open_icu(name)) {}

    size_t convert(const input_text &text, output_sink &out) override {
        // The ends are remembered by the text's address, so repeated runs do not pay for the scan.
        // The text must stay alive and unchanged while this driver is in use.
        if (chunked_ != &text) {
            chunk_ends_ = big5_chunk_ends(text.bytes, ICU_CHUNK_UNITS);
            chunked_ = &text;
        }
        size_t start = 0;
        for (size_t end : chunk_ends_) {
            const size_t bytes = end - start;
            // A byte gives at most one UTF-16 unit; the window holds only
            // UTF-16, so stays aligned for it.
            out.ensure_room(bytes * UCS2_BYTES);
            UErrorCode error = U_ZERO_ERROR;
            const int32_t units =
                ucnv_toUChars(cnv_.get(), reinterpret_cast<UChar *>(out.next()),
                              static_cast<int32_t>(out.room() / UCS2_BYTES),
                              text.bytes.data() + start, static_cast<int32_t>(bytes), &error);
            check(error, "ucnv_toUChars");
            // ICU counts UTF-16 units while the sink counts bytes.
            out.advance_to(out.next() + units * UCS2_BYTES);
            start = end;
        }
        return out.finish();
    }

  private:
    icu_converter cnv_;
    const input_text *chunked_ = nullptr;
    std::vector<size_t> chunk_ends_;
};

// Converts between two encodings through a pivot buffer of UTF-16, streaming as the iconv drivers
// do.
class icu_convert_ex_driver : public converter {
  public:
    icu_convert_ex_driver(const std::string &from_name, const std::string &to_name,
                          lacking_policy policy, size_t chunk_bytes)
        : source_(open_icu(from_name)), target_(open_icu(to_name)), chunk_bytes_(chunk_bytes) {
        // The policy applies on the target side, where unmapped characters are met.
        if (!writes_unicode(target_.get())) {
            set_lacking_policy(target_.get(), policy);
        }
    }

    // ICU keeps a character cut short at a chunk's end for the next call.
    size_t convert(const input_text &text, output_sink &out) override {
        const char *src = text.bytes.data();
        const char *const text_end = src + text.bytes.size();
        // These two pointers mark the pivot units decoded but not yet written. They must last
        // across calls, or a full window would lose those units.
        UChar *pivot_source = pivot_.data();
        UChar *pivot_target = pivot_.data();
        // Only the first call resets the converters and the pivot. A reset on a later call would
        // drop a partial character or pending units.
        UBool reset = true;
        for (;;) {
            const char *const src_end =
                src + chunk_at(static_cast<size_t>(text_end - src), chunk_bytes_);
            // Tells ICU that no more input follows, so a character cut short is then an error
            // rather than something to wait for. An empty text flushes in its first call.
            const UBool flush = src_end == text_end;
            char *next = out.next();
            UErrorCode error = U_ZERO_ERROR;
            ucnv_convertEx(target_.get(), source_.get(), &next, next + out.room(), &src, src_end,
                           pivot_.data(), &pivot_source, &pivot_target,
                           pivot_.data() + pivot_.size(), reset, flush, &error);
            out.advance_to(next);
            reset = false;
            // The same loop serves a retry: src has moved on, and the chunk's end is worked out
            // again from where it stands.
            if (error == U_BUFFER_OVERFLOW_ERROR) {
                out.make_room();
                continue;
            }
            check(error, "ucnv_convertEx");
            if (flush) {
                return out.finish();
            }
        }
    }

  private:
    icu_converter source_;
    icu_converter target_;
    size_t chunk_bytes_;
    std::array<UChar, ICU_PIVOT_UNITS> pivot_{};
};

}  // namespace

std::unique_ptr<converter> module_converter(const std::string &module_path, int behaviour,
                                            size_t chunk_bytes) {
    // Loading and opening happen here, outside the conversions that are timed.
    return std::make_unique<module_driver>(module_path, behaviour, chunk_bytes);
}

std::unique_ptr<converter> glibc_converter(const std::string &from_code, const std::string &to_code,
                                           lacking_policy policy, size_t chunk_bytes) {
    // Throws std::runtime_error when glibc lacks the encoding or the policy is escape; the
    // benchmark's register_peer catches that and leaves the cell empty.
    return std::make_unique<glibc_driver>(from_code, to_code, policy, chunk_bytes);
}

std::unique_ptr<converter> icu_from_uchars(const std::string &name, lacking_policy policy) {
    return std::make_unique<icu_from_uchars_driver>(name, policy);
}

std::unique_ptr<converter> icu_to_uchars(const std::string &name) {
    // No policy is needed, as the target is native UTF-16.
    return std::make_unique<icu_to_uchars_driver>(name);
}

std::unique_ptr<converter> icu_convert_ex(const std::string &from_name, const std::string &to_name,
                                          lacking_policy policy, size_t chunk_bytes) {
    return std::make_unique<icu_convert_ex_driver>(from_name, to_name, policy, chunk_bytes);
}

}  // namespace bench
